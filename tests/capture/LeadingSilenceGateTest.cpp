// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/LeadingSilenceGate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The rows expect the gate to open once the sum of both means, times the sensitivity, reaches 20
// whole percent of full scale. At sensitivity 10 and 16 bits, 656 * 10 * 100 / 32768 is 20.02 and
// opens; 655 gives 19.99 and stays shut.
TEST(LeadingSilenceGate, OpensAtAFifthOfFullScaleTimesTheSensitivity) {
    using leading_silence::Opens;
    constexpr std::int32_t k16 = 32768, k8 = 128;
    // Times the largest sum used here, 65536, this needs 47 bits, so a product kept in 32 bits
    // would overflow.
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    struct Row {
        std::int32_t sensitivity, meanL, meanR, fullScale;
        bool opens;
    } rows[] = {
        {10, 328, 328, k16, true},   // 656 gives 20
        {10, 328, 327, k16, false},  // 655 gives 19: truncated, not rounded
        {10, 656, 0, k16, true},     // only the sum counts
        {10, 2, 1, k8, true},        // 3 gives 23
        {10, 1, 1, k8, false},       // 2 gives 15
        {1, 6554, 0, k16, true},      {1, 6553, 0, k16, false},  {100, 66, 0, k16, true},
        {100, 65, 0, k16, false},     {0, k16, k16, k16, false},  // sensitivity 0 never opens
        {100, 0, 0, k8, false},                                   // nor does silence
        {kMost, k16, k16, k16, true},  // no overflow at the largest sensitivity
        {kMost, 0, 1, k16, true},
    };
    for (const Row& row : rows) {
        // A failed row doesn't stop the rest, so the message carries the inputs that identify it.
        EXPECT_EQ(Opens(row.sensitivity, row.meanL, row.meanR, row.fullScale), row.opens)
            << "sensitivity " << row.sensitivity << ", means " << row.meanL << " + " << row.meanR
            << ", full scale " << row.fullScale;
    }
}

}  // namespace
