#include "platform/winsys/DialogBuilder.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

#include "platform/winsys/ButtonControl.h"
#include "platform/winsys/Translate.h"
#include "platform/winsys/WndPort.h"

std::vector<std::unique_ptr<ControlWnd>> DialogBuilder::Build(CWnd* pDialog,
                                                              const DialogTemplate& tpl,
                                                              const DialogUnits& units) {
    std::vector<std::unique_ptr<ControlWnd>> controls;
    QWidget* dialog = pDialog->GetWidget();
    QButtonGroup* group = nullptr;  // the radio group being filled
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
            if (!group) {
                group = new QButtonGroup(dialog);
                group->setExclusive(true);
            }
            group->addButton(qobject_cast<QAbstractButton*>(button->GetWidget()));
            button->SetRadioGroup(group);
        }
        if (controls.empty()) {
            pDialog->GetPort()->SetFirstChild(control->m_hWnd);
        } else {
            controls.back()->GetPort()->SetNext(control->m_hWnd);
        }
        controls.push_back(std::move(control));
    }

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
