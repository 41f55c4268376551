#include "platform/winsys/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>

namespace {

// The handler only writes to this pipe; the GUI thread reads it (the self-pipe trick).
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};

void OnSignal(int signo) {
    const int saved = errno;
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

namespace termination {

void Install(std::function<void()> onSignal) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, onSignal = std::move(onSignal)] {
                         char bytes[16];
                         while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
                         }
                         if (g_requested.exchange(true)) return;
                         notifier->setEnabled(false);
                         if (onSignal) onSignal();
                     });

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND: should the orderly end hang, the next signal ends the program at once.
    sa.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signo, &sa, nullptr);
}

bool Requested() {
    return g_requested.load();
}

}  // namespace termination
