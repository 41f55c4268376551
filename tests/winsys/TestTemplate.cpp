// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/winsys/TestTemplate.h"

#include "platform/winsys/DialogTemplate.h"
#include "platform/winsys/IconResource.h"
#include "platform/winsys/ResourceTable.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
// Leaves out WS_TABSTOP on purpose of the group rule: A1 and B1 add WS_GROUP below, and that is
// what marks where a group begins.
constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
constexpr DWORD kFrame = kChild | SS_GRAYFRAME | SS_SUNKEN;

// The order matters: A1 opens a group that runs through A4, and B1's WS_GROUP starts the next, so
// a button moved across that line changes groups. The "Group" box spans 4 to 204 across and 26 to
// 50 down, so it encloses both rows of radio buttons, which lie at 36 to 46.
constexpr DialogItem kItems[] = {
    {IDC_T_EDIT, ControlClass::Edit, "", 8, 8, 120, 14,
     kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {IDC_T_GO, ControlClass::Button, "Go", 136, 8, 50, 14, kPush},
    {IDC_T_A1, ControlClass::Button, "A1", 10, 36, 24, 10, kRadio | WS_GROUP},
    {IDC_T_A2, ControlClass::Button, "A2", 38, 36, 24, 10, kRadio},
    {IDC_T_A3, ControlClass::Button, "A3", 66, 36, 24, 10, kRadio},
    {IDC_T_A4, ControlClass::Button, "A4", 94, 36, 24, 10, kRadio},
    {IDC_T_B1, ControlClass::Button, "B1", 140, 36, 24, 10, kRadio | WS_GROUP},
    {IDC_T_B2, ControlClass::Button, "B2", 170, 36, 24, 10, kRadio},
    {IDC_T_CHECK, ControlClass::Button, "Check", 8, 54, 60, 10,
     kChild | BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDC_T_SLIDER, ControlClass::Trackbar, "", 8, 68, 100, 23,
     kChild | TBS_HORZ | TBS_AUTOTICKS | TBS_TOP | WS_TABSTOP},
    {IDOK, ControlClass::Button, "OK", 8, 120, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, ControlClass::Button, "Cancel", 66, 120, 50, 14, kPush},
    {IDC_STATIC, ControlClass::Button, "Group", 4, 26, 200, 24, kChild | BS_GROUPBOX},
    {IDC_T_FRAME, ControlClass::Static, "", 120, 60, 80, 16, kFrame},
    {IDC_T_FRAME2, ControlClass::Static, "", 120, 84, 80, 16, kFrame},
};

// DS_SETFONT says that the template carries a font, here the size 9 and the face name. The
// controls above are placed to fit: the lowest, OK and Cancel, end at 120 + 14 = 134 units, within
// the height of 140.
constexpr DialogTemplate kTemplate = {
    DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    210,
    140,
    "Test",
    9,
    "ＭＳ Ｐゴシック",
    kItems,
};

// An XPM image: the first string gives width, height, number of colours and characters per pixel,
// then come the two colours and 32 rows. The red square fills columns 24 to 27 of rows 23 to 26
// counted from 0, which is what kIconDot states with exclusive ends, so the two must change
// together.
const char* const kIcon32[] = {
    "32 32 2 1",
    ". c #0000FF",
    "# c #FF0000",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "........................####....",
    "........................####....",
    "........................####....",
    "........................####....",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

// The same layout at 16 x 16, with the square in columns 12 and 13 of rows 11 and 12. Its place
// differs between the two images, so a pixel check shows which one was used.
const char* const kIcon16[] = {
    "16 16 2 1",        ". c #0000FF",      "# c #FF0000",      "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "............##..", "............##..",
    "................", "................", "................",
};

// The number is the side of the image in pixels and has to match the size in the XPM's first
// string.
constexpr IconImage kImages[] = {{32, kIcon32}, {16, kIcon16}};
constexpr IconResource kIcon = {kImages};

}  // namespace

// Hands over addresses, not copies made here. The template and the icon have static storage, so
// the pointers stay valid until the program ends.
void RegisterTestTemplate() {
    ResourceTable::Instance().AddDialog(IDD_TEST, &kTemplate);
    ResourceTable::Instance().AddIcon(IDI_TEST, &kIcon);
}

// Before main, so that fixtures made before their SetUp find the resources too.
namespace {
// The comma expression makes the call and then yields true, which lets a variable's initialiser
// run it. The tables are constexpr, so they are ready before any initialiser of this kind runs.
const bool g_bRegistered = (RegisterTestTemplate(), true);
}
