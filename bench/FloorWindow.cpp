// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for the recorder's GUI thread: a bare Qt Widgets window of the recorder's size
// whose one widget, the size of the two meters' frames together, is repainted every tick at
// the recorder's rate with new levels: 2 meters of 20 filled segments, placed and coloured
// as the recorder places and colours them. No controls, no audio, no file.
//
//   tuvlan_floor [--seconds S] [WINDOW_W WINDOW_H METERS_W METERS_H FRAME_H]   (pixels)
//
// The meter frames are FRAME_H high, at the top and at the bottom of the meters' widget.
// With --seconds the window closes itself after S seconds (for fixed-length profiles).
#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/MeterGeometry.h"
#include "console/MeterTick.h"

namespace {

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class Meters : public QWidget {
public:
    Meters(QWidget* parent, int frameHeight) : QWidget(parent), frameHeight_(frameHeight) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // New levels for both meters; the whole widget is repainted.
    void Tick() {
        for (auto& m : meters_) {
            m.count = static_cast<int>(Next() % (meter::kSegments + 1));
            m.hold = static_cast<int>(Next() % (meter::kSegments + 1));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width();
        const RECT frames[2] = {{0, 0, w, frameHeight_}, {0, height() - frameHeight_, w, height()}};
        for (int m = 0; m < 2; ++m) {
            for (int i = 0; i < meter::kSegments; ++i) {
                const CRect r = meter::SegmentRect(frames[m], i);
                p.fillRect(QRect(r.left, r.top, r.Width(), r.Height()),
                           ToQColor(meter::SegmentColour(i, meters_[m].count, meters_[m].hold)));
            }
        }
    }

private:
    std::uint32_t Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 16;
    }

    struct Level {
        int count = 0, hold = 0;
    };
    Level meters_[2];
    int frameHeight_;
    std::uint32_t seed_ = 1;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    double seconds = 0;
    int sizes[5] = {473, 380, 164, 64, 25};  // the recorder's window and meters under Xvfb
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (n < 5) {
            sizes[n++] = std::atoi(argv[i]);
        }
    }

    QWidget window;
    window.setWindowTitle("Tuvlan floor");
    window.setFixedSize(sizes[0], sizes[1]);
    Meters meters(&window, sizes[4]);
    meters.setGeometry((sizes[0] - sizes[2]) / 2, (sizes[1] - sizes[3]) / 2, sizes[2], sizes[3]);
    // Beside the recorder's window, at the screen's right edge, so that clicks meant for
    // the recorder never land here.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->geometry().right() + 1 - sizes[0], 0);
    window.show();

    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &meters, &Meters::Tick);
    tick.start(meter::kTickMs);
    if (seconds > 0)
        QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    return app.exec();
}
