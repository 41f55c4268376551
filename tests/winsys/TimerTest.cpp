// SPDX-License-Identifier: GPL-3.0-or-later
// Timers tick into OnTimer until killed, and keep ticking inside nested modal loops, as do
// messages posted from another thread.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <thread>
#include <vector>

#include "platform/winsys/ModalHook.h"
#include "platform/winsys/Wnd.h"
#include "tests/winsys/TestApp.h"

namespace {

constexpr UINT WM_APP_PING = WM_USER + 7;

// Records timer ids in the order they arrive and counts pings. Both are touched without a lock,
// since the handlers run in the GUI thread's loop, nested or not.
class CTickWnd : public CWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    std::vector<UINT_PTR> ticks;
    int pings = 0;

protected:
    void OnTimer(UINT_PTR nIDEvent) { ticks.push_back(nIDEvent); }
    LRESULT OnPing(WPARAM, LPARAM) {
        ++pings;
        return 0;
    }
};

const MessageMap& CTickWnd::Messages() {
    static const MessageMap map(&CWnd::Messages, {
                                                     OnWmTimer(&CTickWnd::OnTimer),
                                                     OnMessage(WM_APP_PING, &CTickWnd::OnPing),
                                                 });
    return map;
}

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(
            wnd.Create(nullptr, "ticks", WS_POPUP | WS_SYSMENU, CRect(0, 0, 50, 50), nullptr, 0));
    }
    // The hook set by a test captures its locals by reference, so it must not stay in place once
    // the test is over.
    void TearDown() override { ModalHook::Set({}); }
    // Runs the loop for a while, for checking that nothing more arrives.
    static void Idle(int ms) {
        // The condition never holds, so RunUntil handles events for the full time instead of
        // returning early.
        RunUntil([] { return false; }, ms);
    }
    CTickWnd wnd;
};

TEST_F(TimerTest, TicksWithItsIdUntilKilled) {
    ASSERT_EQ(wnd.SetTimer(1, 10, nullptr), 1u);
    ASSERT_TRUE(RunUntil([&] { return wnd.ticks.size() >= 3; }));
    // Compares with a list of the same length made up of 1s, so a single foreign id fails.
    EXPECT_EQ(wnd.ticks, std::vector<UINT_PTR>(wnd.ticks.size(), 1));
    EXPECT_TRUE(wnd.KillTimer(1));
    const size_t seen = wnd.ticks.size();
    // Six periods of the 10 ms timer, enough for a tick to show up if the kill had not worked.
    Idle(60);
    EXPECT_EQ(wnd.ticks.size(), seen);
    EXPECT_FALSE(wnd.KillTimer(1));
}

TEST_F(TimerTest, TwoTimersKeepTheirIds) {
    wnd.SetTimer(1, 10, nullptr);
    wnd.SetTimer(2, 10, nullptr);
    ASSERT_TRUE(RunUntil([&] {
        // Asks for two ticks of each id, so neither timer has replaced or starved the other.
        return std::count(wnd.ticks.begin(), wnd.ticks.end(), 1) >= 2 &&
               std::count(wnd.ticks.begin(), wnd.ticks.end(), 2) >= 2;
    }));
    wnd.KillTimer(1);
    // Drops the earlier ticks of timer 1, so the count below sees only what came after the kill.
    wnd.ticks.clear();
    ASSERT_TRUE(RunUntil([&] { return wnd.ticks.size() >= 2; }));
    EXPECT_EQ(std::count(wnd.ticks.begin(), wnd.ticks.end(), 1), 0);
}

TEST_F(TimerTest, DestroyedWindowTicksNoMore) {
    wnd.SetTimer(1, 5, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !wnd.ticks.empty(); }));
    wnd.DestroyWindow();
    const size_t seen = wnd.ticks.size();
    Idle(40);
    EXPECT_EQ(wnd.ticks.size(), seen);
    EXPECT_EQ(wnd.SetTimer(1, 5, nullptr), 0u);  // no window, no timer
}

TEST_F(TimerTest, TicksAndPostedMessagesGoOnWhileAMessageBoxIsUp) {
    wnd.SetTimer(1, 10, nullptr);
    size_t ticksInBox = 0;
    int pingsInBox = 0;
    std::thread poster;
    // Runs while MessageBox is showing its box. It takes the starting counts first, so that ticks
    // from before the box are not counted, and posts from a second thread as a reader would.
    ModalHook::Set([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        const size_t ticksAtStart = wnd.ticks.size();
        const int pingsAtStart = wnd.pings;
        HWND h = wnd.GetSafeHwnd();
        poster = std::thread([h] {
            for (int i = 0; i < 5; ++i) PostMessage(h, WM_APP_PING, 0, 0);
        });
        // Keep watching from inside the box's loop; close it once ticks and pings came in.
        auto* watch = new QTimer(box);
        // Runs after the hook has returned, so the hook's own locals are captured by value. The
        // counters and wnd belong to the test, which is still waiting in MessageBox, so references
        // to them hold. The timer is a child of the box and goes with it.
        QObject::connect(watch, &QTimer::timeout, box, [&, box, ticksAtStart, pingsAtStart] {
            ticksInBox = wnd.ticks.size() - ticksAtStart;
            pingsInBox = wnd.pings - pingsAtStart;
            // Both must arrive inside the nested loop before the box closes: at least three ticks
            // and exactly the five posts.
            if (ticksInBox >= 3 && pingsInBox == 5) box->accept();
        });
        watch->start(5);
    });
    EXPECT_EQ(wnd.MessageBox("busy"), IDOK);
    // The thread was started inside the hook. It must be joined before the std::thread is
    // destroyed, or the program would terminate.
    poster.join();
    EXPECT_GE(ticksInBox, 3u);
    EXPECT_EQ(pingsInBox, 5);
}

}  // namespace
