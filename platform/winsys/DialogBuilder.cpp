// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/DialogBuilder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include "platform/process/Translate.h"
#include "platform/winsys/ButtonControl.h"
#include "platform/winsys/RadioGroup.h"
#include "platform/winsys/StaticControl.h"
#include "platform/winsys/qt/WndPort.h"

namespace {

bool IsLabel(const DialogItem& item) {
    return item.kind == ControlClass::Static && (item.style & 0x1F) == SS_LEFT && item.text &&
           *item.text;
}

bool IsGroupBox(const DialogItem& item) {
    return item.kind == ControlClass::Button && (item.style & 0x0F) == BS_GROUPBOX;
}

QString ShownCaption(const ControlWnd& control) {
    CString text;
    control.GetWindowText(text);
    return StaticControl::ShownText(QString::fromUtf8(static_cast<LPCTSTR>(text)), false);
}

}  // namespace

// An edit box or a slider has no caption of its own. It is named, for assistive
// technologies, by the label just left of it on the same line, or else by the caption of
// the smallest group box around it, the way a sighted user reads the dialog.
void DialogBuilder::NameUnlabelledControls(
    const DialogTemplate& tpl, const std::vector<std::unique_ptr<ControlWnd>>& controls) {
    constexpr int kLabelReach = 12;  // [dialog units] between a label's right end and the control
    const std::span<const DialogItem> items = tpl.items;
    for (size_t i = 0; i < items.size(); ++i) {
        const DialogItem& c = items[i];
        if (c.kind != ControlClass::Edit && c.kind != ControlClass::Trackbar) continue;
        QWidget* widget = controls[i]->GetWidget();
        if (!widget->accessibleName().isEmpty()) continue;
        int label = -1, box = -1;
        for (size_t j = 0; j < items.size(); ++j) {
            const DialogItem& o = items[j];
            if (IsLabel(o)) {
                const int gap = c.x - (o.x + o.cx);
                const bool sameLine = o.y < c.y + c.cy && c.y < o.y + o.cy;
                if (sameLine && gap >= 0 && gap <= kLabelReach &&
                    (label < 0 || o.x + o.cx > items[label].x + items[label].cx)) {
                    label = static_cast<int>(j);
                }
            } else if (IsGroupBox(o) && o.x <= c.x && o.y <= c.y && c.x + c.cx <= o.x + o.cx &&
                       c.y + c.cy <= o.y + o.cy &&
                       (box < 0 || o.cx * o.cy < items[box].cx * items[box].cy)) {
                box = static_cast<int>(j);
            }
        }
        if (label >= 0) {
            // The label also says so itself (AT-SPI's labelled-by relation).
            if (auto* l = qobject_cast<QLabel*>(controls[label]->GetWidget())) l->setBuddy(widget);
            widget->setAccessibleName(ShownCaption(*controls[label]));
        } else if (box >= 0) {
            widget->setAccessibleName(ShownCaption(*controls[box]));
        }
    }
}

std::vector<std::unique_ptr<ControlWnd>> DialogBuilder::Build(CWnd* pDialog,
                                                              const DialogTemplate& tpl,
                                                              const DialogUnits& units) {
    std::vector<std::unique_ptr<ControlWnd>> controls;
    QWidget* dialog = pDialog->GetWidget();
    RadioGroup* group = nullptr;  // the radio group being filled
    for (const DialogItem& written : tpl.items) {
        // Captions in the user's language; the controls copy them as they are built.
        DialogItem item = written;
        item.text = AfxTranslate(written.text);
        std::unique_ptr<ControlWnd> control = ControlWnd::Make(item);
        if (!control ||
            !control->Build(pDialog, item, units.Rect(item.x, item.y, item.cx, item.cy))) {
            for (auto& c : controls) c->DestroyWindow();
            return {};
        }
        // A group runs from a WS_GROUP control to the next one; only its radios take part.
        if (item.style & WS_GROUP) group = nullptr;
        if (auto* button = dynamic_cast<ButtonControl*>(control.get());
            button && button->IsRadio()) {
            if (!group) group = new RadioGroup(dialog);
            group->Add(qobject_cast<QAbstractButton*>(button->GetWidget()));
            button->SetRadioGroup(group);
        }
        if (controls.empty()) {
            pDialog->GetPort()->SetFirstChild(control->m_hWnd);
        } else {
            controls.back()->GetPort()->SetNext(control->m_hWnd);
        }
        controls.push_back(std::move(control));
    }
    NameUnlabelledControls(tpl, controls);

    // The first control in the template is on top; raising from the last one up makes it so.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) (*it)->GetWidget()->raise();
    for (auto& c : controls) {
        if (auto* button = dynamic_cast<ButtonControl*>(c.get()); button && button->IsGroupBox()) {
            button->GetWidget()->lower();
        }
    }

    QWidget* previous = nullptr;
    for (auto& c : controls) {
        QWidget* w = c->GetWidget();
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return controls;
}
