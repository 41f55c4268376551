// SPDX-License-Identifier: GPL-3.0-or-later
// Start of a program to its first painted window, watched from outside on the X server:
// the program is started, its top-level window's mapping is noted, and the window is read
// back every millisecond until a pixel of the given colour shows (the lamp, bright red,
// is painted last in the dialog's first paint).
//
//     tuvlan_first_paint RRGGBB program [args...]
//
// prints "mapped <s> painted <s>" in seconds from the fork, and ends the program.
#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Free>;

double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Whether any pixel of the window's 24-bit image has the colour.
bool Shows(xcb_connection_t* c, xcb_window_t w, int width, int height, uint32_t rgb) {
    Reply<xcb_get_image_reply_t> img(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), ~0u),
        nullptr));
    if (!img) return false;
    const int n = xcb_get_image_data_length(img.get()) / 4;
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img.get()));
    for (int i = 0; i < n; ++i) {
        if ((px[i] & 0xFFFFFF) == rgb) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RRGGBB program [args...]\n", argv[0]);
        return 2;
    }
    const uint32_t rgb = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 16));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    // The largest top-level window mapped is the dialog (Qt maps a few helpers too).
    double mapped = -1;
    xcb_window_t win = 0;
    int width = 0, height = 0;
    double painted = -1;
    while (Since(t0) < 10) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                Reply<xcb_get_geometry_reply_t> g(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), nullptr));
                if (g && g->width * g->height > width * height) {
                    win = m->window;
                    width = g->width;
                    height = g->height;
                    if (mapped < 0) mapped = Since(t0);
                }
            }
            std::free(e);
        }
        if (win && width > 50 && Shows(c, win, width, height, rgb)) {
            painted = Since(t0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    if (painted < 0) {
        std::fprintf(stderr, "no painted window within 10 s\n");
        return 1;
    }
    std::printf("mapped %.4f painted %.4f\n", mapped, painted);
    return 0;
}
