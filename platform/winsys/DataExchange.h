// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog data exchange: fields to controls (bSaveAndValidate FALSE) or back (TRUE).
// No exchange validates or fails; a missing control leaves its field alone.
#pragma once

#include "platform/winsys/String.h"
#include "platform/winsys/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls -> fields
    CWnd* m_pDlgWnd;

    CWnd* PrepareCtrl(int nIDC) const { return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr; }
};

// The radio group that starts at nIDC and runs to the next control that starts a group,
// counting radio buttons only: the index of the selected one, -1 when none is. Writing
// selects exactly the button with that index (none for an index outside the group).
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// The edit box's text; it is written only when it differs.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// 0 unchecked, 1 checked; any other value is written as 0.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The trackbar's position; writing redraws it.
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
