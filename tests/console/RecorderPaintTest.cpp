// SPDX-License-Identifier: GPL-3.0-or-later
// The meters and the lamp as painted, read back from a grab of the dialog.
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/MeterGeometry.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"

namespace {

CWinApp g_app;

// The meter and lamp colours, written out here rather than taken from the code, so that
// two colours swapped there show up as a failure.
struct Zone {
    int last;  // the zone's highest segment
    QRgb unlit, lit;
};
constexpr Zone kZones[] = {
    {9, qRgb(0, 96, 0), qRgb(0, 255, 0)},      // green
    {16, qRgb(96, 96, 0), qRgb(255, 255, 0)},  // yellow
    {19, qRgb(96, 0, 0), qRgb(255, 0, 0)},     // red
};
constexpr QRgb kLampSound = qRgb(96, 0, 0);   // dim while there is sound
constexpr QRgb kLampQuiet = qRgb(255, 0, 0);  // bright while quiet

const Zone& ZoneOf(int segment) {
    for (const Zone& z : kZones) {
        if (segment <= z.last) return z;
    }
    return kZones[2];
}

class RecorderPaintTest : public RecorderFixture {
protected:
    QImage Grab() {
        return dlg_->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    CRect Frame(UINT id) {
        CRect r;
        dlg_->GetDlgItem(id)->GetWindowRect(&r);
        dlg_->ScreenToClient(&r);
        return r;
    }

    // The colour at the middle of each segment of a meter, as '1' lit, '0' unlit.
    std::string Segments(const QImage& img, UINT id) {
        std::string lit;
        const CRect frame = Frame(id);
        for (int i = 0; i < 20; ++i) {
            const CRect s = meter::SegmentRect(frame, i);
            const QRgb px = img.pixel((s.left + s.right) / 2, (s.top + s.bottom) / 2);
            if (px == ZoneOf(i).lit) {
                lit += '1';
            } else if (px == ZoneOf(i).unlit) {
                lit += '0';
            } else {
                lit += '?';
            }
        }
        return lit;
    }

    // 8000 Hz 16-bit stereo into Take.wav, every tick given by the test.
    void RecordStereo() {
        UseFormat({0, 1, 1});
        SetName(dir_.File("Take.wav"));
        Record();
        ASSERT_TRUE(dlg_->IsRecording());
    }

    // A new window, built under the palette now in use.
    void Fresh() {
        dlg_->DestroyWindow();
        dlg_ = std::make_unique<CRecorderDlg>();
        ASSERT_TRUE(dlg_->Create(IDD_TUVLAN_DIALOG));
    }

    QRgb Lamp(const QImage& img) {
        const CRect r = Frame(IDC_LAMP);
        return img.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The window as it is on screen once the pending paints are done: the pixels the
    // partial repaints left, where Grab() paints everything afresh.
    // The three frames of an image side by side, borders included.
    QImage Frames(const QImage& img) {
        QImage out(img.width(), img.height(), QImage::Format_RGB32);
        out.fill(Qt::black);
        for (UINT id : {IDC_METER_L, IDC_METER_R, IDC_LAMP}) {
            const CRect r = Frame(id);
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) out.setPixel(x, y, img.pixel(x, y));
            }
        }
        return out;
    }

    QImage Shown() {
        QApplication::processEvents();
        QWidget* w = dlg_->GetWidget();
        return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Collects the regions of the paint events that a window and its children receive, in
// the window's coordinates, and which widgets received them.

class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* w) : w_(w) {
        w->installEventFilter(this);
        for (QWidget* kid : w->findChildren<QWidget*>()) kid->installEventFilter(this);
    }
    ~PaintSpy() override {
        w_->removeEventFilter(this);
        for (QWidget* kid : w_->findChildren<QWidget*>()) kid->removeEventFilter(this);
    }
    QRegion painted;
    std::set<QWidget*> widgets;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return false;
        const QRegion region = static_cast<QPaintEvent*>(e)->region();
        auto* widget = static_cast<QWidget*>(o);
        painted += widget == w_ ? region : region.translated(widget->mapTo(w_, QPoint()));
        widgets.insert(widget);
        return false;
    }

private:
    QWidget* w_;
};

// Runs the event loop until a pass paints nothing more; what was painted is kept.
void Settle(PaintSpy& spy) {
    QRegion all;
    for (int pass = 0; pass < 10; ++pass) {
        spy.painted = QRegion();
        QApplication::processEvents();
        if (spy.painted.isEmpty()) break;
        all += spy.painted;
    }
    spy.painted = all;
}

QRect ToQRect(const CRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

std::string Describe(const QRegion& region) {
    std::string out;
    for (const QRect& r : region) {
        out += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
               std::to_string(r.width()) + "x" + std::to_string(r.height()) + "; ";
    }
    return out.empty() ? "nothing" : out;
}

// Where two images first differ, or "" when they are the same.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(a.pixel(x, y)) + " vs " + std::to_string(b.pixel(x, y));
            }
        }
    }
    return "";
}

// Bars and hold markers as ticks over the scripted input leave them, each side from its
// own channel; any (bar, hold) at all is covered by the geometry's own test.
TEST_F(RecorderPaintTest, BarsAndHoldMarkers) {
    RecordStereo();
    struct Step {
        int peakL, peakR;  // the buffer fed before the ticks (means 0)
        int ticks;
        const char* litL;
        const char* litR;
        const char* what;
    };
    const Step steps[] = {
        {29492, 8192, 1, "11111111111111111110", "11111100000000000000",
         "L bar 18 hold 18; R bar 5 hold 5: the marker just above the bar"},
        {0, 8192, 5, "11111111111110000010", "11110100000000000000",
         "L bar 13 under its hold at 18; R at a steady 5 falls to 4 every other tick"},
        {0, 8192, 1, "11111111111100000000", "11111100000000000000",
         "L bar 12, the hold renewed at 0: no marker"},
    };
    for (const Step& step : steps) {
        Feed(StereoFrames16(4000, 0, 0, step.peakL, step.peakR));
        Tick(step.ticks);
        const QImage img = Grab();
        EXPECT_EQ(Segments(img, IDC_METER_L), step.litL) << step.what;
        EXPECT_EQ(Segments(img, IDC_METER_R), step.litR) << step.what;
        EXPECT_EQ(Lamp(img), kLampQuiet) << step.what;
    }
    Click(IDC_STOP);
}

TEST_F(RecorderPaintTest, NoiseDisplayShowsNoMarker) {
    RecordStereo();
    Feed(StereoFrames16(4000, 0, 0, 24576, 0));  // L bar and hold at 15
    Tick();
    ASSERT_EQ(Segments(Grab(), IDC_METER_L), "11111111111111110000");
    Check(IDC_SHOWNOISE, true);
    Click(IDC_SHOWNOISE);  // the click's exchange takes the box up
    // Means 66 and 574: noise levels 4 and 35 at sensitivity 10.
    Feed(StereoFrames16(4000, 66, 574, 66, 574));
    Tick();
    const QImage img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "11110000000000000000");  // the hold at 15 not shown
    EXPECT_EQ(Segments(img, IDC_METER_R), "11111111111111111111");  // 35: past full scale
    EXPECT_EQ(Lamp(img), kLampSound);                               // 4 + 35: sound
    Click(IDC_STOP);
}

TEST_F(RecorderPaintTest, IdleAfterStopShowsNothingLitAndTheBrightLamp) {
    RecordStereo();
    Feed(StereoFrames16(4000, 9000, 3000, 30000, 12000));
    Tick();
    QImage img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "11111111111111111110");
    EXPECT_EQ(Segments(img, IDC_METER_R), "11111111000000000000");
    EXPECT_EQ(Lamp(img), kLampSound);

    Click(IDC_STOP);
    img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "00000000000000000000");
    EXPECT_EQ(Segments(img, IDC_METER_R), "00000000000000000000");
    EXPECT_EQ(Lamp(img), kLampQuiet);
    // The lamp is inset 3 pixels into its frame.
    const CRect r = Frame(IDC_LAMP);
    EXPECT_EQ(img.pixel(r.left + 3, r.top + 3), kLampQuiet);
    EXPECT_NE(img.pixel(r.left + 2, r.top + 3), kLampQuiet);
}

// A desktop palette for a test's lifetime.
class AppPalette {
public:
    explicit AppPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~AppPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

COLORREF Ref(QRgb c) {
    return RGB(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)),
               static_cast<BYTE>(qBlue(c)));
}

// On a dark window the unlit segments and the dim lamp, which all but vanish into it, get a
// frame in the text colour, inside their rectangles and at 3:1 or more against the window;
// their colour stays inside it, and the lit ones (bright on dark) stay as they are. The
// palette is the desktop's from the start, as a dark desktop's is.
TEST_F(RecorderPaintTest, DimColoursStayVisibleOnADarkWindow) {
    struct Dark {
        const char* name;
        QRgb window, text;
    };
    for (const Dark& dark : {Dark{"Fusion's dark", qRgb(53, 53, 53), qRgb(255, 255, 255)},
                             Dark{"near black", qRgb(30, 30, 30), qRgb(220, 220, 220)}}) {
        QPalette palette(QColor::fromRgb(dark.window));
        palette.setColor(QPalette::Window, QColor::fromRgb(dark.window));
        palette.setColor(QPalette::WindowText, QColor::fromRgb(dark.text));
        AppPalette use(palette);
        Fresh();
        RecordStereo();
        Feed(StereoFrames16(4000, 9000, 3000, 30000, 12000));  // R bar 8 of 20, the dim lamp
        Tick();
        const QImage img = Grab();
        const CRect frame = Frame(IDC_METER_R);
        for (int i = 1; i < 20; ++i) {
            const CRect s = meter::SegmentRect(frame, i);
            const int cy = (s.top + s.bottom) / 2, cx = (s.left + s.right) / 2;
            const bool lit = i < 8;
            const QRgb colour = lit ? ZoneOf(i).lit : ZoneOf(i).unlit;
            const std::string what = std::string(dark.name) + ", segment " + std::to_string(i);
            EXPECT_EQ(img.pixel(s.left - 1, cy), dark.window) << what << ": the gap before it";
            EXPECT_EQ(img.pixel(cx, cy), colour) << what;
            const QRgb edges[] = {img.pixel(s.left, cy), img.pixel(s.right - 1, cy),
                                  img.pixel(cx, s.top), img.pixel(cx, s.bottom - 1)};
            for (QRgb edge : edges) EXPECT_EQ(edge, lit ? colour : dark.text) << what;
            if (!lit) {
                EXPECT_LT(meter::Contrast(Ref(colour), Ref(dark.window)), 3.0) << what;
                EXPECT_GE(meter::Contrast(Ref(dark.text), Ref(dark.window)), 3.0) << what;
            }
        }
        CRect lamp = meter::LampRect(Frame(IDC_LAMP));
        const int middle = (lamp.top + lamp.bottom) / 2;
        EXPECT_EQ(Lamp(img), kLampSound) << dark.name;
        EXPECT_EQ(img.pixel(lamp.left, middle), dark.text) << dark.name;
        EXPECT_EQ(img.pixel(lamp.left - 1, middle), dark.window) << dark.name;
        // Bright while quiet: no frame.
        Click(IDC_STOP);
        EXPECT_EQ(Grab().pixel(lamp.left, middle), kLampQuiet) << dark.name;
    }
    Fresh();
}

// Under the light default palette no segment and no lamp has a frame: each is one colour
// edge to edge, lit or unlit, dim or bright.
TEST_F(RecorderPaintTest, NoFrameOnTheLightDefaultWindow) {
    const auto wholly = [this](const QImage& img, const CRect& r) {
        const QRgb colour = img.pixel(r.left, r.top);
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                if (img.pixel(x, y) != colour) return false;
            }
        }
        return true;
    };
    RecordStereo();
    for (bool loud : {true, false}) {
        Feed(StereoFrames16(4000, loud ? 9000 : 0, loud ? 3000 : 0, 30000, 12000));
        Tick();
        const QImage img = Grab();
        for (UINT id : {IDC_METER_L, IDC_METER_R}) {
            for (int i = 0; i < 20; ++i) {
                EXPECT_TRUE(wholly(img, meter::SegmentRect(Frame(id), i))) << id << " " << i;
            }
        }
        EXPECT_EQ(Lamp(img), loud ? kLampSound : kLampQuiet);
        EXPECT_TRUE(wholly(img, meter::LampRect(Frame(IDC_LAMP)))) << loud;
    }
    Click(IDC_STOP);
}

TEST_F(RecorderPaintTest, SegmentsOfANinetyPixelFrame) {
    CWnd* frameWnd = dlg_->GetDlgItem(IDC_METER_L);
    const CRect before = Frame(IDC_METER_L);
    frameWnd->MoveWindow(before.left, before.top, 90, 20);
    RecordStereo();
    Feed(StereoFrames16(4000, 0, 0, 32767, 0));  // bar and hold at 19: all 20 lit
    Tick();
    const QImage img = Grab();
    const CRect frame = Frame(IDC_METER_L);
    ASSERT_EQ(frame.Width(), 90);

    std::string row;
    for (int x = frame.left; x < frame.right; ++x) {
        const QRgb px = img.pixel(x, frame.top + 10);
        bool segment = false;
        for (const Zone& z : kZones) segment |= px == z.lit;
        row += segment ? '#' : '.';
    }
    // Segment i starts 3 + i * 90 / 21 pixels in and is 3 pixels wide.
    std::string expected(90, '.');
    for (int i = 0; i < 20; ++i) expected.replace(3 + i * 90 / 21, 3, "###");
    EXPECT_EQ(row, expected);
    EXPECT_EQ(expected.rfind("###"), 84u);
    Click(IDC_STOP);
}

// One row or column of an image, as runs of pixels of one kind.
struct PixelRun {
    int start, length;
    QRgb colour;
};

// The runs of meter colours along a line of pixels; any other colour between them (the
// window's background) separates them. `blends` counts the pixels that are neither a meter
// colour nor the background: a fill that missed the device pixels smears into such.
std::vector<PixelRun> SegmentRuns(const std::vector<QRgb>& line, QRgb background, int* blends) {
    const auto isMeter = [](QRgb c) {
        for (const Zone& z : kZones)
            if (c == z.lit || c == z.unlit) return true;
        return false;
    };
    std::vector<PixelRun> runs;
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        const QRgb c = line[i];
        if (!isMeter(c)) {
            if (c != background) ++*blends;
            continue;
        }
        if (!runs.empty() && runs.back().start + runs.back().length == i &&
            runs.back().colour == c) {
            ++runs.back().length;
        } else {
            runs.push_back({i, 1, c});
        }
    }
    return runs;
}

std::string Lengths(const std::vector<int>& v) {
    std::string out;
    for (int n : v) out += std::to_string(n) + " ";
    return out;
}

// The probe that EvenSegmentsAtEveryScale runs in a process of its own at each scale (Qt
// takes QT_SCALE_FACTOR as it starts): along the middle row of each meter, in the device
// pixels of a grab, 20 segments whose widths, and the gaps between them, vary by one device
// pixel at most; each of one colour edge to edge, with nothing blended at its edges; all
// of one height; the lamp one sharp rectangle. Partial repaints leave what a full repaint
// paints, at that scale too, also when Qt repaints the window in the same pass.
TEST_F(RecorderPaintTest, ScaleProbe) {
    if (!std::getenv("TUVLAN_SCALE_PROBE")) GTEST_SKIP() << "run by EvenSegmentsAtEveryScale";
    QWidget* w = dlg_->GetWidget();
    w->show();
    RecordStereo();
    Feed(StereoFrames16(4000, 0, 0, 32767, 0));  // L all 20 lit, R all unlit
    Tick();
    const QImage img = Grab();
    const double ratio = w->devicePixelRatio();
    ASSERT_EQ(img.width(), qRound(w->width() * ratio));
    const QRgb background = w->palette().color(QPalette::Window).rgb();
    const auto device = [ratio](const CRect& r) {
        return QRect(QPoint(qRound(r.left * ratio), qRound(r.top * ratio)),
                     QPoint(qRound(r.right * ratio) - 1, qRound(r.bottom * ratio) - 1));
    };
    for (UINT id : {IDC_METER_L, IDC_METER_R}) {
        // Inside the frame's border, which is Qt's to draw.
        const QRect frame = device(Frame(id)).adjusted(3, 3, -3, -3);
        const int middle = frame.center().y();
        std::vector<QRgb> row;
        for (int x = frame.left(); x <= frame.right(); ++x) row.push_back(img.pixel(x, middle));
        int blends = 0;
        const std::vector<PixelRun> runs = SegmentRuns(row, background, &blends);
        ASSERT_EQ(runs.size(), 20u) << id;
        EXPECT_EQ(blends, 0) << id << ": pixels neither a segment's nor the background";
        std::vector<int> widths, gaps, heights;
        for (int i = 0; i < 20; ++i) {
            const PixelRun& r = runs[static_cast<std::size_t>(i)];
            EXPECT_EQ(r.colour, id == IDC_METER_L ? ZoneOf(i).lit : ZoneOf(i).unlit) << i;
            widths.push_back(r.length);
            if (i > 0) gaps.push_back(r.start - (runs[i - 1].start + runs[i - 1].length));
            std::vector<QRgb> column;
            const int x = frame.left() + r.start + r.length / 2;
            for (int y = frame.top(); y <= frame.bottom(); ++y) column.push_back(img.pixel(x, y));
            int columnBlends = 0;
            const std::vector<PixelRun> vertical = SegmentRuns(column, background, &columnBlends);
            EXPECT_EQ(vertical.size(), 1u) << id << " segment " << i;
            EXPECT_EQ(columnBlends, 0) << id << " segment " << i;
            if (!vertical.empty()) heights.push_back(vertical[0].length);
        }
        const auto spread = [](const std::vector<int>& v) {
            return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
        };
        EXPECT_LE(spread(widths), 1) << id << " widths " << Lengths(widths);
        EXPECT_LE(spread(gaps), 1) << id << " gaps " << Lengths(gaps);
        EXPECT_EQ(spread(heights), 0) << id << " heights " << Lengths(heights);
    }
    // The lamp (quiet: bright): every pixel of its bounding box its colour, inset alike on
    // all sides.
    const QRect lampFrame = device(Frame(IDC_LAMP));
    QRect lamp;
    for (int y = lampFrame.top(); y <= lampFrame.bottom(); ++y) {
        for (int x = lampFrame.left(); x <= lampFrame.right(); ++x) {
            if (img.pixel(x, y) == kLampQuiet) lamp |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(lamp.isEmpty());
    for (int y = lamp.top(); y <= lamp.bottom(); ++y) {
        for (int x = lamp.left(); x <= lamp.right(); ++x)
            ASSERT_EQ(img.pixel(x, y), kLampQuiet) << x << "," << y;
    }
    const int inset = qRound(3 * ratio);
    EXPECT_NEAR(lamp.left() - lampFrame.left(), inset, 1);
    EXPECT_NEAR(lampFrame.right() - lamp.right(), inset, 1);
    EXPECT_NEAR(lamp.top() - lampFrame.top(), inset, 1);
    EXPECT_NEAR(lampFrame.bottom() - lamp.bottom(), inset, 1);

    // Repaints of a few segments and the lamp at a time.
    for (const int peak : {9000, 20000, 3000, 0}) {
        FeedBuffer16(2, peak / 3, peak / 4, peak);
        Tick();
        // The window's backing store, in device pixels: what the partial repaints left (the
        // offscreen screen's own grab comes in window pixels).
        QApplication::processEvents();
        const auto* store = dynamic_cast<const QImage*>(w->backingStore()->paintDevice());
        ASSERT_NE(store, nullptr);
        const QImage shown = store->convertToFormat(QImage::Format_RGB32), full = Grab();
        ASSERT_EQ(shown.size(), full.size());
        for (UINT id : {IDC_METER_L, IDC_METER_R, IDC_LAMP}) {
            const QRect r = device(Frame(id));
            EXPECT_EQ(FirstDifference(shown.copy(r), full.copy(r)), "")
                << "peak " << peak << ", frame " << id;
        }
    }

    // Ticks delivered as their timer delivers them, repainting without erasing: alone, and
    // with a palette change (as a theme change brings) that Qt repaints in the same pass,
    // the tick coming ahead of Qt's own repaint. The pixels around the segments the tick
    // repaints must take the new background too.
    for (const bool paletteChange : {false, true}) {
        FeedBuffer16(2, paletteChange ? 3000 : 6000, 2250, paletteChange ? 9000 : 20000);
        QPalette palette = QApplication::palette();
        if (paletteChange) palette.setColor(QPalette::Window, QColor(200, 220, 240));
        const AppPalette use(palette);
        dlg_->PostMessage(WM_TIMER, 1, 0);
        QApplication::processEvents();
        const auto* store = dynamic_cast<const QImage*>(w->backingStore()->paintDevice());
        ASSERT_NE(store, nullptr);
        const QImage shown = store->convertToFormat(QImage::Format_RGB32), full = Grab();
        for (UINT id : {IDC_METER_L, IDC_METER_R, IDC_LAMP}) {
            const QRect r = device(Frame(id));
            EXPECT_EQ(FirstDifference(shown.copy(r), full.copy(r)), "")
                << (paletteChange ? "a palette change and a tick" : "a tick") << ", frame " << id;
        }
    }
    Click(IDC_STOP);
}

// The device pixels of the meters at the desktop scales a user meets, whole and fractional.
TEST(RecorderScaleTest, EvenSegmentsAtEveryScale) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    for (const char* scale : {"1", "1.25", "1.5", "1.75", "2"}) {
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=") +
                                    scale + " TUVLAN_SCALE_PROBE=1 '" + self +
                                    "' --gtest_filter=RecorderPaintTest.ScaleProbe 2>&1";
        FILE* probe = popen(command.c_str(), "r");
        ASSERT_NE(probe, nullptr);
        std::string output;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, probe)) output += buf;
        const int status = pclose(probe);
        EXPECT_EQ(status, 0) << "at scale " << scale << ":\n" << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << scale << output;
    }
}

// Every step of a recording, in both displays and through STOP, leaves in the three frames
// on screen exactly what a full repaint of the same values paints, though only changed
// parts are repainted. (Outside them a tick paints nothing: see the next test.)
TEST_F(RecorderPaintTest, PartialRepaintsShowWhatAFullRepaintShows) {
    dlg_->GetWidget()->show();  // shown, so that it has a backing store to repaint
    RecordStereo();
    bool showingNoise = false;
    struct Step {
        int meanL, meanR, peak;  // the buffer fed before the tick; mean -1: none
        bool showNoise;
        const char* what;
    };
    const Step steps[] = {
        {-1, -1, 0, false, "no buffer yet"},
        {9000, 3000, 30000, false, "loud: bars, holds and the lamp at once"},
        {9000, 3000, 20000, false, "steady: the bar at v - 1"},
        {200, 100, 500, false, "quiet: bars fall under their holds"},
        {200, 100, 500, false, "quiet again"},
        {200, 100, 500, false, "quiet, the holds renewed low"},
        {3000, 9000, 12000, true, "noise display: levels, no markers"},
        {100, 50, 0, true, "noise display, quiet"},
        {4000, 4000, 32767, false, "back to the bars"},
    };
    for (const Step& step : steps) {
        if (step.meanL >= 0) FeedBuffer16(2, step.meanL, step.meanR, step.peak);
        if (step.showNoise != showingNoise) {
            Check(IDC_SHOWNOISE, step.showNoise);
            Click(IDC_SHOWNOISE);
            showingNoise = step.showNoise;
        }
        Tick();
        EXPECT_EQ(FirstDifference(Frames(Shown()), Frames(Grab())), "") << step.what;
    }
    Click(IDC_STOP);
    const QImage stopped = Shown();
    EXPECT_EQ(FirstDifference(Frames(stopped), Frames(Grab())), "") << "after STOP";
    EXPECT_EQ(Segments(stopped, IDC_METER_L), "00000000000000000000");
    EXPECT_EQ(Lamp(stopped), kLampQuiet);
}

// A tick repaints the segments (and the lamp) whose colour it changes and nothing else:
// nothing at all while silence and idle leave the meters as they are. The window paints
// them alone: neither the frames nor the Level group box beneath are drawn again.
TEST_F(RecorderPaintTest, ATickRepaintsOnlyWhatItChanges) {
    UseFormat({0, 1, 1});
    SetName(dir_.File("Take.wav"));
    dlg_->GetWidget()->show();  // shown, so that it has a backing store to repaint
    QApplication::processEvents();
    PaintSpy spy(dlg_->GetWidget());
    // The area each segment and the lamp would take in a repaint.
    std::vector<QRect> parts;
    for (UINT id : {IDC_METER_L, IDC_METER_R}) {
        for (int i = 0; i < 20; ++i) parts.push_back(ToQRect(meter::SegmentRect(Frame(id), i)));
    }
    parts.push_back(ToQRect(meter::LampRect(Frame(IDC_LAMP))));
    const auto colours = [&parts](const QImage& img) {
        std::vector<QRgb> c;
        for (const QRect& r : parts) c.push_back(img.pixel(r.center()));
        return c;
    };

    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    struct Step {
        int meanL, meanR, peak;  // the buffer fed before the tick; mean -1: none
        const char* what;
    };
    const Step steps[] = {
        {-1, -1, 0, "no buffer yet: all off as before"},
        {0, 0, 0, "digital silence"},
        {9000, 9000, 30000, "loud"},
        {9000, 9000, 30000, "steady"},
        {0, 0, 0, "silence: the bars fall"},
        {0, 0, 0, "silence"},
        {0, 0, 0, "silence"},
        {0, 0, 0, "silence"},
        {0, 0, 0, "silence: the holds renewed at 0"},
    };
    Settle(spy);  // the buttons RECORD enabled and disabled repaint over a few passes
    std::vector<QRgb> before = colours(Shown());
    for (const Step& step : steps) {
        if (step.meanL >= 0) FeedBuffer16(2, step.meanL, step.meanR, step.peak);
        spy.painted = QRegion();
        spy.widgets.clear();
        Tick();
        const std::vector<QRgb> after = colours(Shown());
        const QRegion painted = spy.painted;
        QRegion changed;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (after[i] != before[i]) changed += parts[i];
        }
        EXPECT_EQ(Describe(painted), Describe(changed)) << step.what;
        for (QWidget* w : spy.widgets) {
            EXPECT_EQ(w, dlg_->GetWidget()) << step.what << ": " << w->metaObject()->className();
        }
        before = after;
    }
    // The meters have emptied: from here quiet ticks paint nothing, and STOP (which
    // repaints its buttons) nothing of the meters.
    for (int i = 0; i < 25; ++i) Tick();
    Shown();
    spy.painted = QRegion();
    Tick(3);
    Shown();
    EXPECT_EQ(Describe(spy.painted), "nothing") << "quiet ticks";
    Click(IDC_STOP);
    Settle(spy);
    QRegion frames;
    for (UINT id : {IDC_METER_L, IDC_METER_R, IDC_LAMP}) frames += ToQRect(Frame(id));
    EXPECT_EQ(Describe(spy.painted & frames), "nothing") << "STOP with the meters already empty";
}

// Minimised, the window paints the program's icon centred in its client area and nothing
// else: neither meters nor lamp. Dragging it shows the same icon.
TEST_F(RecorderPaintTest, MinimisedWindowShowsOnlyItsIcon) {
    RecordStereo();
    Feed(StereoFrames16(4000, 9000, 3000, 30000, 12000));  // lit meters, the dim lamp
    Tick();
    const HICON icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(dlg_->SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(icon));

    QWidget* w = dlg_->GetWidget();
    w->showMinimized();
    ASSERT_TRUE(dlg_->IsIconic());
    // The window's own painting alone: no background of Qt's, no controls drawn over it.
    QPixmap own(w->size());
    own.fill(Qt::black);
    w->render(&own, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage img = own.toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = w->palette().color(QPalette::Window).rgb();

    // Everywhere the background, but for the icon as it looks over it, 32 x 32 pixels.
    QImage expected(img.size(), QImage::Format_RGB32);
    expected.fill(background);
    CRect client;
    dlg_->GetClientRect(&client);
    ASSERT_EQ(QSize(client.Width(), client.Height()), img.size());
    const int left = (client.Width() - 32 + 1) / 2, top = (client.Height() - 32 + 1) / 2;
    {
        QPainter p(&expected);
        p.drawPixmap(left, top, IconTable::Instance().Find(icon)->pixmap(QSize(32, 32)));
    }
    ASSERT_NE(expected.pixel(left + 16, top + 16), background) << "an icon that shows";
    EXPECT_EQ(FirstDifference(img, expected), "");

    w->showNormal();
    EXPECT_EQ(Segments(Grab(), IDC_METER_L), "11111111111111111110");  // painted again
    Click(IDC_STOP);
}

}  // namespace
