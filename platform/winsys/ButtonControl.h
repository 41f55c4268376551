// SPDX-License-Identifier: GPL-3.0-or-later
// Push buttons, automatic radio buttons and check boxes, and group boxes.
#pragma once

#include "platform/winsys/ControlWnd.h"

class QAbstractButton;
class QButtonGroup;

class ButtonControl : public ControlWnd {
public:
    bool Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) override;

    bool IsRadio() const { return kind_ == BS_AUTORADIOBUTTON; }
    bool IsGroupBox() const { return kind_ == BS_GROUPBOX; }
    // The radio buttons of one group click each other off; set by the dialog builder.
    void SetRadioGroup(QButtonGroup* group) { group_ = group; }

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QString ReadText() const override;
    void WriteText(const QString& text) override;

private:
    QAbstractButton* Button() const;

    DWORD kind_ = BS_PUSHBUTTON;  // the BS_ type in the style's low four bits
    QButtonGroup* group_ = nullptr;
};
