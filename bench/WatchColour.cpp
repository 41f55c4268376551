// SPDX-License-Identifier: GPL-3.0-or-later
// Watches part of a window on the X server until a pixel of the given colour shows, and
// prints when, in seconds on the monotonic clock (Python's time.monotonic()), so that a
// script can time what it did against what the screen showed.
//
//     tuvlan_watch_colour WINDOW RRGGBB X Y WIDTH HEIGHT [TIMEOUT_S]
//
// Exits 1 if the colour did not show within the timeout (5 s unless given).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool Shows(xcb_connection_t* c, xcb_window_t w, int x, int y, int width, int height, uint32_t rgb) {
    xcb_get_image_reply_t* img =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x),
                                          static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                          static_cast<uint16_t>(height), ~0u),
                            nullptr);
    if (!img) return false;
    const int n = xcb_get_image_data_length(img) / 4;
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
    bool found = false;
    for (int i = 0; i < n && !found; ++i) found = (px[i] & 0xFFFFFF) == rgb;
    std::free(img);
    return found;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s WINDOW RRGGBB X Y WIDTH HEIGHT [TIMEOUT_S]\n", argv[0]);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const auto rgb = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 16));
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
    const double timeout = argc > 7 ? std::atof(argv[7]) : 5.0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const double end = Now() + timeout;
    while (Now() < end) {
        if (Shows(c, window, x, y, width, height, rgb)) {
            std::printf("%.6f\n", Now());
            xcb_disconnect(c);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    xcb_disconnect(c);
    return 1;
}
