// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop's platform theme says, through Qt's private interfaces, which are asked
// here alone.
#pragma once

class QDialog;
class QFont;

namespace desktop_theme {

// The desktop's font for text, nullptr when the theme names none.
const QFont* SystemFont();
// Whether the desktop shows a file dialog of its own in place of Qt's.
bool HasFileDialog();
// Ends the loop a QDialog runs for the desktop's own dialog standing behind it (a file
// dialog of the theme's): that loop listens to the desktop's answer, not to the QDialog, so
// the answer is given. False when no desktop dialog stands behind it.
bool EndDesktopDialog(QDialog* dialog);

}  // namespace desktop_theme
