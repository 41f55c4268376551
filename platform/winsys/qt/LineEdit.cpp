// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/LineEdit.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <array>

#include "platform/winsys/qt/CursorBlink.h"

// The blink timer lives in the line control; only it can stop blinking for one box.
#include <QtWidgets/private/qwidgetlinecontrol_p.h>

namespace {

// The blinking cursor asks for a repaint of its own small rectangle twice a second, and
// QLineEdit answers each one by laying out the whole text and drawing its frame and text,
// clipped to that rectangle. While nothing else happens to the box, that rectangle only
// ever shows one of two images, cursor on and cursor off: QLineEdit paints each once, the
// pixels it left are kept, and later blinks put them back. Any event to the box other than
// a paint, any other repaint and a change of the flash time drop the copies. The blink's
// timer runs on the line control, QLineEdit's child; counting its timer events gives the
// phase even when two blinks share one repaint. Where that child is not found, or the
// paint does not go into an image, every paint is QLineEdit's own.
//
// As in GTK, the cursor rests shown once the desktop's blink timeout has passed with no key,
// click or focus change in the box, so that an unattended box wakes nobody twice a second;
// any of those starts it blinking again. A desktop that wants no blinking gets none.
class LineEdit : public QLineEdit {
public:
    explicit LineEdit(QWidget* parent) : QLineEdit(parent), blink_(DesktopCursorBlink()) {
        for (QObject* kid : children()) {
            if (auto* control = qobject_cast<QWidgetLineControl*>(kid)) {
                control_ = control;
                control_->installEventFilter(this);
            }
        }
        QStyleHints* hints = QGuiApplication::styleHints();
        // Qt's GTK theme passes on the blink time but not that blinking is off.
        if (!blink_.blink) hints->setCursorFlashTime(0);
        QObject::connect(hints, &QStyleHints::cursorFlashTimeChanged, this, [this] { Forget(); });
        sinceInput_.start();
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                Input(e->type());
                break;
            default:
                break;
        }
        if (e->type() != QEvent::Paint) Forget();
        return QLineEdit::event(e);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == control_ && e->type() == QEvent::Timer) {
            if (blink_.timeoutMs >= 0 && sinceInput_.hasExpired(blink_.timeoutMs)) {
                // Stopping the blink shows the cursor, killing this timer; the paint that
                // follows is QLineEdit's own, as the phase the copies follow has ended.
                resting_ = true;
                Forget();
                control_->setBlinkingCursorEnabled(false);
                return true;
            }
            ++blinks_;
        }
        return QLineEdit::eventFilter(watched, e);
    }

    void paintEvent(QPaintEvent* e) override {
        const QRect blink = cursorRect();
        if (!control_ || e->region() != QRegion(blink)) {
            Forget();
            QLineEdit::paintEvent(e);
            return;
        }
        int next = 0;
        if (blink == rect_ && shown_ >= 0)
            next = shown_ ^ (blinks_ & 1);
        else
            Forget();
        rect_ = blink;
        blinks_ = 0;
        if (images_[next].isNull()) {
            QLineEdit::paintEvent(e);
            images_[next] = Painted(blink);
            if (images_[next].isNull()) return Forget();
        } else {
            QPainter p(this);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(blink.topLeft(), images_[next]);
        }
        shown_ = next;
    }

private:
    void Input(QEvent::Type type) {
        sinceInput_.restart();
        if (!resting_ || !control_) return;
        resting_ = false;
        // Focus changes set the blinking themselves, in QLineEdit's handlers.
        if (type != QEvent::FocusIn && type != QEvent::FocusOut && hasFocus())
            control_->setBlinkingCursorEnabled(true);
    }

    // What the paint in progress has left in the rectangle, where it paints into an image.
    QImage Painted(const QRect& r) const {
        QPoint offset;
        QPaintDevice* device = redirected(&offset);
        if (!device || device->devType() != QInternal::Image) return {};
        const auto* image = static_cast<const QImage*>(device);
        const qreal dpr = image->devicePixelRatio();
        const QRectF at = QRectF(r.translated(-offset));
        const QRect pixels(QPointF(at.topLeft() * dpr).toPoint(), QSizeF(at.size() * dpr).toSize());
        if (!image->rect().contains(pixels)) return {};
        QImage copy = image->copy(pixels);
        copy.setDevicePixelRatio(dpr);
        return copy;
    }

    void Forget() {
        shown_ = -1;
        blinks_ = 0;
        images_ = {};
    }

    const CursorBlink blink_;
    QElapsedTimer sinceInput_;  // since the last key, click or focus change in the box
    bool resting_ = false;      // blinking stopped for the timeout, the cursor shown
    QWidgetLineControl* control_ = nullptr;
    int blinks_ = 0;  // blink timer events since the last paint
    int shown_ = -1;  // the copy on screen, -1 when not known
    QRect rect_;
    std::array<QImage, 2> images_;
};

}  // namespace

QLineEdit* NewLineEdit(QWidget* parent) {
    return new LineEdit(parent);
}
