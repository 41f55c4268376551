// SPDX-License-Identifier: GPL-3.0-or-later
// A horizontal trackbar: a range (0 to 100 until set), a position, automatic ticks.
#pragma once

#include "platform/winsys/ControlWnd.h"

class QSlider;

class TrackbarControl : public ControlWnd {
public:
    bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) override;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    QSlider* Slider() const;
    bool setting_ = false;  // the program moves the slider: no scroll notification
};
