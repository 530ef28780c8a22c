#include <gtest/gtest.h>

#include <functional>

#include "framework/gdiplus_session.h"
#include "res/resource_ids.h"
#include "ui/drag_tracker.h"
#include "ui/layered_background_dialog.h"
#include "ui/message_box.h"
#include "ui/skin_dialog.h"
#include "ui/skin_ui_dialog.h"
#include "ui/ui_scale.h"
#include "ui/window_placement.h"

namespace {

int Scaled(int pixels) { return static_cast<int>(GetUiScale() * static_cast<float>(pixels)); }

// The main picture as the frame of a group, as a launcher window would hold it.
class PictureFrame : public CLayeredBackgroundDialog {
public:
    PictureFrame() : CLayeredBackgroundDialog(IDB_MAIN_BACKGROUND, nullptr) {}
    using CLayeredBackgroundDialog::LayoutGroup;
    using CLayeredBackgroundDialog::MoveGroupBy;
};

// A window of the framework's own class that runs a check on every tick of its timer.
class Ticker : public fw::Window {
public:
    std::function<void()> onTick;

protected:
    void OnTimer(UINT_PTR) override {
        if (onTick) onTick();
    }
};

// Frame (picture 137), content over its inner area (the main window's insets) and a host window
// at its corner. Showing and destroying a window costs about two seconds under Wine, so the
// windows are made once for the suite; each test starts them from the same places.
struct Group {
    fw::GdiplusSession gdiplus;
    PictureFrame frame;
    CSkinUIDialog content{IDD_MAIN_FOREGROUND, nullptr};
    CDialogBase host{IDD_MAIN_HOST, nullptr};
};

class FrameGroupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        group_ = new Group;
        group_->content.m_nInsetLeft = 88;
        group_->content.m_nInsetTop = 50;
        group_->content.m_nInsetRight = 22;
        group_->content.m_nInsetBottom = 35;
        created_ = group_->frame.Create() &&
                   group_->content.Create(IDD_MAIN_FOREGROUND, group_->frame.Hwnd()) &&
                   group_->host.Create();
    }
    static void TearDownTestSuite() {
        delete group_;
        group_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(created_);
        frame.m_bInitialized = FALSE;
        MoveWindowTo(frame.Hwnd(), 300, 200);
        MoveWindowTo(content.Hwnd(), 0, 0);
        MoveWindowTo(host.Hwnd(), 10, 10);
    }

    // Checks that content and host keep their places relative to the frame.
    void ExpectGroupAt(int x, int y) {
        const RECT f = frame.GetWindowRect();
        EXPECT_EQ(f.left, x);
        EXPECT_EQ(f.top, y);
        const RECT c = content.GetWindowRect();
        EXPECT_EQ(c.left, x + Scaled(88));
        EXPECT_EQ(c.top, y + Scaled(50));
        const RECT h = host.GetWindowRect();
        EXPECT_EQ(h.left, x);
        EXPECT_EQ(h.top, y);
    }

    static Group* group_;
    static bool created_;
    PictureFrame& frame = group_->frame;
    CSkinUIDialog& content = group_->content;
    CDialogBase& host = group_->host;
};

Group* FrameGroupTest::group_ = nullptr;
bool FrameGroupTest::created_ = false;

TEST_F(FrameGroupTest, LayoutPlacesContentAtTheInsetsAndHostAtTheCorner) {
    const auto piece = frame.LayoutGroup(&content, {host.Hwnd()});
    ASSERT_NE(piece, nullptr);
    const RECT f = frame.GetWindowRect();
    ASSERT_EQ(f.right - f.left, Scaled(780));
    const int width = static_cast<int>(static_cast<float>(Scaled(780)) - GetUiScale() * 110.0f);
    const int height = static_cast<int>(static_cast<float>(Scaled(340)) - GetUiScale() * 85.0f);
    const RECT c = content.GetWindowRect();
    EXPECT_EQ(c.right - c.left, width);
    EXPECT_EQ(c.bottom - c.top, height);
    ExpectGroupAt(300, 200);
    // The cut-out is the picture's rectangle under the content, in unscaled picture pixels.
    EXPECT_EQ(static_cast<int>(piece->GetWidth()),
              static_cast<int>(static_cast<float>(width) / GetUiScale()));
    EXPECT_EQ(static_cast<int>(piece->GetHeight()),
              static_cast<int>(static_cast<float>(height) / GetUiScale()));
}

TEST_F(FrameGroupTest, LayoutWithoutContentStillPlacesTheCornerWindows) {
    EXPECT_EQ(frame.LayoutGroup(nullptr, {nullptr, host.Hwnd()}), nullptr);
    const RECT h = host.GetWindowRect();
    EXPECT_EQ(h.left, 300);
    EXPECT_EQ(h.top, 200);
}

TEST_F(FrameGroupTest, GroupMovesAsOneOnceInitialised) {
    frame.LayoutGroup(&content, {host.Hwnd()});
    frame.MoveGroupBy(30, -20, &content, {host.Hwnd()});
    ExpectGroupAt(300, 200);  // not initialised yet: nothing moves

    frame.m_bInitialized = TRUE;
    frame.MoveGroupBy(30, -20, &content, {host.Hwnd()});
    ExpectGroupAt(330, 180);

    // Moving the frame alone and re-aligning brings the others back to it.
    MoveWindowTo(frame.Hwnd(), 100, 120);
    frame.MoveGroupBy(0, 0, &content, {nullptr, host.Hwnd()});
    ExpectGroupAt(100, 120);

    // A missing content window does not stop the corner windows.
    frame.MoveGroupBy(-7, 9, nullptr, {host.Hwnd()});
    const RECT h = host.GetWindowRect();
    EXPECT_EQ(h.left, 93);
    EXPECT_EQ(h.top, 129);
}

TEST_F(FrameGroupTest, BoxOverTheFrameRunsWithFrameAndContentDisabled) {
    frame.LayoutGroup(&content, {host.Hwnd()});
    struct BoxCase {
        HWND content;  // null: a frame without content
        HWND owner;    // the box's frame is owned by the content, else by the frame
        int answer;
    };
    const BoxCase cases[] = {{content.Hwnd(), content.Hwnd(), 7}, {nullptr, frame.Hwnd(), 1}};
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.content != nullptr ? "with content" : "without content");
        Ticker ticker;
        ASSERT_TRUE(ticker.CreateEx(0, L"ticker", WS_POPUP, 0, 0, 0, 0, nullptr));
        bool checked = false;
        ticker.onTick = [&] {
            if (checked || OpenMessageBoxes().empty()) return;
            checked = true;
            CSkinDialog* box = OpenMessageBoxes().back();
            EXPECT_FALSE(::IsWindowEnabled(frame.Hwnd()));
            EXPECT_EQ(::IsWindowEnabled(content.Hwnd()) != FALSE, c.content == nullptr);
            EXPECT_TRUE(::IsWindowEnabled(host.Hwnd()));
            EXPECT_EQ(::GetWindow(box->Hwnd(), GW_OWNER), c.owner);
            // Centred over the frame.
            const RECT f = frame.GetWindowRect();
            const RECT b = box->GetWindowRect();
            EXPECT_EQ(b.left, f.left + ((f.right - f.left) / 2 - (b.right - b.left) / 2));
            EXPECT_EQ(b.top, f.top + ((f.bottom - f.top) / 2 - (b.bottom - b.top) / 2));
            box->EndDialog(c.answer);
        };
        ticker.SetTimer(1, 30);
        EXPECT_EQ(ShowMessageBoxOverFrame(frame.Hwnd(), c.content, L"居中", MB_OKCANCEL, L"", L"",
                                          0),
                  c.answer);
        EXPECT_TRUE(checked);
        EXPECT_TRUE(::IsWindowEnabled(frame.Hwnd()));
        EXPECT_TRUE(::IsWindowEnabled(content.Hwnd()));
    }
}

// The cursor is placed with SetCursorPos. The button went down at (200, 150); by the time the
// window handles it the cursor has gone on, as it does when a busy window takes its button-down
// late: the drag still counts from the press.
TEST(DragTracker, ReportsEachOffsetBetweenPressAndRelease) {
    Ticker window;
    ASSERT_TRUE(window.CreateEx(0, L"drag", WS_POPUP, 100, 100, 50, 50, nullptr));
    DragTracker tracker;
    int dx = 99;
    int dy = 99;
    EXPECT_FALSE(tracker.Follow(&dx, &dy));  // no press yet

    ASSERT_TRUE(::SetCursorPos(204, 152));
    tracker.Begin(window.Hwnd(), POINT{100, 50});  // client coordinates of (200, 150)
    EXPECT_TRUE(tracker.IsDragging());
    EXPECT_EQ(::GetCapture(), window.Hwnd());
    ::SetCursorPos(207, 147);
    ASSERT_TRUE(tracker.Follow(&dx, &dy));
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, -3);
    // Offsets are measured from the last report, so they add up to the whole drag.
    ::SetCursorPos(210, 155);
    ASSERT_TRUE(tracker.Follow(&dx, &dy));
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 8);
    ASSERT_TRUE(tracker.Follow(&dx, &dy));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    tracker.End();
    EXPECT_FALSE(tracker.IsDragging());
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_FALSE(tracker.Follow(&dx, &dy));
}

TEST(DragTracker, ReleaseWithoutDragLeavesAnotherWindowsCaptureAlone) {
    Ticker other;
    ASSERT_TRUE(other.CreateEx(0, L"other", WS_POPUP, 0, 0, 50, 50, nullptr));
    ::SetCapture(other.Hwnd());
    DragTracker tracker;
    tracker.End();
    EXPECT_EQ(::GetCapture(), other.Hwnd());
    ::ReleaseCapture();
}

}  // namespace
