// The launcher's background and foreground windows in this process, driven by the events of an
// update as the resource manager and the notice request post them: what reaches the taskbar,
// a notice request that cannot start, and the wait for the idle downloader. The taskbar is the
// shell's interface as far as the window knows; here it is a recording one (Wine answers the
// real one without showing anything). The windows are made with the test's environment: its end
// of the process records the reason, so the test program lives on and sees why the launcher
// would have ended.
#include <gtest/gtest.h>

#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/launch_arguments.h"
#include "flow/flow_texts.h"
#include "flow/outside_starts.h"
#include "flow/process_end.h"
#include "launcher/window_environment.h"
#include "flow/progress_events.h"
#include "net/notice_result.h"
#include "res/resource_ids.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/progress_info.h"
#include "resources/resource_manager.h"
#include "support/fault_server.h"
#include "support/files.h"
#include "support/game_stub.h"
#include "support/processes.h"
#include "launcher/main_background_dialog.h"
#include "launcher/main_foreground_dialog.h"
#include "ui/message_box.h"
#include "ui/skin_dialog.h"
#include "ui/skin_message_box.h"

namespace {

using namespace testsupport;

// Records what the window tells the taskbar.
class RecordingTaskbar : public ITaskbarList3 {
public:
    struct Call {
        TBPFLAG state;
        ULONGLONG completed;
        ULONGLONG total;
    };

    TBPFLAG state = TBPF_NOPROGRESS;
    ULONGLONG completed = 0;
    ULONGLONG total = 0;
    std::vector<TBPFLAG> states;  // every state set, in order

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG done, ULONGLONG all) override {
        completed = done;
        total = all;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG flag) override {
        state = flag;
        states.push_back(flag);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

// The foreground as the launcher makes it, with the test's root folder and a notice sender that
// counts the requests and answers with sendResult instead of sending them, and without the game
// watch (the test sends what the watch would).
class TestForeground : public CFlashMainForegroundDialog {
public:
    TestForeground(LauncherWindowEnvironment environment, TaskbarSink* taskbar)
        : CFlashMainForegroundDialog(CountingNotices(std::move(environment), this), taskbar) {}

    std::wstring root;
    int sendResult = 1;
    int noticeRequests = 0;

    std::wstring GetRootFolder() override { return root; }
    std::wstring GetLauncherFolder() override { return root; }
    void StartGameWatch() override {}

private:
    static LauncherWindowEnvironment CountingNotices(LauncherWindowEnvironment environment, TestForeground* self) {
        environment.sendNotice = [self](QXNoticeRequest&, const NoticeRequestParams&) {
            ++self->noticeRequests;
            return self->sendResult;
        };
        return environment;
    }
};

class TestBackground : public CFlashMainBackgroundDialog {
public:
    explicit TestBackground(LauncherWindowEnvironment environment)
        : CFlashMainBackgroundDialog(nullptr, std::move(environment)) {}

    std::function<void(TestForeground*)> prepare;

    // What the confirmed close does before the process ends.
    using CFlashMainBackgroundDialog::OnBeforeClose;

protected:
    std::unique_ptr<CMainForegroundDialog> MakeForeground() override {
        auto foreground = std::make_unique<TestForeground>(m_environment, this);
        if (prepare) prepare(foreground.get());
        return foreground;
    }
};

// Calls a function from the message loop every 50 ms, also inside the nested loop of a box.
class Ticker {
public:
    explicit Ticker(std::function<void()> tick) {
        Current() = std::move(tick);
        id_ = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            if (Current()) Current()();
        });
    }
    ~Ticker() {
        ::KillTimer(nullptr, id_);
        Current() = nullptr;
    }

private:
    static std::function<void()>& Current() {
        static std::function<void()> tick;
        return tick;
    }
    UINT_PTR id_;
};

// The box open now and its buttons.
CSkinMessageBox* OpenBox() {
    const std::vector<CSkinDialog*>& boxes = OpenMessageBoxes();
    if (boxes.empty() || !boxes.back()->m_pContent) return nullptr;
    return dynamic_cast<CSkinMessageBox*>(boxes.back()->m_pContent.get());
}

std::wstring TextOf(const fw::Window& control) {
    wchar_t text[512] = {};
    ::GetWindowTextW(control.Hwnd(), text, 512);
    return text;
}

void Press(const CSkinMessageBox& box, int buttonId) {
    ::PostMessageW(box.Hwnd(), WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box.Hwnd(), buttonId)));
}

class LauncherWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        background.prepare = [this](TestForeground* made) {
            made->root = folder.Path();
            made->sendResult = sendResult;
        };
        ASSERT_TRUE(background.Create(IDD_LAYERED_BACKGROUND, nullptr));
        background.ShowForeground();
        foreground = static_cast<TestForeground*>(background.m_pForeground.get());
        ASSERT_NE(foreground, nullptr);
        ASSERT_NE(foreground->Hwnd(), nullptr);
        ::SendMessageW(background.Hwnd(), TaskbarProgress::ButtonCreatedMessage(), 0, 0);
    }

    // The test's login, a disk with 1 GiB free, the recording taskbar, and an end of the process
    // that only records its reason.
    LauncherWindowEnvironment Environment() {
        LauncherWindowEnvironment environment;
        environment.readLaunchArguments = [](LaunchArgumentMap* arguments) {
            ParseArgumentPairs(L"token=abc source=web", arguments);
        };
        environment.freeSpace = [](const std::wstring&, uint64_t* freeBytes) {
            *freeBytes = 1 << 30;
            return true;
        };
        environment.taskbar = [this] {
            taskbar.AddRef();
            return static_cast<ITaskbarList3*>(&taskbar);
        };
        environment.end = [this](LauncherEndReason reason) { endReasons.push_back(reason); };
        // The elevation the test sets; what would be started outside is recorded instead.
        environment.elevation = [this] { return elevation; };
        environment.startSiblingClient = [this] { outsideStarts.push_back(L"App Paths client"); };
        environment.openAddress = [this](const std::wstring& address) { outsideStarts.push_back(address); };
        return environment;
    }

    void Post(int state, ResourceManagerProgressInfoBase* record = nullptr) {
        foreground->Mailbox()->Post(state, std::unique_ptr<ResourceManagerProgressInfoBase>(record));
    }

    // Handles messages until the condition holds (false after a generous time).
    bool PumpUntil(const std::function<bool()>& condition) {
        const ULONGLONG deadline = ::GetTickCount64() + kGenerousTimeoutMs;
        while (!condition()) {
            if (::GetTickCount64() > deadline) return false;
            MSG message;
            if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            } else {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            }
        }
        return true;
    }

    std::wstring Status() const { return TextOf(foreground->m_statusLabel); }

    TempFolder folder{L"launcher_windows"};
    int sendResult = 1;
    RecordingTaskbar taskbar;
    std::vector<LauncherEndReason> endReasons;
    Elevation elevation = Elevation::Normal;
    std::vector<std::wstring> outsideStarts;  // the App Paths client's start and the addresses opened
    TestBackground background{Environment()};  // after what its windows use
    TestForeground* foreground = nullptr;
};

TEST_F(LauncherWindowsTest, TheTaskbarFollowsTheDownloadTheWaitTheErrorAndTheEnd) {
    // Nothing before a download.
    EXPECT_EQ(taskbar.state, TBPF_NOPROGRESS);
    Post(ProgressGameUpdateBegin);
    Post(ProgressDownloadProgress, new ResourceManagerUpdateProgressInfo(50, 200));
    ASSERT_TRUE(PumpUntil([&] { return taskbar.state == TBPF_NORMAL; }));
    EXPECT_EQ(taskbar.completed, 50u);
    EXPECT_EQ(taskbar.total, 200u);

    // Bytes stop: once the speed line waits for the network, the button shows a pause.
    for (int second = 0; second < 7 && taskbar.state != TBPF_PAUSED; ++second) {
        foreground->HandleTimer(CMainForegroundDialog::kSpeedTimer);
    }
    EXPECT_EQ(taskbar.state, TBPF_PAUSED);
    EXPECT_EQ(taskbar.completed, 50u);
    Post(ProgressDownloadProgress, new ResourceManagerUpdateProgressInfo(120, 200));
    ASSERT_TRUE(PumpUntil([&] { return taskbar.completed == 120u; }));
    foreground->HandleTimer(CMainForegroundDialog::kSpeedTimer);
    EXPECT_EQ(taskbar.state, TBPF_NORMAL);

    // An error box: the error state while it is open; "重试" asks the notice service again.
    TBPFLAG whileOpen = TBPF_NOPROGRESS;
    std::wstring boxText;
    {
        Ticker ticker([&] {
            CSkinMessageBox* box = OpenBox();
            if (box == nullptr || !boxText.empty()) return;
            boxText = TextOf(box->m_lblText);
            whileOpen = taskbar.state;
            Press(*box, IDC_MESSAGE_BOX_FIRST);
        });
        Post(ProgressServerLoadFailed, new ResourceManagerUpdateErrorInfo(404));
        ASSERT_TRUE(PumpUntil([&] { return foreground->noticeRequests == 1; }));
    }
    EXPECT_EQ(boxText, L"加载服务器资源失败_Code:404");
    EXPECT_EQ(whileOpen, TBPF_ERROR);
    EXPECT_EQ(taskbar.state, TBPF_NOPROGRESS);
    EXPECT_EQ(foreground->m_download.retryCount, 1);
    EXPECT_EQ(Status(), kStatusRequestingNotice);

    // Resources ready: the game starts 30 ms later and the button shows nothing any more.
    const std::wstring game = folder.Path() + L"game\\zorn_game.exe";
    ASSERT_TRUE(CopyFileTo(StubPath(), game));
    Post(ProgressGameUpdateBegin);
    Post(ProgressDownloadProgress, new ResourceManagerUpdateProgressInfo(199, 200));
    Post(ProgressResourcesReady);
    ASSERT_TRUE(PumpUntil([&] { return !endReasons.empty(); }));
    EXPECT_EQ(endReasons, std::vector<LauncherEndReason>{LauncherEndReason::GameStarted});
    EXPECT_EQ(taskbar.state, TBPF_NOPROGRESS);
    EXPECT_TRUE(WaitForStubRecord(game, nullptr));
    StopStubsAt(game);
}

class NoWorkerTest : public LauncherWindowsTest {
protected:
    void SetUp() override {
        sendResult = 0;  // no worker thread can be started for the request
        LauncherWindowsTest::SetUp();
    }
};

TEST_F(NoWorkerTest, ANoticeRequestThatCannotStartOffersARetry) {
    std::vector<std::wstring> boxes;
    Ticker ticker([&] {
        CSkinMessageBox* box = OpenBox();
        if (box == nullptr || boxes.size() == static_cast<size_t>(foreground->noticeRequests)) return;
        boxes.push_back(TextOf(box->m_lblText));
        // "重试" once, then "退出".
        Press(*box, boxes.size() == 1 ? IDC_MESSAGE_BOX_FIRST : IDC_MESSAGE_BOX_SECOND);
    });
    foreground->StartNoticeRequest();
    ASSERT_TRUE(PumpUntil([&] { return !endReasons.empty(); }));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{kNoticeRequestFailed, kNoticeRequestFailed}));
    EXPECT_EQ(foreground->noticeRequests, 2);
    EXPECT_EQ(endReasons, std::vector<LauncherEndReason>{LauncherEndReason::NoticeQuit});
}

TEST_F(LauncherWindowsTest, TheWaitForTheIdleDownloaderLeavesTheWindowWorking) {
    ASSERT_TRUE(FaultServer::Available());
    // The downloader's last batch is still running: its configuration request is held. That run
    // reports to the test, which keeps what the window's thread makes the manager report once
    // the run is going (the held answer's own report comes from its worker).
    ASSERT_TRUE(FaultServer::AddRules(R"({"path": "/held/config/qx_config.txt", "hold": true, "body": "x"})"));
    struct Reports {
        DWORD windowThread = ::GetCurrentThreadId();
        std::atomic<bool> armed{false};
        std::vector<int> states;  // written on the window's thread only
    };
    auto reports = std::make_shared<Reports>();
    ASSERT_TRUE(CResourceManager::GetInstance()->Start(
        [reports](ResourceManagerProgressState state, ResourceManagerProgressInfoBase*) {
            if (reports->armed && ::GetCurrentThreadId() == reports->windowThread) reports->states.push_back(state);
        },
        folder.Path(), folder.Path(), FaultServer::Url(L"/held/config/qx_config.txt")));
    ASSERT_TRUE(FaultServer::WaitForRequests(1));
    reports->armed = true;

    std::vector<int>& reported = reports->states;
    // The test's disk has 1 GiB free (Environment()).
    Post(ProgressDownloadSizeKnown, new RequestDownloadTotalSizeNoticeInfo(4096));
    Post(ProgressServerCompareBegin);
    // The window goes on handling what comes while the downloader is busy.
    ASSERT_TRUE(PumpUntil([&] { return Status() == kStatusServerCompareBegin; }));
    EXPECT_TRUE(reported.empty());

    ASSERT_TRUE(FaultServer::Release());
    // Idle now: the launcher files first, and with none planned the game files, which have
    // nothing to fetch either.
    ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<int>{ProgressResourcesReady});
}

}  // namespace

namespace {

// The home page button and the confirmed close with the launcher's token elevated or not: only a
// launcher that is not elevated starts the App Paths client or opens the build's home page, and
// it opens the address itself, never a program by name.
TEST_F(LauncherWindowsTest, NothingOutsideStartsFromAnElevatedLauncher) {
    struct Row {
        Elevation elevation;
        bool starts;
    };
    const Row rows[] = {{Elevation::Normal, true}, {Elevation::Elevated, false}, {Elevation::Unknown, false}};
    ASSERT_TRUE(IsWebAddress(BuiltInHomePage()));
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.elevation));
        elevation = row.elevation;
        outsideStarts.clear();
        ::SendMessageW(foreground->Hwnd(), WM_COMMAND, MAKEWPARAM(IDC_MAIN_HOME_PAGE, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(foreground->Hwnd(), IDC_MAIN_HOME_PAGE)));
        EXPECT_EQ(outsideStarts, row.starts ? std::vector<std::wstring>{BuiltInHomePage()} : std::vector<std::wstring>{});

        outsideStarts.clear();
        endReasons.clear();
        background.OnBeforeClose();
        EXPECT_EQ(outsideStarts,
                  row.starts ? std::vector<std::wstring>{L"App Paths client"} : std::vector<std::wstring>{});
        EXPECT_EQ(endReasons, std::vector<LauncherEndReason>{LauncherEndReason::PlayerClosed});
    }
}

}  // namespace
