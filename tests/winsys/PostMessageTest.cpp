// SPDX-License-Identifier: GPL-3.0-or-later
// Posting across threads: order, the receiving thread, and nothing after destruction.
#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/winsys/Wnd.h"
#include "tests/winsys/TestApp.h"

namespace {

constexpr UINT WM_APP_DATA = WM_USER + 100;

// Keeps the WPARAMs it is sent in a plain vector with no lock. That works because OnData runs on
// the GUI thread, the same thread the test bodies read the vector from.
class CReceiver : public CWnd {
public:
    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    std::vector<WPARAM> received;
    // Latches: once a message arrives on another thread it stays false, so one check at the end
    // covers the whole run.
    bool onGuiThread = true;

protected:
    LRESULT OnData(WPARAM wParam, LPARAM lParam) {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        received.push_back(wParam);
        // The posts here send lParam as twice wParam, so a message whose two halves were mixed up
        // with another's fails at once.
        EXPECT_EQ(lParam, static_cast<LPARAM>(wParam) * 2);
        return 0;
    }
};

const MessageMap& CReceiver::Messages() {
    // Naming CWnd::Messages as the base chains the maps, so messages without an entry here can
    // still find the base class's handlers.
    static const MessageMap map(&CWnd::Messages, {
                                                     OnMessage(WM_APP_DATA, &CReceiver::OnData),
                                                 });
    return map;
}

class PostMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(parent.Create(nullptr, "parent", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
        ASSERT_TRUE(wnd.Create(nullptr, "WaveRecord", WS_CHILD, CRect(0, 0, 0, 0), &parent, 0));
    }
    // Declared before wnd, so it is destroyed after it: the child goes first at the end of a test.
    CWnd parent;
    CReceiver wnd;
};

TEST_F(PostMessageTest, ArrivesOnGuiThreadInPostingOrder) {
    constexpr int kCount = 2000;
    HWND h = wnd.GetSafeHwnd();
    std::thread poster([h] {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_TRUE(PostMessage(h, WM_APP_DATA, static_cast<WPARAM>(i), i * 2));
        }
    });
    // Joining first means that the 2000 posts are made before this thread runs its event loop, so
    // they have to wait in a queue.
    poster.join();
    // An ASSERT, because the loop below indexes received up to kCount - 1.
    ASSERT_TRUE(RunUntil([&] { return wnd.received.size() == kCount; }));
    EXPECT_TRUE(wnd.onGuiThread);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(wnd.received[i], static_cast<WPARAM>(i));
}

TEST_F(PostMessageTest, PendingMessagesAreDiscardedWithTheWindow) {
    HWND h = wnd.GetSafeHwnd();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(PostMessage(h, WM_APP_DATA, i, i * 2));
    ASSERT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    // The saved handle is stale now and must be refused. The next line asks the same of the
    // object, whose own handle is already null.
    EXPECT_FALSE(PostMessage(h, WM_APP_DATA, 99, 198));
    EXPECT_FALSE(wnd.PostMessage(WM_APP_DATA, 99, 198));
    // The second pass would deliver anything that the first one had only queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(wnd.received.empty());
}

TEST_F(PostMessageTest, DestroyingTheParentDestroysTheChildWindow) {
    HWND h = wnd.GetSafeHwnd();
    ASSERT_TRUE(PostMessage(h, WM_APP_DATA, 1, 2));
    ASSERT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(PostMessage(h, WM_APP_DATA, 2, 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(wnd.received.empty());
}

// A reader thread keeps posting while the GUI thread destroys the window: every post either
// lands before the destruction and is discarded, or is refused; none is delivered late.
TEST_F(PostMessageTest, PostingRacesDestructionSafely) {
    HWND h = wnd.GetSafeHwnd();
    // The poster's loop ends only when a post is refused, so the join below depends on
    // DestroyWindow making PostMessage fail.
    std::atomic<bool> refused{false};
    std::atomic<bool> started{false};
    std::thread poster([&] {
        for (WPARAM i = 0; !refused; ++i) {
            // started is set after the first post whether it was accepted or refused, so the GUI
            // thread's wait for it cannot hang on a refusal.
            if (!PostMessage(h, WM_APP_DATA, i, static_cast<LPARAM>(i) * 2)) refused = true;
            started = true;
        }
    });
    while (!started) QThread::yieldCurrentThread();
    // Waits for a first delivery so that the window is destroyed while messages are really
    // flowing.
    RunUntil([&] { return !wnd.received.empty(); });
    wnd.DestroyWindow();
    // Handlers run on this thread, so the count cannot move between the destruction and this read.
    // Anything added later is a late delivery.
    size_t seen = wnd.received.size();
    poster.join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(refused);
    EXPECT_EQ(wnd.received.size(), seen);
}

TEST_F(PostMessageTest, DestructorDestroysTheWindow) {
    HWND h;
    {
        CReceiver temp;
        ASSERT_TRUE(temp.Create(nullptr, "t", WS_CHILD, CRect(), &parent, 0));
        h = temp.GetSafeHwnd();
        ASSERT_TRUE(PostMessage(h, WM_APP_DATA, 1, 2));
    }
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    EXPECT_FALSE(PostMessage(h, WM_APP_DATA, 1, 2));
    QCoreApplication::processEvents();  // the pending message must not reach the dead object
}

TEST_F(PostMessageTest, ChildNeedsAParentAndStaysHidden) {
    CWnd orphan;
    EXPECT_FALSE(orphan.Create(nullptr, "x", WS_CHILD, CRect(), nullptr, 0));
    EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);
    // Qt shows a widget's children along with it unless they were hidden explicitly. wnd was
    // created without WS_VISIBLE, so it must stay hidden even now.
    parent.GetWidget()->show();
    EXPECT_FALSE(wnd.GetWidget()->isVisible());
    EXPECT_EQ(wnd.GetWidget()->size(), QSize(0, 0));
    EXPECT_EQ(wnd.GetParent(), &parent);
}

}  // namespace
