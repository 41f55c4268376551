// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/DisplayLoss.h"

#include <dlfcn.h>
#include <poll.h>

#include <qpa/qplatformnativeinterface.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/process/TerminationSignals.h"

namespace {

// The connection's own error test (non-zero: broken for good), and its socket.
using ErrorTest = int (*)(void* connection);
using SocketOf = int (*)(void* connection);
// What X's client library calls when a connection of its own breaks; the process ends when
// it returns.
using XlibIoErrorHandler = int (*)(void* display);
using XlibSetIoErrorHandler = XlibIoErrorHandler (*)(XlibIoErrorHandler);
// GLib's log writer, through which the desktop's toolkit says its connection broke.
using GLogWriter = int (*)(int level, const void* fields, std::size_t count, void* data);
using GLogSetWriter = void (*)(GLogWriter, void* data, void (*notify)(void*));
// The toolkit's default display, whether it is a Wayland one, and its Wayland connection.
using GdkDefaultDisplay = void* (*)();
using GTypeOf = unsigned long (*)();
using GTypeIsA = int (*)(void* instance, unsigned long type);
using GdkWaylandConnection = void* (*)(void* display);

// Each of these is set before the handler that reads it is installed, and only read after.
// Qt's message handler and GLib's log writer are handed over through an atomic and a lock
// that every call of them passes too, so whatever thread calls them sees what was set.
// Read by OnMessage and OnToolkitMessage, through Broken:
void* g_connection = nullptr;
ErrorTest g_hasError = nullptr;
int g_socket = -1;
// Read by OnMessage:
QtMessageHandler g_next = nullptr;
// Read by OnToolkitMessage, through ToolkitBroken (and g_defaultGLog below, by it too):
GdkDefaultDisplay g_gdkDisplay = nullptr;
GTypeOf g_gdkWaylandType = nullptr;
GTypeIsA g_isA = nullptr;
GdkWaylandConnection g_gdkConnection = nullptr;
ErrorTest g_wlError = nullptr;
// Read only on the GUI thread, which sets it.
std::function<void()> g_onLost;
// The X library's handler before ours: it is handed back only once ours is in, and the
// library calls ours from whatever thread sees a connection break, with no lock between.
std::atomic<XlibIoErrorHandler> g_nextXlib{nullptr};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_off{false};

// The connection's error, or the other end gone before anyone has read that far.
bool Broken() {
    if (g_off.load()) return false;
    if (g_hasError != nullptr && g_hasError(g_connection) != 0) return true;
    pollfd hangup{g_socket, 0, 0};
    return g_socket >= 0 && ::poll(&hangup, 1, 0) == 1 && (hangup.revents & (POLLHUP | POLLERR));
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
    const auto end = [] { EndOnGuiThread(); };
    QMetaObject::invokeMethod(app, end, Qt::QueuedConnection);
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
    if (!g_off.load()) Lost();
    // Null only for a break in the instant before it was stored: the library ends the
    // process on return as that handler would.
    const XlibIoErrorHandler next = g_nextXlib.load();
    return next != nullptr ? next(display) : 0;
}

// The desktop's toolkit (a platform theme's) keeps a connection to the display of its own,
// which may see the display go first; it says so, and ends the process at once.
GLogWriter g_defaultGLog = nullptr;

// The toolkit's own Wayland connection broken for good. A compositor that dies closes its
// clients' sockets one by one, so the toolkit may read the end of its own before ours shows
// a thing; it tells of it on the GUI thread, where its events are read.
bool ToolkitBroken() {
    if (g_off.load() || g_gdkDisplay == nullptr || g_gdkWaylandType == nullptr ||
        g_isA == nullptr || g_gdkConnection == nullptr || g_wlError == nullptr)
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return false;
    void* display = g_gdkDisplay();
    if (display == nullptr || g_isA(display, g_gdkWaylandType()) == 0) return false;
    void* connection = g_gdkConnection(display);
    return connection != nullptr && g_wlError(connection) != 0;
}

int OnToolkitMessage(int level, const void* fields, std::size_t count, void* data) {
    const int handled = g_defaultGLog(level, fields, count, data);
    if (Broken() || ToolkitBroken()) Lost();
    return handled;
}

// Only with that toolkit in the process: GLib takes one writer for the process's life, and
// ends the process when a second one is set.
void CatchToolkitMessages() {
    void* toolkit = ::dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (toolkit == nullptr) return;
    g_gdkDisplay = reinterpret_cast<GdkDefaultDisplay>(::dlsym(toolkit, "gdk_display_get_default"));
    g_gdkWaylandType = reinterpret_cast<GTypeOf>(::dlsym(toolkit, "gdk_wayland_display_get_type"));
    g_gdkConnection = reinterpret_cast<GdkWaylandConnection>(
        ::dlsym(toolkit, "gdk_wayland_display_get_wl_display"));
    ::dlclose(toolkit);  // the platform theme keeps these libraries loaded
    if (void* types = ::dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        g_isA = reinterpret_cast<GTypeIsA>(::dlsym(types, "g_type_check_instance_is_a"));
        ::dlclose(types);
    }
    if (void* wayland = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        g_wlError = reinterpret_cast<ErrorTest>(::dlsym(wayland, "wl_display_get_error"));
        ::dlclose(wayland);
    }
    void* library = ::dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;
    auto set = reinterpret_cast<GLogSetWriter>(::dlsym(library, "g_log_set_writer_func"));
    g_defaultGLog = reinterpret_cast<GLogWriter>(::dlsym(library, "g_log_writer_default"));
    ::dlclose(library);
    if (set != nullptr && g_defaultGLog != nullptr) set(OnToolkitMessage, nullptr, nullptr);
}

// Chains OnXlibIoError in front of whatever handler is set; the handler is the process's
// one for every X connection.
void CatchXlibIoErrors() {
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return;  // nothing in the process speaks X through it
    auto set = reinterpret_cast<XlibSetIoErrorHandler>(::dlsym(library, "XSetIOErrorHandler"));
    ::dlclose(library);
    if (set != nullptr) g_nextXlib.store(set(OnXlibIoError));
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
        const char* socket;
    };
    static constexpr Display kDisplays[] = {
        {"xcb", "connection", "libxcb.so.1", "xcb_connection_has_error", "xcb_get_file_descriptor"},
        {"wayland", "wl_display", "libwayland-client.so.0", "wl_display_get_error",
         "wl_display_get_fd"},
    };
    const QString platform = QGuiApplication::platformName();
    for (const Display& d : kDisplays) {
        if (!platform.startsWith(QLatin1String(d.platform))) continue;
        void* library = ::dlopen(d.library, RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) return;
        g_hasError = reinterpret_cast<ErrorTest>(::dlsym(library, d.test));
        const auto socketOf = reinterpret_cast<SocketOf>(::dlsym(library, d.socket));
        ::dlclose(library);  // the plugin keeps it loaded
        g_connection = native->nativeResourceForIntegration(d.resource);
        if (g_connection != nullptr && socketOf != nullptr) g_socket = socketOf(g_connection);
        break;
    }
    // A display that cannot go away (offscreen), or one whose connection cannot be tested.
    if (g_hasError == nullptr || g_connection == nullptr) return;
    g_onLost = std::move(onLost);
    g_next = qInstallMessageHandler(OnMessage);
    if (platform.startsWith(QLatin1String("xcb"))) CatchXlibIoErrors();
    CatchToolkitMessages();
}

void Uninstall() {
    g_off.store(true);
}

}  // namespace display_loss
