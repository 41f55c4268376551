// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: colours, brushes, device contexts, and the sizes the system paints with.
#pragma once

#include "platform/winsys/Brush.h"
#include "platform/winsys/ColorRef.h"
#include "platform/winsys/DC.h"
#include "platform/winsys/PaintDC.h"
#include "platform/winsys/Rect.h"

// SM_CXICON / SM_CYICON: 32 px; 0 for anything else.
int GetSystemMetrics(int nIndex);
// COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_BTNTEXT: the application palette's
// colour for that role, so that a dark desktop palette is seen; 0 (black) for anything else.
COLORREF GetSysColor(int nIndex);
