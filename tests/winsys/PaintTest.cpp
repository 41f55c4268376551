// SPDX-License-Identifier: GPL-3.0-or-later
// Painting: an invalidated rectangle is repainted through OnPaint with the brush's colour,
// frames let the dialog's painting show through, and the minimised dialog draws its icon.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/winsys/Dialog.h"
#include "platform/winsys/IconTable.h"
#include "platform/winsys/ModalHook.h"
#include "platform/winsys/WinApp.h"
#include "platform/winsys/qt/MessageEvent.h"
#include "tests/winsys/TestApp.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

QColor Q(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A window that fills its whole client area with one colour.
class CFillWnd : public CWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    COLORREF color = kRed;
    int paints = 0;
    CRect lastPaint;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        ++paints;
        lastPaint = dc.m_rcPaint;
        CRect client;
        GetClientRect(&client);
        CBrush brush(color);
        dc.FillRect(&client, &brush);
        brush.DeleteObject();
    }
};

const MessageMap& CFillWnd::Messages() {
    static const MessageMap map(&CWnd::Messages, {OnWmPaint(&CFillWnd::OnPaint)});
    return map;
}

// What the offscreen screen shows of a window: what was really painted, not a fresh render.
QImage OnScreen(QWidget* w) {
    return w->screen()->grabWindow(w->winId()).toImage();
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(
            wnd.Create(nullptr, "paint", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
        ASSERT_TRUE(RunUntil([&] { return wnd.paints > 0; }));
    }
    CFillWnd wnd;
};

TEST_F(PaintTest, InvalidatedRectangleIsRepaintedAndNothingElse) {
    ASSERT_EQ(OnScreen(wnd.GetWidget()).pixelColor(100, 80), Q(kRed));
    const int before = wnd.paints;
    wnd.color = kBlue;
    const CRect rect(10, 10, 50, 40);
    wnd.InvalidateRect(&rect, FALSE);
    ASSERT_TRUE(RunUntil([&] { return wnd.paints > before; }));
    EXPECT_EQ(wnd.lastPaint, rect);
    const QImage shown = OnScreen(wnd.GetWidget());
    EXPECT_EQ(shown.pixelColor(10, 10), Q(kBlue));
    EXPECT_EQ(shown.pixelColor(49, 39), Q(kBlue));
    EXPECT_EQ(shown.pixelColor(50, 40), Q(kRed));  // right and bottom are exclusive
    EXPECT_EQ(shown.pixelColor(100, 80), Q(kRed));
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnce) {
    const int before = wnd.paints;
    wnd.InvalidateRect(nullptr, FALSE);
    wnd.UpdateWindow();
    EXPECT_EQ(wnd.paints, before + 1);
    wnd.UpdateWindow();  // nothing invalid: nothing painted
    EXPECT_EQ(wnd.paints, before + 1);
}

// A window that invalidates two rectangles when a message comes, and may open a message
// box after the first.
constexpr UINT WM_APP_REPAINT = WM_USER + 3;

class CAskingWnd : public CFillWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }
    bool boxBetween = false;
    bool updateBetween = false;
    std::vector<CRect> painted;
    std::vector<CRect> paintedByUpdate;

protected:
    void OnPaint() {
        CFillWnd::OnPaint();
        painted.push_back(lastPaint);
    }
    LRESULT OnRepaint(WPARAM, LPARAM) {
        const CRect first(10, 10, 20, 20), second(30, 10, 40, 20);
        InvalidateRect(&first, FALSE);
        if (boxBetween) MessageBox("busy");
        if (updateBetween) {
            UpdateWindow();
            paintedByUpdate = painted;
        }
        InvalidateRect(&second, FALSE);
        return 0;
    }
};

const MessageMap& CAskingWnd::Messages() {
    static const MessageMap map(
        &CWnd::Messages,
        {OnWmPaint(&CAskingWnd::OnPaint), OnMessage(WM_APP_REPAINT, &CAskingWnd::OnRepaint)});
    return map;
}

// What a message's handler invalidates is painted as the handler returns, in one paint,
// with no further turn of the event loop; UpdateWindow in the handler still paints at once,
// and a message box the handler opens in between still shows what was invalidated before
// it, while it is up.
TEST(DeliveredRepaintTest, PaintedAsTheHandlerReturns) {
    TestApp();
    CAskingWnd wnd;
    ASSERT_TRUE(
        wnd.Create(nullptr, "asking", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    ASSERT_TRUE(RunUntil([&] { return wnd.paints > 0; }));
    wnd.painted.clear();
    PostMessage(wnd.GetSafeHwnd(), WM_APP_REPAINT, 0, 0);
    QCoreApplication::sendPostedEvents(nullptr, MessageEvent::Type());  // the message alone
    EXPECT_EQ(wnd.painted, std::vector<CRect>({CRect(10, 10, 40, 20)}));

    wnd.painted.clear();
    wnd.updateBetween = true;
    PostMessage(wnd.GetSafeHwnd(), WM_APP_REPAINT, 0, 0);
    QCoreApplication::sendPostedEvents(nullptr, MessageEvent::Type());
    EXPECT_EQ(wnd.paintedByUpdate, std::vector<CRect>({CRect(10, 10, 20, 20)}));
    EXPECT_EQ(wnd.painted, std::vector<CRect>({CRect(10, 10, 20, 20), CRect(30, 10, 40, 20)}));

    wnd.updateBetween = false;
    wnd.painted.clear();
    wnd.boxBetween = true;
    std::vector<CRect> paintedInBox;
    ModalHook::Set([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // Left to the box's own loop, watched from it; closed once painted, or after 2 s.
        auto* watch = new QTimer(box);
        QObject::connect(watch, &QTimer::timeout, box, [&, box, waited = 0]() mutable {
            if (wnd.painted.empty() && ++waited < 400) return;
            paintedInBox = wnd.painted;
            box->accept();
        });
        watch->start(5);
    });
    PostMessage(wnd.GetSafeHwnd(), WM_APP_REPAINT, 0, 0);
    QCoreApplication::sendPostedEvents(nullptr, MessageEvent::Type());
    ModalHook::Set({});
    EXPECT_EQ(paintedInBox, std::vector<CRect>({CRect(10, 10, 20, 20)}));
    EXPECT_EQ(wnd.painted.back(), CRect(30, 10, 40, 20));
}

// A window whose paint handler paints nothing once told so, and a message whose handler
// invalidates one rectangle, erasing or not.
constexpr UINT WM_APP_INVALIDATE = WM_USER + 4;

class CLazyWnd : public CFillWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }
    bool fill = true;
    static constexpr CRect kRect{10, 10, 30, 20};

protected:
    void OnPaint() {
        if (fill) {
            CFillWnd::OnPaint();
            return;
        }
        CPaintDC dc(this);
        ++paints;
    }
    LRESULT OnInvalidate(WPARAM erase, LPARAM) {
        InvalidateRect(&kRect, static_cast<BOOL>(erase));
        return 0;
    }
};

const MessageMap& CLazyWnd::Messages() {
    static const MessageMap map(
        &CWnd::Messages,
        {OnWmPaint(&CLazyWnd::OnPaint), OnMessage(WM_APP_INVALIDATE, &CLazyWnd::OnInvalidate)});
    return map;
}

// What a handler invalidates without erasing keeps its pixels where the paint handler paints
// nothing; with erasing it starts from the window's background, and so does anything Qt
// repaints at its own time, whatever was asked.
TEST(ErasingTest, OnlyTheLayersOwnRepaintsGoUnerased) {
    TestApp();
    CLazyWnd wnd;
    ASSERT_TRUE(
        wnd.Create(nullptr, "lazy", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 50), nullptr, 0));
    ASSERT_TRUE(RunUntil([&] { return wnd.paints > 0; }));
    QWidget* w = wnd.GetWidget();
    const QColor background = w->palette().color(QPalette::Window);
    ASSERT_NE(background, Q(kRed));
    ASSERT_EQ(OnScreen(w).pixelColor(15, 15), Q(kRed));
    wnd.fill = false;
    const auto deliver = [&](BOOL erase) {
        const int before = wnd.paints;
        PostMessage(wnd.GetSafeHwnd(), WM_APP_INVALIDATE, erase, 0);
        QCoreApplication::sendPostedEvents(nullptr, MessageEvent::Type());
        EXPECT_EQ(wnd.paints, before + 1);
        return OnScreen(w).pixelColor(15, 15);
    };
    EXPECT_EQ(deliver(FALSE), Q(kRed));
    EXPECT_EQ(deliver(TRUE), background);
    wnd.fill = true;
    EXPECT_EQ(deliver(FALSE), Q(kRed));
    wnd.fill = false;
    const int before = wnd.paints;
    wnd.InvalidateRect(&CLazyWnd::kRect, FALSE);  // outside a delivery: Qt repaints it
    ASSERT_TRUE(RunUntil([&] { return wnd.paints > before; }));
    EXPECT_EQ(OnScreen(w).pixelColor(15, 15), background);
    EXPECT_EQ(OnScreen(w).pixelColor(50, 40), Q(kRed));  // the rest as it was
}

// A paint that asks for one corner sees only rectangles reaching into that corner.
class CVisibleWnd : public CFillWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }
    std::vector<bool> visible;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        const CRect rects[] = {
            {0, 0, 10, 10}, {9, 9, 20, 20}, {10, 10, 20, 20}, {150, 0, 160, 10}, {5, 5, 5, 8}};
        visible.clear();
        for (const CRect& r : rects) visible.push_back(dc.RectVisible(&r) != FALSE);
    }
};

const MessageMap& CVisibleWnd::Messages() {
    static const MessageMap map(&CWnd::Messages, {OnWmPaint(&CVisibleWnd::OnPaint)});
    return map;
}

TEST(PaintContextTest, RectVisibleTestsAgainstTheRegionBeingPainted) {
    TestApp();
    CVisibleWnd wnd;
    ASSERT_TRUE(
        wnd.Create(nullptr, "visible", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    ASSERT_TRUE(RunUntil([&] { return !wnd.visible.empty(); }));
    EXPECT_EQ(wnd.visible, std::vector<bool>({true, true, true, true, false}));  // all asked for
    const CRect corner(0, 0, 10, 10);
    const CRect far(150, 0, 160, 10);
    wnd.visible.clear();
    wnd.InvalidateRect(&corner, FALSE);
    wnd.InvalidateRect(&far, FALSE);
    ASSERT_TRUE(RunUntil([&] { return !wnd.visible.empty(); }));
    // The region's two rectangles, not their bounding box; right and bottom exclusive.
    EXPECT_EQ(wnd.visible, std::vector<bool>({true, true, false, true, false}));
}

TEST_F(PaintTest, PaintContextOutsidePaintingDrawsNothing) {
    CPaintDC dc(&wnd);
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    CBrush brush(kBlue);
    const CRect r(0, 0, 10, 10);
    dc.FillRect(&r, &brush);  // harmless
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));
    EXPECT_FALSE(dc.RectVisible(&r));
}

// A window that paints in device pixels: a rectangle whose edges fall between window pixels
// at 1.5 device pixels a window pixel, and what RectVisible says of two rectangles.
class CDeviceWnd : public CFillWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }
    static constexpr CRect kDevice{7, 4, 17, 11};  // [device px]
    double ratio = 0;
    std::vector<bool> visible;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        ratio = dc.GetDevicePixelRatio();
        dc.SetDevicePixels(TRUE);
        CBrush brush(kBlue);
        dc.FillRect(&kDevice, &brush);
        brush.DeleteObject();
        // Device pixels 30-31 lie in window pixel 20, device pixel 29 in window pixel 19.
        const CRect inside(30, 0, 32, 2), outside(28, 0, 30, 2);
        visible = {dc.RectVisible(&inside) != FALSE, dc.RectVisible(&outside) != FALSE};
    }
};

const MessageMap& CDeviceWnd::Messages() {
    static const MessageMap map(&CWnd::Messages, {OnWmPaint(&CDeviceWnd::OnPaint)});
    return map;
}

// A rectangle given in device pixels fills exactly those pixels, at a whole ratio and at a
// fractional one, and a test for visibility asks for the window pixels it touches.
TEST(DevicePixelTest, FillsExactlyTheDevicePixelsGiven) {
    TestApp();
    CDeviceWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "device", WS_POPUP, CRect(0, 0, 40, 20), nullptr, 0));
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(qRound(40 * ratio), qRound(20 * ratio), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        wnd.GetWidget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        EXPECT_EQ(wnd.ratio, ratio);
        const CRect d = CDeviceWnd::kDevice;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool in = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
                ASSERT_EQ(image.pixelColor(x, y) == Q(kBlue), in) << x << "," << y;
            }
        }
        // Painted whole, both are visible; a repaint of window pixel 20 alone sees one.
        EXPECT_EQ(wnd.visible, std::vector<bool>({true, true}));
    }
    QImage image(60, 30, QImage::Format_RGB32);
    image.setDevicePixelRatio(1.5);
    wnd.GetWidget()->render(&image, QPoint(), QRegion(QRect(20, 0, 1, 2)), QWidget::RenderFlags());
    EXPECT_EQ(wnd.visible, std::vector<bool>({true, false}));
}

// A dialog that paints inside its frames, as meters do, and draws its icon when minimised.
class CMeterDlg : public CDialog {
public:
    CMeterDlg() : CDialog(IDD_TEST) {}
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    HICON m_hIcon = IconTable::Instance().Load(IDI_TEST);
    CRect FrameRect(UINT id) {
        CRect r;
        GetDlgItem(id)->GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    }

protected:
    void OnPaint() {
        CPaintDC dc(this);
        if (IsIconic()) {
            SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
            CRect client;
            GetClientRect(&client);
            dc.DrawIcon((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                        (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
            return;
        }
        for (UINT id : {IDC_T_FRAME, IDC_T_FRAME2}) {
            CRect r = FrameRect(id);
            r.left += 3;
            r.top += 3;
            r.right -= 3;
            r.bottom -= 3;
            CBrush brush(RGB(0, 255, 0));
            dc.FillRect(&r, &brush);
        }
    }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }
};

const MessageMap& CMeterDlg::Messages() {
    static const MessageMap map(&CDialog::Messages,
                                {
                                    OnWmPaint(&CMeterDlg::OnPaint),
                                    OnWmQueryDragIcon(&CMeterDlg::OnQueryDragIcon),
                                });
    return map;
}

class MeterPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dlg.Create(IDD_TEST));
    }
    CMeterDlg dlg;
};

TEST_F(MeterPaintTest, FramesShowTheDialogsPaintingInside) {
    ASSERT_NE(dlg.m_hIcon, nullptr);
    const QImage image = dlg.GetWidget()->grab().toImage();
    for (UINT id : {IDC_T_FRAME, IDC_T_FRAME2}) {
        const CRect r = dlg.FrameRect(id);
        SCOPED_TRACE(id);
        EXPECT_EQ(image.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2),
                  QColor(0, 255, 0));
        EXPECT_NE(image.pixelColor(r.left, r.top), QColor(0, 255, 0));  // the frame's own border
    }
}

TEST_F(MeterPaintTest, MinimisedDialogDrawsItsIconCentred) {
    dlg.GetWidget()->showMinimized();
    ASSERT_TRUE(dlg.IsIconic());
    const QImage image = dlg.GetWidget()->grab().toImage();
    CRect client;
    dlg.GetClientRect(&client);
    const int left = (client.Width() - 32 + 1) / 2, top = (client.Height() - 32 + 1) / 2;
    EXPECT_EQ(image.pixelColor(left + kIconDot[0], top + kIconDot[1]), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(left + kIconDot[2] - 1, top + kIconDot[3] - 1), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(left + kIconDot[0] - 1, top + kIconDot[1]), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(left, top), QColor(0, 0, 255));  // the icon's own corner
    // Erased to the background everywhere else: the meters are not painted.
    const CRect meter = dlg.FrameRect(IDC_T_FRAME);
    EXPECT_EQ(image.pixelColor((meter.left + meter.right) / 2, (meter.top + meter.bottom) / 2),
              dlg.GetWidget()->palette().color(QPalette::Window));
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));
}

TEST_F(MeterPaintTest, IconsLoadOnceAndBecomeTheWindowsIcon) {
    CWinApp app("icon-test");
    const HICON icon = app.LoadIcon(IDI_TEST);
    EXPECT_EQ(icon, dlg.m_hIcon);  // the same handle every time
    EXPECT_EQ(app.LoadIcon(4711), nullptr);
    EXPECT_EQ(dlg.SetIcon(icon, TRUE), nullptr);
    EXPECT_EQ(dlg.SetIcon(icon, FALSE), nullptr);
    EXPECT_EQ(dlg.SetIcon(icon, TRUE), icon);  // each size keeps what it was given
    const QIcon shown = dlg.GetWidget()->windowIcon();
    EXPECT_EQ(shown.availableSizes(), QList<QSize>({QSize(32, 32), QSize(16, 16)}));
}

// The edit box's blinking cursor: blink after blink the box shows two images in turn, and
// what it shows after several blinks, kept or repainted, is what a fresh paint of the box in
// the same state shows; so too after typing, moving the cursor, a new text and losing the
// focus.
TEST_F(MeterPaintTest, BlinkingCursorShowsWhatAFreshPaintShows) {
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_T_EDIT)->GetWidget());
    ASSERT_NE(edit, nullptr);
    QStyleHints* hints = QGuiApplication::styleHints();
    const int flashTime = hints->cursorFlashTime();
    hints->setCursorFlashTime(60);  // a blink every 30 ms
    QWidget* window = dlg.GetWidget();
    window->show();
    window->activateWindow();
    edit->setText("Side B 07.wav");
    edit->setFocus();
    ASSERT_TRUE(RunUntil([&] { return edit->hasFocus(); }));

    // What the screen shows once every repaint asked for is done.
    const auto onScreen = [&] {
        QCoreApplication::sendPostedEvents();
        const QRect r(edit->mapTo(window, QPoint()), edit->size());
        return OnScreen(window).copy(r).convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return edit->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_X ? "x" : "");
        QCoreApplication::sendEvent(edit, &press);
    };
    const std::function<void()> steps[] = {[] {},
                                           [&] { key(Qt::Key_Left); },
                                           [&] { key(Qt::Key_X); },
                                           [&] { key(Qt::Key_Home); },
                                           [&] { edit->setText("Track.wav"); },
                                           [&] { edit->setCursorPosition(3); }};
    for (size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        steps[step]();
        std::vector<QImage> shown{onScreen()};
        for (int blink = 0; blink < 6; ++blink) {
            ASSERT_TRUE(PumpUntil([&] { return onScreen() != shown.back(); }, 2000))
                << "blink " << blink;
            shown.push_back(onScreen());
        }
        for (size_t i = 2; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 2]) << i;
        EXPECT_EQ(onScreen(), fresh());
    }
    edit->clearFocus();
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(onScreen(), fresh());
    hints->setCursorFlashTime(flashTime);
}

}  // namespace
