/*
 * Tests CDialogBase's guarded close. A WM_CLOSE asks a question whose text is one of the
 * encouragement texts: answer 7 refuses the close, and WindowProc returns 1. With a linked dialog,
 * the linked dialog answers and closes before the requester. ScriptedDialog replaces the message
 * box with a scripted answer and logs each question and each OnBeforeClose into a log the two
 * fixture dialogs share, so the tests can check the order across both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource_ids.h"
#include "support/encouragements.h"
#include "ui/dialog_base.h"

namespace {

using testsupport::kEncouragements;

// A hidden dialog that answers its close questions from a script and records what happened.
class ScriptedDialog : public CDialogBase {
public:
    ScriptedDialog(std::vector<std::wstring>* log, std::wstring name)
        : CDialogBase(IDD_MAIN_HOST, nullptr), log_(log), name_(std::move(name)) {}

    int ShowMessageBox(HWND owner, const std::wstring& text, int style, const std::wstring& first,
                       const std::wstring& second, int option) override {
        // With a linked dialog set, the script is bypassed for the base version; the tests then
        // see the question reach the linked dialog's script instead.
        if (m_pLinkedDialog != nullptr) {
            return CDialogBase::ShowMessageBox(owner, text, style, first, second, option);
        }
        // Pins every argument of the close question, so a change to how CDialogBase asks fails
        // each close test here.
        EXPECT_EQ(owner, Hwnd());
        questions.push_back(text);
        EXPECT_EQ(style, 4);
        EXPECT_EQ(first, L"退出");
        EXPECT_EQ(second, L"取消");
        EXPECT_EQ(option, 1);
        log_->push_back(name_ + L" asked");
        // The tests treat 1 as "close" and 7 as "stay open".
        return answer;
    }
    void OnBeforeClose() override { log_->push_back(name_ + L" closes"); }

    // Defaults to 1, so a dialog closes unless a test scripts a refusal.
    int answer = 1;
    std::vector<std::wstring> questions;

private:
    std::vector<std::wstring>* log_;
    std::wstring name_;
};

class DialogBaseTest : public ::testing::Test {
protected:
    // Both windows must exist: ShowMessageBox compares its owner with Hwnd(), and messages are
    // sent to them.
    void SetUp() override {
        ASSERT_TRUE(background.Create());
        ASSERT_TRUE(foreground.Create());
    }

    std::vector<std::wstring> log;
    // Both dialogs write into one log, so the order of asks and closes between them can be
    // checked.
    ScriptedDialog background{&log, L"background"};
    ScriptedDialog foreground{&log, L"foreground"};
};

TEST_F(DialogBaseTest, EncouragementsAreTheSixTextsInOrder) {
    // The list is checked after a pick, and the pick must be one of its entries.
    const std::wstring picked = background.PickEncouragement();
    EXPECT_EQ(background.m_encourageTexts, kEncouragements);
    EXPECT_NE(std::find(kEncouragements.begin(), kEncouragements.end(), picked),
              kEncouragements.end());
}

TEST_F(DialogBaseTest, UnconfirmedCloseIsRefused) {
    background.answer = 7;
    EXPECT_EQ(background.WindowProc(WM_CLOSE, 0, 0), 1);
    ASSERT_EQ(background.questions.size(), 1u);
    EXPECT_NE(std::find(kEncouragements.begin(), kEncouragements.end(), background.questions[0]),
              kEncouragements.end());
    // A refused close logs no "closes": OnBeforeClose runs only once a close is confirmed.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"background asked"}));
}

TEST_F(DialogBaseTest, LinkedDialogDecidesAndClosesFirst) {
    foreground.SetLinkedDialog(&background);
    background.answer = 7;
    EXPECT_EQ(foreground.WindowProc(WM_CLOSE, 0, 0), 1);
    EXPECT_TRUE(foreground.questions.empty());
    background.answer = 1;
    // The second request is accepted, and the log shows the linked dialog closing before the
    // requester.
    EXPECT_NE(foreground.WindowProc(WM_CLOSE, 0, 0), 1);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"background asked", L"background asked",
                                              L"background closes", L"foreground closes"}));
}

TEST_F(DialogBaseTest, SwitchedOffConfirmationReachesTheLinkedDialog) {
    foreground.SetLinkedDialog(&background);
    foreground.SetCloseConfirmation(FALSE);
    EXPECT_FALSE(background.m_bConfirmClose);
    background.answer = 7;  // never asked
    // With confirmation off no question is asked, so the scripted 7 is never used and both dialogs
    // close.
    EXPECT_NE(foreground.WindowProc(WM_CLOSE, 0, 0), 1);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"background closes", L"foreground closes"}));

    // A close request copies the requester's setting down the chain.
    log.clear();
    // Setting the flag directly on the requester alone is enough; the close request carries it to
    // the linked dialog.
    foreground.m_bConfirmClose = TRUE;
    EXPECT_EQ(foreground.WindowProc(WM_CLOSE, 0, 0), 1);
    EXPECT_TRUE(background.m_bConfirmClose);
    EXPECT_EQ(log, (std::vector<std::wstring>{L"background asked"}));
}

TEST_F(DialogBaseTest, BareDialogNeverBlocksAClose) {
    CDialogBase bare(IDD_MAIN_HOST, nullptr);
    // The unscripted base box answers 1 even without an owner window, so it lets a close through.
    EXPECT_EQ(bare.ShowMessageBox(nullptr, L"?", 1, L"", L"", 0), 1);
}

TEST_F(DialogBaseTest, EnterEscapeAndCtrlBreakAreSwallowed) {
    // VK_CANCEL is the Ctrl+Break key code; true from PreTranslateMessage means the key was
    // consumed.
    for (WPARAM key : {VK_ESCAPE, VK_RETURN, VK_CANCEL}) {
        MSG msg = {background.Hwnd(), WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(background.PreTranslateMessage(&msg)) << key;
    }
}

TEST_F(DialogBaseTest, LinkedChainThatLoopsDoesNotHang) {
    foreground.SetLinkedDialog(&background);
    background.SetLinkedDialog(&foreground);
    // Each dialog links to the other; SetCloseConfirmation must still return and set both flags.
    foreground.SetCloseConfirmation(FALSE);
    EXPECT_FALSE(background.m_bConfirmClose);
    EXPECT_FALSE(foreground.m_bConfirmClose);
    // Unlinks before the fixture ends, so no cycle is left between the dialogs.
    background.SetLinkedDialog(nullptr);
}

}  // namespace
