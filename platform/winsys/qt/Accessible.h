// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies (AT-SPI, through Qt's accessibility bridge) are told of the
// layer's windows beyond what Qt's own widgets say: a dialog's controls in template order,
// group boxes as groupings named by their captions, and the frames a program paints into,
// which say what they show once the program tells them.
#pragma once

#include "platform/winsys/WinTypes.h"

class CWnd;

// Installs the layer's accessible interfaces; the dialog builder calls it. Safe to repeat.
void AfxInitAccessibility();

// The name the window is announced by. A change is announced; the same name again is not.
void AfxSetAccessibleName(CWnd* pWnd, LPCTSTR lpszName);

// A frame the program paints a level into: a level from nMin to nMax to assistive
// technologies. A change of value is announced; the same value again costs a comparison.
// FALSE for a window that is no frame.
BOOL AfxSetAccessibleLevel(CWnd* pWnd, int nValue, int nMin, int nMax);
