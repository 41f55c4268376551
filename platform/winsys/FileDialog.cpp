#include "platform/winsys/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinConst.h"
#include "platform/winsys/Wnd.h"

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

INT_PTR CFileDialog::DoModal() {
    QWidget* parent = m_pParentWnd ? m_pParentWnd->GetWidget() : nullptr;
    // On the heap: destroying the owner while the dialog is up takes the dialog along.
    QPointer<QFileDialog> dlg = new QFileDialog(parent);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Without "must exist" a name that does not exist yet may be typed.
    dlg->setFileMode((m_dwFlags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
    if (m_bOpenFileDialog || !(m_dwFlags & OFN_OVERWRITEPROMPT)) {
        dlg->setOption(QFileDialog::DontConfirmOverwrite);
    }
    const QStringList filters = NameFilters(m_strFilter);
    if (!filters.isEmpty()) dlg->setNameFilters(filters);
    if (!m_strDefExt.IsEmpty()) dlg->setDefaultSuffix(QString::fromStdString(m_strDefExt.str()));
    dlg->setDirectory(QDir::currentPath());
    if (!m_strFileName.IsEmpty()) dlg->selectFile(QString::fromStdString(m_strFileName.str()));

    ModalHook::Announce(dlg);
    const int result = dlg->exec();
    INT_PTR answer = IDCANCEL;
    if (dlg && result == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
        m_strPathName = CString(
            QFileInfo(dlg->selectedFiles().first()).absoluteFilePath().toUtf8().toStdString());
        answer = IDOK;
    }
    delete dlg.data();
    return answer;
}
