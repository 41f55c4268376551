// SPDX-License-Identifier: GPL-3.0-or-later
// The numbering rule for track files: "Track.wav" -> "Track001.wav" -> "Track002.wav".
#pragma once

#include "platform/winsys/String.h"

struct TrackName {
    CString name;
    int trackNo;
};

// Puts the next three-digit track number in front of a ".wav" extension (or at the end
// of a name without one). Up to three digits already there are read as the previous
// number and replaced, so a series continues from whatever name the box shows.
TrackName NextTrackName(const CString& name, int trackNo);
