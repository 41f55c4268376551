// SPDX-License-Identifier: GPL-3.0-or-later
// An icon group as data: square images of several sizes, each an XPM picture.
#pragma once

#include <span>

struct IconImage {
    int size;  // width = height [px]
    const char* const* xpm;
};

struct IconResource {
    std::span<const IconImage> images;
};
