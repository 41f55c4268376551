// SPDX-License-Identifier: GPL-3.0-or-later
// Resource ids of the program: dialog templates, strings, icons, controls and commands.
#pragma once

#include "platform/winsys/WinTypes.h"

inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDS_ABOUTBOX = 101;
inline constexpr UINT IDD_TUVLAN_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;

// The About entry of the system menu; a system command, so its low four bits are clear.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;

// Controls of template 102.
inline constexpr UINT IDC_STOP = 1000;
inline constexpr UINT IDC_FILE = 1001;
inline constexpr UINT IDC_SELECT = 1002;
inline constexpr UINT IDC_RATE_8K = 1003;
inline constexpr UINT IDC_RATE_11K = 1004;
inline constexpr UINT IDC_RATE_22K = 1005;
inline constexpr UINT IDC_RATE_44K = 1006;
inline constexpr UINT IDC_MONO = 1007;
inline constexpr UINT IDC_STEREO = 1008;
inline constexpr UINT IDC_BITS_8 = 1009;
inline constexpr UINT IDC_BITS_16 = 1010;
inline constexpr UINT IDC_AUTOSPLIT = 1011;
inline constexpr UINT IDC_GAP = 1012;
inline constexpr UINT IDC_NOISE = 1013;
inline constexpr UINT IDC_METER_L = 1023;
inline constexpr UINT IDC_METER_R = 1024;
inline constexpr UINT IDC_SKIPSILENCE = 1025;
inline constexpr UINT IDC_SHOWNOISE = 1026;
inline constexpr UINT IDC_LAMP = 1027;
inline constexpr UINT IDC_NEXTFILE = 1028;

// Hands the templates, the strings and the icon to the window layer. Safe to call again.
bool RegisterResources();

// Every program that names a resource id links the resources in and registers them before
// main, as resources linked into an executable always were there.
inline const bool g_bResourcesRegistered = RegisterResources();
