// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

// The handler only writes to this pipe; the GUI thread reads it (the self-pipe trick).
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
// [ns, CLOCK_MONOTONIC] when the end began (the first signal, or Request), 0 before; the
// handlers of two signals may run at once on two threads, and Request beside them on the GUI
// thread, so the first is settled by one exchange.
std::atomic<std::int64_t> g_firstAtNs{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // +1: never 0, which means no signal yet.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec + 1;
}

// Async-signal-safe only: clock_gettime, sigaction, raise, write.
void OnSignal(int signo) {
    const int saved = errno;
    const std::int64_t now = MonotonicNs();
    std::int64_t first = 0;
    if (!g_firstAtNs.compare_exchange_strong(first, now) &&
        now - first >= std::chrono::nanoseconds(termination::kHungEnd).count()) {
        // The end has hung this long: this signal ends the program as it would by default.
        // It stays blocked until the handler returns, so it is delivered then.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(signo, &dfl, nullptr);
        ::raise(signo);
        errno = saved;
        return;
    }
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

namespace termination {

void Install(std::function<void(bool first)> onSignal) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [onSignal = std::move(onSignal)] {
                         char bytes[16];
                         while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
                         }
                         const bool first = !g_requested.exchange(true);
                         if (onSignal) onSignal(first);
                     });

    // A line to a standard error nobody reads any more must not end a recording.
    ::signal(SIGPIPE, SIG_IGN);

    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESETHAND: a second signal while the file is being completed must not cut it.
    sa.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signo, &sa, nullptr);
}

bool Requested() {
    return g_requested.load();
}

void Request() {
    g_requested.store(true);
    // The end begins here, so a signal from kHungEnd on ends an end that hangs, as it does
    // after a first signal.
    std::int64_t none = 0;
    g_firstAtNs.compare_exchange_strong(none, MonotonicNs());
}

}  // namespace termination
