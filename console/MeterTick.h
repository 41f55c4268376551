// SPDX-License-Identifier: GPL-3.0-or-later
// The arithmetic of the 200 ms meter tick, as pure functions of signed 32-bit values with
// divisions truncating toward zero.
#pragma once

namespace meter {

inline constexpr int kSliderMin = 1;  // both sliders, gap and noise sensitivity
inline constexpr int kSliderMax = 20;
inline constexpr int kSliderStart = 10;  // where both sliders stand at start
inline constexpr int kTickMs = 200;      // [ms] between ticks
inline constexpr int kSegments = 20;
inline constexpr int kSoundThreshold = 20;  // sum of both channels' noise levels
inline constexpr int kIdleStopTicks = 100;  // a new file silent for more ticks stops
inline constexpr int kHoldTicks = 5;        // a hold stays for its own tick and 5 more

// A channel's mean scaled by the noise sensitivity slider (1..20).
constexpr int NoiseLevel(int sensitivity, int mean, int fullScale) {
    return fullScale == 0 ? 0 : sensitivity * mean * 200 / fullScale;
}

constexpr bool IsSound(int noiseL, int noiseR) {
    return noiseL + noiseR >= kSoundThreshold;
}

// A quiet run longer than the gap slider (1..20, about 1.25 ticks or 0.25 s a step) ends
// a track.
constexpr bool SplitDue(int quietTicks, int gap) {
    return quietTicks * 20 / 25 > gap;
}

// The quiet ticks after which SplitDue first holds: 3 at gap 1, 14 at 10, 27 at 20.
constexpr int QuietTicksToSplit(int gap) {
    int quietTicks = 0;
    while (!SplitDue(quietTicks, gap)) ++quietTicks;
    return quietTicks;
}

// Peak magnitude as lit segments, 0..20.
constexpr int PeakSegments(int peak, int fullScale) {
    return fullScale == 0 ? 0 : peak * kSegments / fullScale;
}

// The bar jumps up at once and falls one segment a tick.
constexpr int NextBar(int level, int bar) {
    if (level > bar) return level;
    return bar > 0 ? bar - 1 : bar;
}

struct Hold {
    int segment;
    int ticksLeft;
};

// A higher level replaces the hold at once; otherwise it is renewed when its time is up.
constexpr Hold NextHold(int level, Hold hold) {
    if (level > hold.segment || hold.ticksLeft <= 0) return {level, kHoldTicks};
    return {hold.segment, hold.ticksLeft - 1};
}

}  // namespace meter
