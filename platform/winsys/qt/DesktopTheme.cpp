// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/DesktopTheme.h"

#include <QtWidgets/private/qdialog_p.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformdialoghelper.h>
#include <qpa/qplatformtheme.h>

namespace desktop_theme {

const QFont* SystemFont() {
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    // The font stays the theme's own; callers must not delete it.
    return theme ? theme->font(QPlatformTheme::SystemFont) : nullptr;
}

bool HasFileDialog() {
    const QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

bool EndDesktopDialog(QDialog* dialog) {
    auto* d = static_cast<QDialogPrivate*>(QObjectPrivate::get(dialog));
    // Tested before the helper is asked for, because platformHelper() creates one when there is
    // none yet.
    if (!d->nativeDialogInUse) return false;
    if (QPlatformDialogHelper* helper = d->platformHelper()) {
        // The helper's own signal, sent as though the user had cancelled the desktop's dialog.
        emit helper->reject();
        return true;
    }
    return false;
}

}  // namespace desktop_theme
