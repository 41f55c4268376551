// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/winsys/qt/SliderStyle.h"

#include <QApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

class SliderStyle : public QProxyStyle {
public:
    explicit SliderStyle(QStyle* base) : QProxyStyle(base) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_Slider || !slider || !(slider->subControls & SC_SliderGroove) ||
            !(slider->subControls & SC_SliderTickmarks)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The same order as in one call: groove, then ticks and handle.
        QStyleOptionSlider part = *slider;
        part.subControls = SC_SliderGroove;
        QProxyStyle::drawComplexControl(control, &part, painter, widget);
        part.subControls = slider->subControls & ~SC_SliderGroove;
        QProxyStyle::drawComplexControl(control, &part, painter, widget);
    }
};

}  // namespace

QStyle* slider_style::ForSlider() {
    // One for every slider; the application deletes it at its end, after the windows.
    static QPointer<QStyle> made;
    QStyle* app = QApplication::style();
    if (!made && app) {
        if (QStyle* base = QStyleFactory::create(app->name())) {
            made = new SliderStyle(base);  // owns base
            made->setParent(qApp);
        }
    }
    return made;
}
