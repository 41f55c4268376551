// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns of the meters and the lamp while the scripted input plays:
// the level each meter paints and the lamp's state, told once for each change of what is
// painted and never for a tick that paints nothing new.
#include <QAccessible>
#include <QAccessibleValueInterface>

#include "platform/winsys/WinApp.h"
#include "tests/console/RecorderFixture.h"
#include "tests/support/AccessibilityEvents.h"

namespace {

CWinApp g_app;

using Events = std::vector<QAccessible::Event>;

class RecorderAccessTest : public RecorderFixture {
protected:
    QAccessibleInterface* Iface(UINT id) const {
        return QAccessible::queryAccessibleInterface(
            dlg_->GetDlgItem(static_cast<int>(id))->GetWidget());
    }
    int Level(UINT id) const { return Iface(id)->valueInterface()->currentValue().toInt(); }
    QString LampName() const { return Iface(IDC_LAMP)->text(QAccessible::Name); }
    void StartStereo() {
        UseFormat({0, 1, 1});
        SetName(dir_.File("Take.wav"));
        Record();
        ASSERT_TRUE(dlg_->IsRecording());
    }
    Events About(const AccessibilityEvents& events, UINT id) const {
        return events.About(dlg_->GetDlgItem(static_cast<int>(id))->GetWidget());
    }
};

TEST_F(RecorderAccessTest, IdleMetersAreNamedLevelsAtZero) {
    for (UINT id : {IDC_METER_L, IDC_METER_R}) {
        QAccessibleInterface* meter = Iface(id);
        EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
        ASSERT_NE(meter->valueInterface(), nullptr);
        EXPECT_EQ(Level(id), 0);
        EXPECT_EQ(meter->valueInterface()->maximumValue().toInt(), 20);
    }
    EXPECT_EQ(Iface(IDC_METER_L)->text(QAccessible::Name), "L level");
    EXPECT_EQ(Iface(IDC_METER_R)->text(QAccessible::Name), "R level");
    EXPECT_EQ(Iface(IDC_LAMP)->role(), QAccessible::StaticText);
    EXPECT_EQ(LampName(), QString::fromUtf8("無音"));
}

// The noise display paints each channel's noise level as it is, so the levels told are
// those: sensitivity 10 × mean × 200 / 32768, 300 → 18 and 100 → 6, together sound.
TEST_F(RecorderAccessTest, NoiseLevelsAndTheLampAreToldAsTheyChange) {
    Check(IDC_SHOWNOISE, true);
    StartStereo();
    AccessibilityEvents events;

    FeedBuffer16(2, 300, 100);
    Tick();
    EXPECT_EQ(Level(IDC_METER_L), 18);
    EXPECT_EQ(Level(IDC_METER_R), 6);
    EXPECT_EQ(LampName(), QString::fromUtf8("音あり"));
    EXPECT_EQ(About(events, IDC_METER_L), Events{QAccessible::ValueChanged});
    EXPECT_EQ(About(events, IDC_METER_R), Events{QAccessible::ValueChanged});
    EXPECT_EQ(About(events, IDC_LAMP), Events{QAccessible::NameChanged});

    // The same input again paints nothing new, and nothing is told.
    events.Clear();
    Tick();
    EXPECT_EQ(About(events, IDC_METER_L), Events{});
    EXPECT_EQ(About(events, IDC_METER_R), Events{});
    EXPECT_EQ(About(events, IDC_LAMP), Events{});

    // The right channel falls silent: 18 alone is quiet.
    FeedBuffer16(2, 300, 0);
    Tick();
    EXPECT_EQ(Level(IDC_METER_L), 18);
    EXPECT_EQ(Level(IDC_METER_R), 0);
    EXPECT_EQ(LampName(), QString::fromUtf8("無音"));
    EXPECT_EQ(About(events, IDC_METER_L), Events{});
    EXPECT_EQ(About(events, IDC_METER_R), Events{QAccessible::ValueChanged});
    EXPECT_EQ(About(events, IDC_LAMP), Events{QAccessible::NameChanged});

    events.Clear();
    Click(IDC_STOP);
    EXPECT_EQ(Level(IDC_METER_L), 0);
    EXPECT_EQ(About(events, IDC_METER_L), Events{QAccessible::ValueChanged});
    EXPECT_EQ(About(events, IDC_METER_R), Events{});
}

// The peak display: the bar, counted up from the first segment; back to 0 at STOP.
TEST_F(RecorderAccessTest, PeakBarIsTheLevelTold) {
    StartStereo();
    Feed(StereoFrames16(4000, 100, 100, 16384, 3277));  // peaks of 10 and 2 segments
    Tick();
    EXPECT_GE(Level(IDC_METER_L), State().barL);
    EXPECT_LE(Level(IDC_METER_L), State().barL + 1);  // a hold just above looks like the bar
    EXPECT_EQ(State().barL, 10);
    EXPECT_EQ(State().barR, 2);
    EXPECT_LT(Level(IDC_METER_R), Level(IDC_METER_L));
    Click(IDC_STOP);
    EXPECT_EQ(Level(IDC_METER_L), 0);
    EXPECT_EQ(Level(IDC_METER_R), 0);
}

}  // namespace
