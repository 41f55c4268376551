// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/FileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>

#include "platform/process/TerminationSignals.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinConst.h"
#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/DesktopTheme.h"

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                         DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName),
      m_dwFlags(dwFlags),
      m_strFilter(lpszFilter),
      m_pParentWnd(pParentWnd) {}

QStringList CFileDialog::NameFilters(LPCTSTR lpszFilter) {
    QStringList parts = QString::fromUtf8(lpszFilter ? lpszFilter : "").split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        if (patterns.isEmpty()) continue;
        // Qt reads the patterns from the last parentheses; a description showing them already
        // is used as it stands.
        const QString shown = u'(' + patterns + u')';
        if (description.endsWith(shown)) {
            filters << description;
        } else {
            filters << (description.isEmpty() ? shown : description + u' ' + shown);
        }
    }
    return filters;
}

CFileDialog::Presentation CFileDialog::Present(BOOL bOpenFileDialog, DWORD dwFlags,
                                               bool bDesktopDialog) {
    const bool mustExist = (dwFlags & OFN_FILEMUSTEXIST) != 0;
    if (bOpenFileDialog) {
        // The open kind takes a name that does not exist yet unless told otherwise, and never
        // asks about replacing. The desktops' open dialogs (GTK, the portal) accept only
        // existing files, so there it is their save dialog, with no question asked.
        if (bDesktopDialog && !mustExist) {
            return {QFileDialog::AcceptSave, QFileDialog::AnyFile, false};
        }
        return {QFileDialog::AcceptOpen,
                mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile, false};
    }
    return {QFileDialog::AcceptSave, QFileDialog::AnyFile, (dwFlags & OFN_OVERWRITEPROMPT) != 0};
}

bool CFileDialog::DesktopOffersDialog() {
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) return false;
    return desktop_theme::HasFileDialog();
}

QString CFileDialog::WithDefaultExtension(const QString& path, const QString& ext) {
    // As Qt's own dialog does it: any dot in the file name counts as an extension.
    if (ext.isEmpty() || path.isEmpty()) return path;
    const QFileInfo info(path);
    if (info.isDir() || info.fileName().isEmpty() || info.fileName().contains(u'.')) return path;
    return path + u'.' + ext;
}

INT_PTR CFileDialog::DoModal() {
    // Ending on a signal, nobody is there to choose: as if cancelled.
    if (termination::Requested()) return IDCANCEL;
    QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
    const bool desktop = DesktopOffersDialog();
    const Presentation how = Present(m_bOpenFileDialog, m_dwFlags, desktop);
    // On the heap: destroying the owner while the dialog is up takes the dialog along.
    QPointer<QFileDialog> dlg = new QFileDialog(parent);
    // Qt falls back to its widgets by itself when the desktop's dialog cannot be made.
    dlg->setOption(QFileDialog::DontUseNativeDialog, !desktop);
    dlg->setAcceptMode(how.acceptMode);
    dlg->setFileMode(how.fileMode);
    dlg->setOption(QFileDialog::DontConfirmOverwrite, !how.confirmOverwrite);
    const QStringList filters = NameFilters(m_strFilter);
    if (!filters.isEmpty()) dlg->setNameFilters(filters);
    const QString ext = QString::fromStdString(m_strDefExt.str());
    if (!ext.isEmpty()) dlg->setDefaultSuffix(ext);
    dlg->setDirectory(QDir::currentPath());
    if (!m_strFileName.IsEmpty()) dlg->selectFile(QString::fromStdString(m_strFileName.str()));

    ModalHook::Announce(dlg);
    const int result = dlg->exec();
    INT_PTR answer = IDCANCEL;
    if (dlg && result == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
        // Qt appends the default suffix itself; a desktop dialog's answer is checked again.
        const QString chosen =
            WithDefaultExtension(QFileInfo(dlg->selectedFiles().first()).absoluteFilePath(), ext);
        m_strPathName = CString(chosen.toUtf8().toStdString());
        answer = IDOK;
    }
    delete dlg.data();
    return answer;
}
