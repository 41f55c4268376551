// SPDX-License-Identifier: GPL-3.0-or-later
// A small dialog template of the framework's tests, one control of each kind the layer
// builds, so that the framework is tested apart from the recorder's own templates.
#pragma once

#include "platform/winsys/WinConst.h"
#include "platform/winsys/WinTypes.h"

inline constexpr UINT IDD_TEST = 9001;
inline constexpr UINT IDI_TEST = 9002;  // blue, with a red dot at kIconDot

// Controls of IDD_TEST, in template order.
inline constexpr UINT IDC_T_EDIT = 2001;
inline constexpr UINT IDC_T_GO = 2002;  // a plain push button
inline constexpr UINT IDC_T_A1 = 2003;  // radio group A: four buttons
inline constexpr UINT IDC_T_A2 = 2004;
inline constexpr UINT IDC_T_A3 = 2005;
inline constexpr UINT IDC_T_A4 = 2006;
inline constexpr UINT IDC_T_B1 = 2007;  // radio group B: two buttons
inline constexpr UINT IDC_T_B2 = 2008;
inline constexpr UINT IDC_T_CHECK = 2009;
inline constexpr UINT IDC_T_SLIDER = 2010;
inline constexpr UINT IDC_T_FRAME = 2011;
inline constexpr UINT IDC_T_FRAME2 = 2012;

// A system command of the tests' own; its low four bits are clear.
inline constexpr UINT IDM_T_INFO = 0x0020;

// The red square of the 32 x 32 image [px]: left, top, right, bottom (exclusive).
inline constexpr int kIconDot[4] = {24, 23, 28, 27};

// Hands IDD_TEST and IDI_TEST to the window layer. Safe to call again.
void RegisterTestTemplate();
