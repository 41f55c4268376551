// The meters and the lamp as painted, read back from a grab of the dialog.
#include <QImage>
#include <QWidget>

#include "console/MeterGeometry.h"
#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"

namespace {

CWinApp g_app;

QRgb Qt(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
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
            if (px == Qt(meter::SegmentColour(i, 20, 0))) {
                lit += '1';
            } else if (px == Qt(meter::SegmentColour(i, 0, 0))) {
                lit += '0';
            } else {
                lit += '?';
            }
        }
        return lit;
    }

    QRgb Lamp(const QImage& img) {
        const CRect r = Frame(IDC_LAMP);
        return img.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(RecorderPaintTest, BarsAndHoldMarkers) {
    struct Case {
        int count, hold;
        const char* lit;
    };
    const Case cases[] = {
        {12, 0, "11111111111100000000"},
        {3, 15, "11100000000000010000"},
        {5, 5, "11111100000000000000"},
    };
    for (const Case& c : cases) {
        dlg_->m_nBarL = c.count;
        dlg_->m_nHoldL = c.hold;
        dlg_->m_nBarR = 20;
        dlg_->m_nHoldR = 0;
        const QImage img = Grab();
        EXPECT_EQ(Segments(img, IDC_METER_L), c.lit) << c.count << "/" << c.hold;
        EXPECT_EQ(Segments(img, IDC_METER_R), "11111111111111111111");
    }
}

TEST_F(RecorderPaintTest, NoiseDisplayShowsNoMarker) {
    Check(IDC_SHOWNOISE, true);
    Click(IDC_SHOWNOISE);  // the click's exchange takes the box into m_bShowNoise
    ASSERT_EQ(dlg_->m_bShowNoise, 1);
    dlg_->m_nNoiseL = 35;
    dlg_->m_nNoiseR = 4;
    dlg_->m_nBarL = 0;
    dlg_->m_nHoldL = 15;  // not shown in this mode
    const QImage img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "11111111111111111111");
    EXPECT_EQ(Segments(img, IDC_METER_R), "11110000000000000000");
    EXPECT_EQ(Lamp(img), Qt(meter::kLampSound));  // 35 + 4: sound
}

TEST_F(RecorderPaintTest, IdleAfterStopShowsNothingLitAndTheBrightLamp) {
    UseFormat({0, 1, 1});
    SetName(dir_.File("Take.wav"));
    Record();
    ASSERT_TRUE(dlg_->IsRecording());
    FeedBuffer16(2, 9000, 9000, 30000);
    Tick();
    QImage img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "11111111111111111110");
    EXPECT_EQ(Lamp(img), Qt(meter::kLampSound));

    Click(IDC_STOP);
    img = Grab();
    EXPECT_EQ(Segments(img, IDC_METER_L), "00000000000000000000");
    EXPECT_EQ(Segments(img, IDC_METER_R), "00000000000000000000");
    EXPECT_EQ(Lamp(img), Qt(meter::kLampQuiet));
    // The lamp is inset 3 pixels into its frame.
    const CRect r = Frame(IDC_LAMP);
    EXPECT_EQ(img.pixel(r.left + 3, r.top + 3), Qt(meter::kLampQuiet));
    EXPECT_NE(img.pixel(r.left + 2, r.top + 3), Qt(meter::kLampQuiet));
}

TEST_F(RecorderPaintTest, SegmentsOfANinetyPixelFrame) {
    CWnd* frameWnd = dlg_->GetDlgItem(IDC_METER_L);
    const CRect before = Frame(IDC_METER_L);
    frameWnd->MoveWindow(before.left, before.top, 90, 20);
    dlg_->m_nBarL = 20;
    const QImage img = Grab();
    const CRect frame = Frame(IDC_METER_L);
    ASSERT_EQ(frame.Width(), 90);

    std::string row;
    for (int x = frame.left; x < frame.right; ++x) {
        const QRgb px = img.pixel(x, frame.top + 10);
        bool segment = false;
        for (int i = 0; i < 20; ++i) segment |= px == Qt(meter::SegmentColour(i, 20, 0));
        row += segment ? '#' : '.';
    }
    // Segment i starts 3 + i * 90 / 21 pixels in and is 3 pixels wide.
    std::string expected(90, '.');
    for (int i = 0; i < 20; ++i) expected.replace(3 + i * 90 / 21, 3, "###");
    EXPECT_EQ(row, expected);
    EXPECT_EQ(expected.rfind("###"), 84u);
}

}  // namespace
