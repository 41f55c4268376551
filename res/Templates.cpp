// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog templates 100 (About) and 102 (the recorder), in template order: that order is
// the tab order, and the first control is on top.
#include "platform/winsys/WinConst.h"
#include "res/Resource.h"
#include "res/ResourceData.h"

namespace {

// Lays out the two dialogs as constant tables. Shared style sets come first, each row of an item
// table then places one control, and the two templates at the end join a table to a window style,
// a size, a caption and a font. Controls with a job of their own carry their own id, while labels
// and group boxes share IDC_STATIC and so cannot be told apart by id.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
// Used once in each table, for IDOK, since a dialog has one default button for Enter to press.
constexpr DWORD kDefault = kChild | BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;  // radio buttons are never tab stops
constexpr DWORD kCheck = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kMeterFrame = kChild | SS_GRAYFRAME | SS_SUNKEN;
// TBS_TOP puts the ticks above the groove.
constexpr DWORD kSlider = kChild | TBS_HORZ | TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP;
constexpr DWORD kDialog = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr const char* kFont = "ＭＳ Ｐゴシック";

// WS_GROUP on 8k, モノラル and 8Bits starts a new radio group, so choosing a channel leaves the rate
// alone; a radio button added to a set must stay next to it, without the flag. The group boxes
// follow the input controls they frame and so lie below them. The File box starts at 7 and is 246
// wide, ending at 253, which leaves 7 of the dialog's 260 on the right as on the left.
constexpr DialogItem kRecorderItems[] = {
    {IDC_FILE, ControlClass::Edit, "", 16, 22, 170, 14,
     kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {IDC_SELECT, ControlClass::Button, "SELECT", 194, 22, 50, 14, kPush},
    {IDC_RATE_8K, ControlClass::Button, "8k", 22, 64, 24, 10, kRadio | WS_GROUP},
    {IDC_RATE_11K, ControlClass::Button, "11k", 71, 64, 28, 10, kRadio},
    {IDC_RATE_22K, ControlClass::Button, "22k", 22, 82, 28, 10, kRadio},
    {IDC_RATE_44K, ControlClass::Button, "44k", 71, 82, 28, 10, kRadio},
    {IDC_MONO, ControlClass::Button, "モノラル", 142, 63, 41, 10, kRadio | WS_GROUP},
    {IDC_STEREO, ControlClass::Button, "ステレオ", 200, 63, 43, 10, kRadio},
    {IDC_BITS_8, ControlClass::Button, "8Bits", 145, 97, 33, 10, kRadio | WS_GROUP},
    {IDC_BITS_16, ControlClass::Button, "16Bits", 198, 97, 37, 10, kRadio},
    {IDC_SKIPSILENCE, ControlClass::Button, "最初の無音部分を削除", 17, 119, 90, 10, kCheck},
    {IDC_AUTOSPLIT, ControlClass::Button, "自動でトラックを分割", 17, 136, 81, 10, kCheck},
    {IDC_GAP, ControlClass::Trackbar, "", 35, 152, 82, 23, kSlider},
    {IDC_NOISE, ControlClass::Trackbar, "", 36, 182, 82, 23, kSlider},
    {IDC_SHOWNOISE, ControlClass::Button, "ノイズレベルの表示", 141, 189, 78, 10,
     kCheck | BS_NOTIFY},
    {IDOK, ControlClass::Button, "RECORD", 16, 222, 50, 14, kDefault},
    {IDC_NEXTFILE, ControlClass::Button, "NEXT FILE", 75, 222, 50, 14, kPush},
    {IDC_STOP, ControlClass::Button, "STOP", 134, 222, 50, 14, kPush},
    {IDCANCEL, ControlClass::Button, "EXIT", 193, 222, 50, 14, kPush},
    {IDC_STATIC, ControlClass::Button, "File", 7, 7, 246, 40, kGroupBox},
    {IDC_STATIC, ControlClass::Button, "Speed Hz", 7, 50, 115, 50, kGroupBox},
    {IDC_STATIC, ControlClass::Button, "Channel", 133, 50, 120, 30, kGroupBox},
    {IDC_STATIC, ControlClass::Button, "Bits", 133, 85, 120, 30, kGroupBox},
    {IDC_STATIC, ControlClass::Button, "Option", 7, 105, 115, 105, kGroupBox},
    {IDC_STATIC, ControlClass::Button, "Level", 133, 120, 120, 90, kGroupBox},
    {IDC_STATIC, ControlClass::Static, "L", 141, 139, 8, 8, kLabel},
    {IDC_STATIC, ControlClass::Static, "R", 141, 164, 8, 8, kLabel},
    {IDC_METER_L, ControlClass::Static, "", 156, 135, 90, 16, kMeterFrame},
    {IDC_METER_R, ControlClass::Static, "", 156, 160, 90, 16, kMeterFrame, WS_EX_TRANSPARENT},
    {IDC_STATIC, ControlClass::Static, "曲間", 12, 162, 16, 8, kLabel},
    {IDC_STATIC, ControlClass::Static, "ノイズ", 12, 191, 20, 8, kLabel},
    {IDC_LAMP, ControlClass::Static, "", 225, 189, 8, 8, kMeterFrame},
};

// The icon row spells out a zero extended style only to reach the field after it, the icon's
// resource id.
constexpr DialogItem kAboutItems[] = {
    {IDC_STATIC, ControlClass::Static, "", 11, 17, 20, 20, kChild | SS_ICON, 0, IDR_MAINFRAME},
    {IDC_STATIC, ControlClass::Static, "Tuvlan Version 1.0", 40, 10, 119, 8, kLabel | SS_NOPREFIX},
    {IDC_STATIC, ControlClass::Static, "Copyright (C) 2026", 40, 25, 119, 8, kLabel},
    {IDOK, ControlClass::Button, "OK", 178, 7, 50, 14, kDefault},
};

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// ResourceData.h is what lets RegisterResources link to it.
const DialogTemplate kRecorderTemplate = {
    kDialog, WS_EX_APPWINDOW, 260, 243, "Tuvlan", 9, kFont, kRecorderItems,
};

const DialogTemplate kAboutTemplate = {
    kDialog, 0, 235, 55, "Tuvlanのﾊﾞｰｼﾞｮﾝ情報", 9, kFont, kAboutItems,
};
