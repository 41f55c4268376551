// SPDX-License-Identifier: GPL-3.0-or-later
// Icon group 128: a cassette with a red recording dot, 32 x 32 and 16 x 16, 16 colours,
// rendered from the menu's drawing (app/linux/tuvlan.svg) by scripts/icons.
#include "res/ResourceData.h"

namespace {
#include "res/icons/tuvlan16.xpm"
#include "res/icons/tuvlan32.xpm"

constexpr IconImage kImages[] = {
    {32, tuvlan32_xpm},
    {16, tuvlan16_xpm},
};
}  // namespace

const IconResource kMainIcon = {kImages};
