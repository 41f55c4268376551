// SPDX-License-Identifier: GPL-3.0-or-later
// When the leading-silence gate opens. Pure.
#pragma once

#include <cstdint>

namespace leading_silence {

// The gate opens at the first buffer whose two means, times the sensitivity, reach
// kOpensAt percent of full scale.
inline constexpr std::int64_t kPercent = 100;
inline constexpr std::int64_t kOpensAt = 20;

// Whether a buffer of these mean magnitudes opens a gate closed at `sensitivity` (0 or
// more). Widened only so that no sensitivity can overflow; divisions truncate toward zero.
constexpr bool Opens(std::int32_t sensitivity, std::int32_t meanL, std::int32_t meanR,
                     std::int32_t fullScale) {
    return std::int64_t{meanL + meanR} * sensitivity * kPercent / fullScale >= kOpensAt;
}

}  // namespace leading_silence
