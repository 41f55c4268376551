// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DisplayLoss.h"

#include <dlfcn.h>

#include <qpa/qplatformnativeinterface.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/winsys/TerminationSignals.h"

namespace {

// The connection's own error test (non-zero: broken for good).
using ErrorTest = int (*)(void* connection);
// What X's client library calls when a connection of its own breaks; the process ends when
// it returns.
using XlibIoErrorHandler = int (*)(void* display);
using XlibSetIoErrorHandler = XlibIoErrorHandler (*)(XlibIoErrorHandler);

// Set before the handler is installed, only read after.
void* g_connection = nullptr;
ErrorTest g_hasError = nullptr;
QtMessageHandler g_next = nullptr;
XlibIoErrorHandler g_nextXlib = nullptr;
std::function<void()> g_onLost;
std::atomic<bool> g_ending{false};

bool Broken() {
    return g_hasError != nullptr && g_hasError(g_connection) != 0;
}

void EndOnGuiThread() {
    // A message from inside the end itself: the end is already under way below.
    if (g_ending.exchange(true)) return;
    if (g_onLost) g_onLost();
    std::fflush(nullptr);
    std::_Exit(display_loss::kStatus);
}

// The display has gone, as seen from this thread; returns only to a caller inside the end.
void Lost() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    if (QThread::currentThread() == app->thread()) {
        EndOnGuiThread();
        return;
    }
    // Returning would let the plugin end the process now; the GUI thread ends it instead.
    QMetaObject::invokeMethod(
        app, [] { EndOnGuiThread(); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(termination::kHungEnd);
    std::_Exit(display_loss::kStatus);
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_next(type, context, message);  // the line says why the program ends
    if (type == QtDebugMsg || type == QtInfoMsg || !Broken()) return;
    Lost();
}

// A connection to the X server that another part of the process keeps (the desktop's
// toolkit, for its platform theme and dialogs) may see the server go first; that toolkit
// ends the process at once, without a word to Qt.
int OnXlibIoError(void* display) {
    Lost();
    return g_nextXlib != nullptr ? g_nextXlib(display) : 0;
}

// Chains OnXlibIoError in front of whatever handler is set; the handler is the process's
// one for every X connection.
void CatchXlibIoErrors() {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;  // nothing in the process speaks X through it
    auto set = reinterpret_cast<XlibSetIoErrorHandler>(::dlsym(library, "XSetIOErrorHandler"));
    ::dlclose(library);
    if (set != nullptr) g_nextXlib = set(OnXlibIoError);
}

}  // namespace

namespace display_loss {

void Install(std::function<void()> onLost) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr || g_next != nullptr) return;
    // The error test is looked up in the client library the windowing plugin has loaded, so
    // that the program neither links nor needs the library of a display it is not on.
    struct Display {
        const char* platform;  // the start of the plugin's name
        const char* resource;  // the connection, as the plugin names it
        const char* library;
        const char* test;
    };
    static constexpr Display kDisplays[] = {
        {"xcb", "connection", "libxcb.so.1", "xcb_connection_has_error"},
        {"wayland", "wl_display", "libwayland-client.so.0", "wl_display_get_error"},
    };
    const QString platform = QGuiApplication::platformName();
    for (const Display& d : kDisplays) {
        if (!platform.startsWith(QLatin1String(d.platform))) continue;
        void* library = ::dlopen(d.library, RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return;
        g_hasError = reinterpret_cast<ErrorTest>(::dlsym(library, d.test));
        ::dlclose(library);  // the plugin keeps it loaded
        g_connection = native->nativeResourceForIntegration(d.resource);
        break;
    }
    // A display that cannot go away (offscreen), or one whose connection cannot be tested.
    if (g_hasError == nullptr || g_connection == nullptr) return;
    g_onLost = std::move(onLost);
    g_next = qInstallMessageHandler(OnMessage);
    if (platform.startsWith(QLatin1String("xcb"))) CatchXlibIoErrors();
}

}  // namespace display_loss
