// SPDX-License-Identifier: GPL-3.0-or-later
// Basic types and handles shared by the whole platform layer.
#pragma once

#include <cstdint>

using BOOL = int;
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using INT_PTR = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPCTSTR = const char*;  // text is UTF-8 throughout

// Opaque handles, each a key that is never dereferenced by its holder.

// A window: a key into the window table, never reused, so a handle that outlived its window
// finds nothing. Any thread may hold one and post to it (PostMessage); everything else done
// with a window happens on the GUI thread.
struct HWND__;
using HWND = HWND__*;
// An icon loaded from the resources: a key into the icon table, which is unguarded, so GUI
// thread only.
struct HICON__;
using HICON = HICON__*;
// What WM_QUERYDRAGICON hands back: an icon's handle under another name. GUI thread only.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
// A device context: the CDC's own address, valid while that CDC lives (within one paint
// handler). GUI thread only.
struct HDC__;
using HDC = HDC__*;

inline constexpr UINT WM_USER = 0x0400;

// Thread-safe: may be called from any thread. Delivered on the GUI thread in posting
// order; returns FALSE (and posts nothing) for a window that no longer exists.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
