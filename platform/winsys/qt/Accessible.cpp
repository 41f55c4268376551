// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/Accessible.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QDialog>
#include <QWidget>

#include "platform/winsys/StaticControl.h"
#include "platform/winsys/Wnd.h"
#include "platform/winsys/qt/GroupBoxWidget.h"
#include "platform/winsys/qt/WndWidget.h"

namespace {

// A dialog lists its controls in template order (Qt's own order is the stacking order,
// which the builder turns the other way round), then any other shown child window.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        // Looked up on every call: the template's windows may come and go with the dialog.
        if (const CWnd* dialog = CWnd::FromWidget(widget())) {
            for (const CWnd* c = dialog->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
                if (QWidget* w = c->GetWidget()) children.append(w);
            }
        }
        for (QObject* o : widget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Hidden helpers (the notification windows of a recording) are no part of it.
            if (w && !w->isWindow() && !w->isHidden() && !children.contains(w)) children.append(w);
        }
        return children;
    }
};

// A group box: a grouping named by its caption, as shown.
class GroupBoxAccessible : public QAccessibleWidget {
public:
    explicit GroupBoxAccessible(GroupBoxWidget* w) : QAccessibleWidget(w, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return StaticControl::ShownText(static_cast<GroupBoxWidget*>(widget())->Title(), false);
        }
        return QAccessibleWidget::text(t);
    }
};

// A grey frame. What the program paints into it is all it shows, so it is a level bar once
// the program gives it a level, a text that reads its name once it gives it a name (AT-SPI
// has no role for a lamp that screen readers read), and a bare frame else.
class FrameAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FrameAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Border) {}

    QAccessible::Role role() const override {
        if (Level()) return QAccessible::ProgressBar;
        return widget()->accessibleName().isEmpty() ? QAccessible::Border : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        const StaticControl::Level* level = Level();
        if (t == QAccessible::Value && level) return QString::number(level->value);
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && Level()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return Level() ? Level()->value : 0; }
    void setCurrentValue(const QVariant&) override {}  // shows; takes no input
    QVariant maximumValue() const override { return Level() ? Level()->max : 0; }
    QVariant minimumValue() const override { return Level() ? Level()->min : 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    const StaticControl::Level* Level() const {
        const auto* frame = dynamic_cast<const StaticControl*>(CWnd::FromWidget(widget()));
        return frame ? frame->GetLevel() : nullptr;
    }
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    if (!w) return nullptr;
    // The layer's dialogs are of a class of their own, known as soon as they exist (Qt may
    // ask before the window is registered, when its caption is set).
    if (dynamic_cast<WndWidget<QDialog>*>(w)) return new DialogAccessible(w);
    if (auto* box = dynamic_cast<GroupBoxWidget*>(w)) return new GroupBoxAccessible(box);
    // A grey frame is a plain QFrame of a static control.
    if (key == QLatin1String("QFrame")) {
        const auto* control = dynamic_cast<const StaticControl*>(CWnd::FromWidget(w));
        if (control && control->IsFrame()) return new FrameAccessible(w);
    }
    return nullptr;
}

}  // namespace

void AfxInitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void AfxSetAccessibleName(CWnd* pWnd, LPCTSTR lpszName) {
    QWidget* w = pWnd ? pWnd->GetWidget() : nullptr;
    if (!w) return;
    const QString name = QString::fromUtf8(lpszName ? lpszName : "");
    if (w->accessibleName() != name) w->setAccessibleName(name);  // Qt announces it
}

BOOL AfxSetAccessibleLevel(CWnd* pWnd, int nValue, int nMin, int nMax) {
    auto* frame = dynamic_cast<StaticControl*>(pWnd);
    if (!frame || !frame->IsFrame() || !frame->GetWidget()) return FALSE;
    if (frame->SetLevel({nValue, nMin, nMax}) && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(frame->GetWidget(), nValue);
        QAccessible::updateAccessibility(&event);
    }
    return TRUE;
}
