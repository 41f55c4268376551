// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/Dialog.h"

#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include "platform/process/Translate.h"
#include "platform/winsys/ControlWnd.h"
#include "platform/winsys/DialogBuilder.h"
#include "platform/winsys/DialogUnits.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/ResourceTable.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/qt/Accessible.h"
#include "platform/winsys/qt/WndPort.h"
#include "platform/winsys/qt/WndWidget.h"

namespace {

using DialogWindow = WndWidget<QDialog>;

Qt::WindowFlags FrameFlags(const DialogTemplate& tpl) {
    // An application window has its own task-bar entry; a plain dialog sits on its owner.
    Qt::WindowFlags flags = (tpl.exStyle & WS_EX_APPWINDOW) ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (tpl.style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (tpl.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
}

const MessageMap& CDialog::Messages() {
    static const MessageMap map(&CWnd::Messages,
                                {
                                    OnBnClicked(IDOK, &CDialog::OnOKCommand),
                                    OnBnClicked(IDCANCEL, &CDialog::OnCancelCommand),
                                });
    return map;
}

BOOL CDialog::CreateFromTemplate(CWnd* pParentWnd) {
    if (m_hWnd) return FALSE;
    const DialogTemplate* tpl = ResourceTable::Instance().FindDialog(m_nIDTemplate);
    if (!tpl) return FALSE;
    QWidget* parent = pParentWnd ? pParentWnd->GetWidget() : nullptr;

    // Before the window exists: Qt asks for its accessible interface as soon as its caption
    // is set, and keeps the first one it gets.
    AfxInitAccessibility();
    auto* w = new DialogWindow(parent, FrameFlags(*tpl));
    w->setAttribute(Qt::WA_OpaquePaintEvent);  // it erases itself (WndEvents::Paint)
    const QFont font = DialogUnits::TemplateFont(tpl->faceName, tpl->pointSize);
    const DialogUnits units = DialogUnits::FromFont(font);
    w->setFont(font);
    w->setWindowTitle(QString::fromUtf8(tpl->caption ? AfxTranslate(tpl->caption) : ""));
    w->setFixedSize(units.X(tpl->cx), units.Y(tpl->cy));  // a modal frame does not resize
    AttachWidget(w, 0, tpl->style);

    m_controls = DialogBuilder::Build(this, *tpl, units);
    if (m_controls.empty() && !tpl->items.empty()) {
        CWnd::DestroyWindow();
        return FALSE;
    }
    m_nDefID = IDOK;
    for (const DialogItem& item : tpl->items) {
        if (item.kind == ControlClass::Button && (item.style & 0x0F) == BS_DEFPUSHBUTTON) {
            m_nDefID = item.id;
        }
    }

    // Centred on the owner, or on the screen.
    const QRect area = parent ? parent->window()->frameGeometry()
                              : (QGuiApplication::primaryScreen()
                                     ? QGuiApplication::primaryScreen()->availableGeometry()
                                     : QRect(0, 0, w->width(), w->height()));
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));

    m_bEnded = false;
    m_nResult = -1;
    if (SendMessage(WM_INITDIALOG)) {
        // TRUE leaves the focus to the dialog: the first tab stop gets it.
        for (auto& c : m_controls) {
            if (c->GetStyle() & WS_TABSTOP && c->GetWidget()->isEnabled()) {
                c->GetWidget()->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    return m_hWnd ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
    // A dialog made with no parent is owned by the main window, if there is one by then:
    // modal to it and centred over it.
    CWnd* owner = m_pParentWnd;
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main != this && main && main->GetWidget()) owner = main;
    }
    if (!CreateFromTemplate(owner)) return -1;
    QWidget* w = GetWidget();
    w->setWindowModality(Qt::ApplicationModal);  // the owner takes no input meanwhile
    if (!m_bEnded) {
        w->show();
        QEventLoop loop;
        m_pLoop = &loop;
        ModalHook::Announce(w);
        if (!m_bEnded) loop.exec();
        m_pLoop = nullptr;
    }
    if (m_hWnd) {
        GetWidget()->hide();
        DestroyWindow();
    }
    return m_nResult;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    m_pParentWnd = pParentWnd;
    if (!CreateFromTemplate(pParentWnd)) return FALSE;
    if (!m_bEnded) GetWidget()->show();
    return TRUE;
}

BOOL CDialog::DestroyWindow() {
    BOOL destroyed = CWnd::DestroyWindow();
    m_controls.clear();
    return destroyed;
}

void CDialog::EndDialog(int nResult) {
    m_nResult = nResult;
    m_bEnded = true;
    if (m_pLoop) {
        m_pLoop->exit();
    } else if (QWidget* w = GetWidget()) {
        w->hide();  // a modeless dialog stays until it is destroyed
    }
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LPARAM CDialog::ButtonHandle(int nID) const {
    CWnd* button = GetDlgItem(nID);
    return button ? reinterpret_cast<LPARAM>(button->m_hWnd) : 0;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_CLOSE:
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), ButtonHandle(IDCANCEL));
            return 0;
        case WM_COMMAND:
            // Commands the dialog does not handle go on to the application (ID_HELP, ...).
            if (HIWORD(wParam) <= 1) {
                if (CWinApp* app = AfxGetApp()) return app->OnCmdMsg(LOWORD(wParam));
            }
            return 0;
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message != WM_KEYDOWN) return FALSE;
    switch (pMsg->wParam) {
        case VK_RETURN: {
            // A disabled default button is not pressed by Enter either.
            CWnd* def = GetDlgItem(m_nDefID);
            if (def && !def->IsWindowEnabled()) return TRUE;
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(m_nDefID), BN_CLICKED),
                        ButtonHandle(m_nDefID));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), ButtonHandle(IDCANCEL));
            return TRUE;
        case VK_F1:
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), 0), 0);
            return TRUE;
        default:
            return FALSE;
    }
}
