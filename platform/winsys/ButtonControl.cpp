#include "platform/winsys/ButtonControl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "platform/winsys/GroupBoxWidget.h"
#include "platform/winsys/WndPort.h"

namespace {

// BS_NOTIFY buttons also report double clicks.
class DoubleClickWatcher : public QObject {
public:
    DoubleClickWatcher(QObject* parent, std::function<void()> onDoubleClick)
        : QObject(parent), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick) onDoubleClick_();
        return false;
    }

private:
    std::function<void()> onDoubleClick_;
};

}  // namespace

bool ButtonControl::Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) {
    QWidget* parent = pDialog->GetWidget();
    kind_ = item.style & 0x0F;
    const QString text = QString::fromUtf8(item.text ? item.text : "");
    QWidget* widget = nullptr;
    switch (kind_) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: {
            auto* b = new QPushButton(text, parent);
            // Enter on a focused button clicks it; elsewhere it goes to the default button.
            b->setAutoDefault(true);
            b->setDefault(kind_ == BS_DEFPUSHBUTTON);
            widget = b;
            break;
        }
        case BS_AUTOCHECKBOX:
            widget = new QCheckBox(text, parent);
            break;
        case BS_AUTORADIOBUTTON: {
            auto* r = new QRadioButton(text, parent);
            r->setAutoExclusive(false);  // exclusive within its group only, see SetRadioGroup
            widget = r;
            break;
        }
        case BS_GROUPBOX:
            widget = new GroupBoxWidget(text, parent);
            break;
        default:
            return false;
    }
    if (!Place(widget, item, rect)) {
        delete widget;
        return false;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        const auto notify = Notifier();
        QObject::connect(b, &QAbstractButton::clicked, GetPort(), [b, notify] {
            // A check box written as 2 shows the third state until the user clicks it.
            if (auto* c = qobject_cast<QCheckBox*>(b); c && c->isTristate()) {
                c->setTristate(false);
            }
            notify(BN_CLICKED);
        });
        if (item.style & BS_NOTIFY) {
            QObject::connect(qApp, &QApplication::focusChanged, GetPort(),
                             [b, notify](QWidget* old, QWidget* now) {
                                 if (now == b) notify(BN_SETFOCUS);
                                 if (old == b) notify(BN_KILLFOCUS);
                             });
            b->installEventFilter(
                new DoubleClickWatcher(b, [notify] { notify(BN_DOUBLECLICKED); }));
        }
    }
    return true;
}

QAbstractButton* ButtonControl::Button() const {
    return qobject_cast<QAbstractButton*>(GetWidget());
}

QString ButtonControl::ReadText() const {
    if (auto* g = dynamic_cast<GroupBoxWidget*>(GetWidget())) return g->Title();
    QAbstractButton* b = Button();
    return b ? b->text() : QString();
}

void ButtonControl::WriteText(const QString& text) {
    if (auto* g = dynamic_cast<GroupBoxWidget*>(GetWidget())) g->SetTitle(text);
    if (QAbstractButton* b = Button()) b->setText(text);
}

LRESULT ButtonControl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QAbstractButton* b = Button();
    switch (message) {
        case BM_GETCHECK:
            if (auto* c = qobject_cast<QCheckBox*>(b);
                c && c->checkState() == Qt::PartiallyChecked) {
                return BST_INDETERMINATE;
            }
            return b && b->isCheckable() && b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK: {
            if (auto* c = qobject_cast<QCheckBox*>(b)) {
                c->setCheckState(wParam == BST_INDETERMINATE ? Qt::PartiallyChecked
                                 : wParam == BST_CHECKED     ? Qt::Checked
                                                             : Qt::Unchecked);
            } else if (b && b->isCheckable()) {
                // Only this button changes, as with any single button's check message.
                const bool exclusive = group_ && group_->exclusive();
                if (exclusive) group_->setExclusive(false);
                b->setChecked(wParam == BST_CHECKED);
                if (exclusive) group_->setExclusive(true);
            }
            return 0;
        }
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
