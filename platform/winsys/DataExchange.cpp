// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DataExchange.h"

#include "platform/winsys/ButtonControl.h"

namespace {
// The cast gives null for other kinds of window, so labels or edit boxes among the radios are
// simply not radios.
bool IsRadio(CWnd* w) {
    auto* button = dynamic_cast<ButtonControl*>(w);
    return button && button->IsRadio();
}
}  // namespace

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* first = pDX->PrepareCtrl(nIDC);
    if (!first) return;
    if (pDX->m_bSaveAndValidate) value = -1;
    int index = 0;
    // Follows the sibling chain the dialog builder links in template order, so indices depend on
    // that order.
    for (CWnd* c = first; c; c = c->GetWindow(GW_HWNDNEXT)) {
        // The first control normally carries WS_GROUP itself, so it must not end its own group.
        if (c != first && (c->GetStyle() & WS_GROUP)) break;
        if (!IsRadio(c)) continue;
        if (pDX->m_bSaveAndValidate) {
            if (c->SendMessage(BM_GETCHECK) == BST_CHECKED) value = index;
        } else {
            c->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
        }
        // Reached only for radio buttons: in radio, label, radio the second radio has index 1.
        ++index;
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    CWnd* edit = pDX->PrepareCtrl(nIDC);
    if (!edit) return;
    if (pDX->m_bSaveAndValidate) {
        edit->GetWindowText(value);
        return;
    }
    CString shown;
    // Reads the current text first, so an unchanged field leaves the control untouched.
    edit->GetWindowText(shown);
    if (!(shown == value)) edit->SetWindowText(value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* box = pDX->PrepareCtrl(nIDC);
    if (!box) return;
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(box->SendMessage(BM_GETCHECK));
        return;
    }
    box->SendMessage(BM_SETCHECK, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* slider = pDX->PrepareCtrl(nIDC);
    if (!slider) return;
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(slider->SendMessage(TBM_GETPOS));
    } else {
        // The position travels in lParam; wParam only asks for the redraw.
        slider->SendMessage(TBM_SETPOS, TRUE, value);
    }
}
