// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/Translate.h"
#include "platform/winsys/ResourceTable.h"
#include "platform/winsys/StringTable.h"
#include "res/Resource.h"
#include "res/ResourceData.h"

// Enters the program's dialogs, icon and About menu text by resource id and names the translation
// file.
const char kAboutMenuText[] = "Tuvlan のﾊﾞｰｼﾞｮﾝ情報(&A)...";

// Runs during static initialisation, through g_bResourcesRegistered; the result, true in every
// case, initialises that variable.
bool RegisterResources() {
    ResourceTable& table = ResourceTable::Instance();
    table.AddDialog(IDD_ABOUTBOX, &kAboutTemplate);
    table.AddDialog(IDD_TUVLAN_DIALOG, &kRecorderTemplate);
    table.AddIcon(IDR_MAINFRAME, &kMainIcon);
    StringTable::Instance().Add(IDS_ABOUTBOX, kAboutMenuText);
    AfxSetTranslationFile(":/i18n/tuvlan_en.qm");  // built from translations/tuvlan_en.ts
    return true;
}
