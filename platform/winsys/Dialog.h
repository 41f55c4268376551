// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog from a template: its controls, data exchange, and the keyboard rules of dialogs
// (Enter sends the default button's command, id 1; Escape and the close command send id 2,
// whose default ends the dialog; F1 sends ID_HELP, which goes on to the application).
//
// Driving a dialog from a test (offscreen):
//   - Create() builds it without a modal loop and runs OnInitDialog; EndDialog then only
//     hides it, DestroyWindow ends it. Or set a ModalHook (ModalHook.h), which is called
//     from inside DoModal's loop with the dialog's QDialog.
//   - Click a control: SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0), or a real
//     click on GetDlgItem(id)->GetWidget() with QTest, which honours WS_DISABLED.
//   - Read controls: GetDlgItemText, SendDlgItemMessage(id, BM_GETCHECK / TBM_GETPOS).
//   - Look at it: GetWidget()->grab().toImage().
#pragma once

#include <memory>
#include <vector>

#include "platform/winsys/DataExchange.h"
#include "platform/winsys/Gdi.h"
#include "platform/winsys/Menu.h"  // a dialog's system menu (GetSystemMenu)
#include "platform/winsys/Wnd.h"

class ControlWnd;
class QEventLoop;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Shows the dialog and runs a nested loop until EndDialog; the window is destroyed
    // before it returns. -1 when the template or the window cannot be made.
    virtual INT_PTR DoModal();
    // The dialog without a modal loop (modeless), shown, after OnInitDialog.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // A window's own Create stays callable beside the template's, as on any other window.
    using CWnd::Create;
    BOOL DestroyWindow() override;
    void EndDialog(int nResult);

    // TRUE: controls -> fields; FALSE: fields -> controls. Never fails; writing a control
    // sends no notification.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();  // the base fills the controls from the fields
    virtual void OnOK();          // the base takes the fields back and ends with IDOK
    virtual void OnCancel();      // the base ends with IDCANCEL

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    BOOL CreateFromTemplate(CWnd* pParentWnd);
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    LPARAM ButtonHandle(int nID) const;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    std::vector<std::unique_ptr<ControlWnd>> m_controls;  // template order
    int m_nDefID = IDOK;                                  // the default push button's id
    QEventLoop* m_pLoop = nullptr;                        // while DoModal runs
    bool m_bEnded = false;
    int m_nResult = -1;
};
