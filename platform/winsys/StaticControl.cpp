// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/StaticControl.h"

#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QResizeEvent>

#include "platform/winsys/IconTable.h"

namespace {

// A grey frame draws only its border; the dialog paints inside it. Its mask leaves the
// inside out, so that Qt does not draw the frame again under every repaint there (a meter's
// segment, five times a second). The mask keeps one pixel more than the border, for a
// scaled screen's rounding; the dialog paints nothing there.
class GrayFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* e) override {
        if (e->region().subtracted(Inside()).isEmpty()) return;
        QFrame::paintEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        if (Inside().isEmpty()) {
            clearMask();
        } else {
            setMask(QRegion(rect()).subtracted(Inside()));
        }
    }

private:
    QRect Inside() const { return contentsRect().adjusted(1, 1, -1, -1); }
};

}  // namespace

QString StaticControl::ShownText(const QString& caption, bool noPrefix) {
    if (noPrefix) return caption;
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i >= caption.size()) break;
        shown += caption[i];
    }
    return shown;
}

bool StaticControl::Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) {
    QWidget* parent = pDialog->GetWidget();
    caption_ = QString::fromUtf8(item.text ? item.text : "");
    noPrefix_ = (item.style & SS_NOPREFIX) != 0;
    QWidget* widget = nullptr;
    QRect place = rect;
    switch (item.style & 0x1F) {
        case SS_LEFT: {
            auto* label = new QLabel(ShownText(caption_, noPrefix_), parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);  // left-aligned statics break lines at words
            widget = label;
            break;
        }
        case SS_GRAYFRAME: {
            frame_ = true;
            auto* frame = new GrayFrame(parent);
            // Only the border is drawn: the dialog paints inside the frame itself.
            frame->setFrameStyle((item.style & SS_SUNKEN) ? (QFrame::Panel | QFrame::Sunken)
                                                          : QFrame::Box);
            frame->setLineWidth(1);
            frame->setAutoFillBackground(false);
            widget = frame;
            break;
        }
        case SS_ICON: {
            auto* label = new QLabel(parent);
            if (const QIcon* icon =
                    IconTable::Instance().Find(IconTable::Instance().Load(item.image))) {
                label->setPixmap(icon->pixmap(kIconSize, kIconSize));
            }
            // An icon static takes the icon's size, whatever the template says.
            place.setSize(QSize(kIconSize, kIconSize));
            widget = label;
            break;
        }
        default:
            return false;
    }
    widget->setFocusPolicy(Qt::NoFocus);
    if (item.exStyle & WS_EX_TRANSPARENT) widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!Place(widget, item, place)) {
        delete widget;
        return false;
    }
    return true;
}

bool StaticControl::SetLevel(const Level& level) {
    if (hasLevel_ && level == level_) return false;
    level_ = level;
    hasLevel_ = true;
    return true;
}

void StaticControl::WriteText(const QString& text) {
    caption_ = text;
    if (auto* label = qobject_cast<QLabel*>(GetWidget()); label && label->pixmap().isNull()) {
        label->setText(ShownText(caption_, noPrefix_));
    }
}
