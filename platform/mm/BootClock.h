// SPDX-License-Identifier: GPL-3.0-or-later
// A clock that also runs while the machine sleeps, so that time without frames across a
// suspend of the whole machine is counted like any other.
#pragma once

#include <time.h>

#include <chrono>

struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec ts{};
        ::clock_gettime(CLOCK_BOOTTIME, &ts);
        return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
};
