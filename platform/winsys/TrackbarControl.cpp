// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/TrackbarControl.h"

#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <algorithm>

#include "platform/winsys/qt/SliderStyle.h"
#include "platform/winsys/qt/WndPort.h"

namespace {
constexpr WORD TB_THUMBPOSITION = 4;
}

bool TrackbarControl::Build(CWnd* pDialog, const DialogItem& item, const QRect& rect) {
    auto* slider = new QSlider(Qt::Horizontal, pDialog->GetWidget());
    if (QStyle* style = slider_style::ForSlider()) slider->setStyle(style);
    slider->setRange(0, 100);
    slider->setPageStep(20);  // a fifth of the default range, as trackbars page
    if (item.style & TBS_AUTOTICKS) {
        slider->setTickInterval(1);  // a tick at every position of the range
        slider->setTickPosition((item.style & TBS_TOP) ? QSlider::TicksAbove : QSlider::TicksBelow);
    }
    if (!Place(slider, item, rect)) {
        delete slider;
        return false;
    }
    // Positions the user sets are reported as WM_HSCROLL, with the position in the high word.
    QObject::connect(
        slider, &QSlider::valueChanged, GetPort(), [port = QPointer<WndPort>(GetPort())](int pos) {
            auto* self = port ? static_cast<TrackbarControl*>(port->Owner()) : nullptr;
            CWnd* dialog = self && !self->setting_ ? self->GetParent() : nullptr;
            if (!dialog) return;
            WndPort::Dispatch d;
            dialog->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(pos)),
                                reinterpret_cast<LPARAM>(self->m_hWnd));
        });
    return true;
}

QSlider* TrackbarControl::Slider() const {
    return qobject_cast<QSlider*>(GetWidget());
}

LRESULT TrackbarControl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QSlider* slider = Slider();
    if (!slider) return CWnd::DefWindowProc(message, wParam, lParam);
    const int value = static_cast<int>(lParam);
    // Positions outside the range are pulled into it, here and when the range changes.
    setting_ = true;
    LRESULT result = 0;
    switch (message) {
        case TBM_GETPOS:
            result = slider->value();
            break;
        case TBM_GETRANGEMIN:
            result = slider->minimum();
            break;
        case TBM_GETRANGEMAX:
            result = slider->maximum();
            break;
        case TBM_SETPOS:
            slider->setValue(value);
            break;
        case TBM_SETRANGEMIN:
            slider->setMinimum(value);
            break;
        case TBM_SETRANGEMAX:
            slider->setMaximum(value);
            break;
        default:
            result = CWnd::DefWindowProc(message, wParam, lParam);
            break;
    }
    setting_ = false;
    if (message == TBM_SETRANGEMIN || message == TBM_SETRANGEMAX) {
        slider->setPageStep(std::max(1, (slider->maximum() - slider->minimum()) / 5));
    }
    // wParam of the setters asks for a redraw; Qt redraws a changed slider by itself.
    if (wParam &&
        (message == TBM_SETPOS || message == TBM_SETRANGEMIN || message == TBM_SETRANGEMAX)) {
        slider->update();
    }
    return result;
}
