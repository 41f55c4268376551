// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/LostAudio.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(LostAudio, WhatACountGainedIsToldOnceAsTime) {
    struct Row {
        std::uint64_t counted, told;
        std::uint32_t rate;
        std::uint64_t frames;  // news
        double ms;
        std::uint64_t toldAfter;
    } rows[] = {
        {44100, 0, 44100, 44100, 1000.0, 44100},
        {44100, 44100, 44100, 0, 0.0, 44100},         // told already
        {88200, 44100, 44100, 44100, 1000.0, 88200},  // only the gain
        {4, 0, 8000, 4, 0.5, 4},
        {11025, 0, 11025, 11025, 1000.0, 11025},
        {1, 0, 44100, 1, 1000.0 / 44100, 1},
        {10, 0, 0, 10, 0.0, 10},        // no rate: frames, but no time
        {100, 200, 8000, 0, 0.0, 200},  // a count below what was told tells nothing
    };
    for (const Row& row : rows) {
        std::uint64_t told = row.told;
        const lost_audio::News news = lost_audio::Take(row.counted, told, row.rate);
        EXPECT_EQ(news.frames, row.frames) << row.counted << " counted, " << row.told << " told";
        EXPECT_DOUBLE_EQ(news.ms, row.ms) << row.counted << " counted at " << row.rate;
        EXPECT_EQ(told, row.toldAfter) << row.counted << " counted, " << row.told << " told";
    }
}

// A count read again and again, growing now and then: each frame is told exactly once.
TEST(LostAudio, ACountReadRepeatedlyTellsEachFrameOnce) {
    std::uint64_t told = 0;
    std::uint64_t total = 0;
    int news = 0;
    for (const std::uint64_t counted : {0u, 441u, 441u, 441u, 1323u, 1323u, 1324u}) {
        const lost_audio::News n = lost_audio::Take(counted, told, 44100);
        total += n.frames;
        news += n.frames > 0;
    }
    EXPECT_EQ(total, 1324u);
    EXPECT_EQ(news, 3);
}

}  // namespace
