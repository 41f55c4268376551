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

// Opaque handles. A window handle is a key into the window table, never dereferenced,
// so a handle that outlived its window is harmless.
struct HWND__;
using HWND = HWND__*;
struct HICON__;
using HICON = HICON__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HDC__;
using HDC = HDC__*;

inline constexpr UINT WM_USER = 0x0400;

// Thread-safe: may be called from any thread. Delivered on the GUI thread in posting
// order; returns FALSE (and posts nothing) for a window that no longer exists.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
