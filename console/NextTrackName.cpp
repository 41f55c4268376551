// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/NextTrackName.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

TrackName NextTrackName(const CString& name, int trackNo) {
    CString result = name;

    // The number goes before ".wav"; any other extension, or a "." in a directory
    // name, leaves the insertion point at the end.
    int insertAt = result.GetLength();
    const int dot = result.ReverseFind('.');
    if (dot >= 0 && result.Mid(dot).CompareNoCase(".wav") == 0) {
        insertAt = dot;
    }

    // Digits are ASCII bytes, which never occur inside a UTF-8 multibyte character.
    int digits = 0;
    int value = 0;
    int scale = 1;
    while (digits < 3 && insertAt > 0 && IsDigit(result[insertAt - 1])) {
        --insertAt;
        value += (result[insertAt] - '0') * scale;
        scale *= 10;
        ++digits;
    }
    if (digits > 0) {
        trackNo = value;
        result.Delete(insertAt, digits);
    }

    ++trackNo;
    CString number;
    number.Format("%03d", trackNo);
    result.Insert(insertAt, number);
    return {result, trackNo};
}
