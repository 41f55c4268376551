// SPDX-License-Identifier: GPL-3.0-or-later
// A single-line edit box.
#pragma once

#include "platform/winsys/ControlWnd.h"

// Puts a QLineEdit behind a dialog item; without one, reading gives an empty string and writing
// does nothing.
class EditControl : public ControlWnd {
public:
    bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) override;

protected:
    QString ReadText() const override;
    void WriteText(const QString& text) override;
};
