// SPDX-License-Identifier: GPL-3.0-or-later
// The standard file dialog, open or save kind: the desktop's own dialog where its Qt
// platform theme offers one (GTK, KDE, the XDG portal), with its bookmarks and recent
// places; Qt's widget dialog where none is offered, as under test. A test answers the
// widget dialog through ModalHook (a QFileDialog: selectFile(name), then accept()).
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include "platform/winsys/String.h"
#include "platform/winsys/WinTypes.h"

class CWnd;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;  // save kind: ask before replacing
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;     // there is no read-only box here
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileDialog {
public:
    // lpszDefExt (no dot) is appended to a typed name without an extension; lpszFilter is
    // "description|patterns|..." with patterns separated by ";".
    CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                LPCTSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK with the chosen file, IDCANCEL (nothing changed) when cancelled or when the
    // program is ending on a signal.
    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strPathName; }  // absolute

    // The "|"-separated pairs as Qt name filters, "Wave File (*.wav)" for
    // "Wave File (*.wav)|*.wav|". Pure.
    static QStringList NameFilters(LPCTSTR lpszFilter);

    // How the dialog is put to Qt, from its kind, its flags and whether the desktop's own
    // dialog will show. Pure.
    struct Presentation {
        QFileDialog::AcceptMode acceptMode;
        QFileDialog::FileMode fileMode;
        bool confirmOverwrite;
    };
    static Presentation Present(BOOL bOpenFileDialog, DWORD dwFlags, bool bDesktopDialog);
    // Whether the platform theme offers a dialog of its own (and the program allows it).
    static bool DesktopOffersDialog();
    // path with ".ext" appended when its file name has no extension; ext without the dot.
    // Pure.
    static QString WithDefaultExtension(const QString& path, const QString& ext);

private:
    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;
    CWnd* m_pParentWnd;
    CString m_strPathName;
};
