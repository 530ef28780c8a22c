#include "launcher/main_foreground_dialog.h"

#include <shellapi.h>

#include <cstdlib>
#include <ctime>

#include "app/device_id.h"
#include "app/launch_arguments.h"
#include "app/local_layout.h"
#include "app/process_query.h"
#include "app/process_start.h"
#include "handover/handover.h"
#include "handover/restart_handover.h"
#include "flow/flow_texts.h"
#include "flow/notice_flow.h"
#include "flow/outside_starts.h"
#include "flow/process_end.h"
#include "flow/progress_events.h"
#include "flow/taskbar_view.h"
#include "flow/text_format.h"
#include "framework/file.h"
#include "framework/log.h"
#include "app/log_arguments.h"
#include "net/request_url.h"
#include "res/resource_ids.h"
#include "resources/file_store.h"
#include "resources/resource_manager.h"
#include "resources/resource_manifest.h"
#include "launcher/foreground_look.h"

namespace {

// Box styles (the toolkit follows the system's message-box values).
constexpr int kOneButtonBox = MB_OK;
constexpr int kTwoButtonBox = MB_OKCANCEL;
constexpr int kFirstButton = 1;

}  // namespace

CMainForegroundDialog::CMainForegroundDialog(LauncherWindowEnvironment environment, TaskbarSink* taskbar, HWND parent)
    : CSkinUIDialog(IDD_MAIN_FOREGROUND, parent),
      m_notice(environment.requests),
      m_environment(std::move(environment)),
      m_pTaskbar(taskbar) {
    SetForegroundInsets(this);
}

// Events of a run that outlives this window go to its queue, whose wake finds no window and keeps
// nothing (the manager's sink holds the queue, never the window).
CMainForegroundDialog::~CMainForegroundDialog() = default;

void CMainForegroundDialog::DoDataExchange() {
    m_progressBar.SubclassDlgItem(IDC_MAIN_PROGRESS, Hwnd());
    m_statusLabel.SubclassDlgItem(IDC_MAIN_STATUS, Hwnd());
    m_minimizeButton.SubclassDlgItem(IDC_MAIN_MINIMIZE, Hwnd());
    m_closeButton.SubclassDlgItem(IDC_MAIN_CLOSE, Hwnd());
    m_tipsLabel.SubclassDlgItem(IDC_MAIN_TIPS, Hwnd());
}

BOOL CMainForegroundDialog::OnInitDialog() {
    // Binds the controls; layered and composited, so the system paints the window with its
    // controls double-buffered; no click goes through it.
    CSkinUIDialog::OnInitDialog();
    ModifyStyleEx(WS_EX_TRANSPARENT, 0);
    m_pMailbox = std::make_shared<ProgressQueue>(MessageWake(Hwnd(), kProgressMessage, m_environment.post));

    m_progressBar.LoadFillImage();
    m_progressBar.m_fProgress = 0.0f;
    m_progressBar.Invalidate();
    m_statusLabel.SetLabelText(kStatusInitializing);

    m_download.downloading = false;
    SetTimer(kBarTimer, kBarPeriodMs);
    SetTimer(kSpeedTimer, kSpeedPeriodMs);
    PlaceControls();
    m_speedLine.BuildStatusTemplates();
    StartGameWatch();
    StyleControls();
    ShowNextTip();
    m_bInitialized = TRUE;
    return TRUE;
}

void CMainForegroundDialog::StyleControls() {
    StyleForegroundControls(&m_statusLabel, &m_tipsLabel, &m_minimizeButton, &m_closeButton);
}

void CMainForegroundDialog::PlaceControls() {
    PlaceForegroundControls(m_progressBar.Hwnd(), m_statusLabel.Hwnd(), m_tipsLabel.Hwnd(), m_minimizeButton.Hwnd(),
                            m_closeButton.Hwnd());
}

LRESULT CMainForegroundDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProgressMessage) {
        // One message for every event that waits; the event itself comes from the queue.
        ProgressEvent event;
        if (!m_pMailbox || !m_pMailbox->Take(&event)) return 0;
        return HandleProgressMessage(event.state, std::move(event.record));
    }
    return CSkinUIDialog::WindowProc(message, wParam, lParam);
}

BOOL CMainForegroundDialog::OnEraseBkgnd(HDC) { return TRUE; }

void CMainForegroundDialog::OnTimer(UINT_PTR id) { HandleTimer(id); }

void CMainForegroundDialog::OnSize(UINT type, int cx, int cy) { HandleSize(type, cx, cy); }

// The frame re-aligns the group after the default processing.
void CMainForegroundDialog::HandleSize(UINT type, int cx, int cy) { CSkinUIDialog::OnSize(type, cx, cy); }

void CMainForegroundDialog::OnShowWindow(BOOL show, UINT status) {
    CSkinUIDialog::OnShowWindow(show, status);
    SetForegroundWindow();
}

BOOL CMainForegroundDialog::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == IDC_MAIN_MINIMIZE) {
        MinimizeWindow();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_MAIN_CLOSE) {
        RequestClose();
        return TRUE;
    }
    return CSkinUIDialog::OnCommand(id, code, control);
}

void CMainForegroundDialog::SetStatus(const std::wstring& text) {
    m_statusLabel.SetLabelText(text);
    ::UpdateWindow(m_statusLabel.Hwnd());
}

void CMainForegroundDialog::HandleTimer(UINT_PTR id) {
    switch (id) {
    case kBarTimer:
        m_progressBar.m_fProgress = ClampProgress(m_download.progress);
        m_progressBar.Invalidate();
        // A post that found the queue full is tried again once the queue has drained this far.
        if (m_pMailbox) m_pMailbox->Flush();
        break;
    case kGameWatchTimer: WatchGame(); break;
    case kLaunchTimer:
        KillTimer(id);
        LaunchGame();
        break;
    case kRestartTimer:
        KillTimer(id);
        RestartLauncher();
        break;
    case kSpeedTimer: UpdateSpeedLine(); break;
    case kIdleWaitTimer: OnIdleWait(); break;
    default: break;
    }
}

void CMainForegroundDialog::StartGameWatch() { SetTimer(kGameWatchTimer, kGameWatchPeriodMs); }

void CMainForegroundDialog::WatchGame() {
    if (IsProcessRunning(GameExecutableIn(GetRootFolder()))) {
        SetStatus(kStatusWaitingForGame);
        return;
    }
    KillTimer(kGameWatchTimer);
    if (!m_bNoticePending) return;
    m_bNoticePending = FALSE;
    // The answer comes on the request's worker: it only reaches this window through the mailbox.
    std::shared_ptr<ProgressQueue> mailbox = m_pMailbox;
    m_notice.SetCallback([mailbox](std::wstring packageUrl, RequestNoticeResult result, std::vector<std::wstring> codeList) {
        mailbox->Post(kProgressNoticeResult, std::make_unique<LauncherNoticeUpgradeInfo>(
                                                 std::move(packageUrl), result, std::move(codeList)));
    });
    StartNoticeRequest();
}

void CMainForegroundDialog::EndProcess(LauncherEndReason reason) { m_environment.end(reason); }

void CMainForegroundDialog::StartNoticeRequest() {
    std::wstring deviceId;
    GetDeviceId(&deviceId);
    const NoticeRequestParams params = MakeNoticeRequestParams(deviceId, LauncherVersionText(GetModulePath()));
    m_download.progress = 0.0f;
    SetStatus(kStatusRequestingNotice);
    fw::Log("notice request: version ", params.version, ", after ", m_download.retryCount, " retries");
    if (m_environment.sendNotice(m_notice, params) == 0) {
        fw::Log("notice request: no worker could be started");
        // No worker could be started, so no answer will ever come: the player gets the failed
        // request's box, with "重试", instead of a window waiting for nothing.
        m_pMailbox->Post(kProgressNoticeResult,
                         std::make_unique<LauncherNoticeUpgradeInfo>(L"", NoticeResultRequestFailed, std::vector<std::wstring>{}));
    }
}

void CMainForegroundDialog::HandleNoticeResult(const std::wstring& packageUrl, RequestNoticeResult result,
                                               const std::vector<std::wstring>& codeList) {
    m_download.progress = 1.0f;
    if (result == NoticeResultSuccess) {
        StartDownloadRun(&m_download);
        m_speedLine.ResetForNewRun();
        fw::Log("update starts: configuration from host ", HostOfAddress(ApplyAddressAlternative(packageUrl, codeList, m_download.retryCount)), " (after ", m_download.retryCount, " retries)");
        StartRun(ApplyAddressAlternative(packageUrl, codeList, m_download.retryCount));
        return;
    }
    const std::wstring text = NoticeFailureText(result);
    SetStatus(text);
    if (ShowErrorBox(text, kTwoButtonBox, kButtonRetry, kButtonQuit) == kFirstButton) {
        m_download.retryCount += 1;
        StartNoticeRequest();
        return;
    }
    EndProcess(LauncherEndReason::NoticeQuit);
}

LRESULT CMainForegroundDialog::HandleProgressMessage(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record) {
    const ProgressEventAction action = DecideProgressEvent(state, record.get());
    ApplyProgressEvent(action, &m_download);
    if (action.setsStatus) SetStatus(action.status);
    RefreshTaskbar();

    switch (action.followUp) {
    case ProgressFollowUp::CheckDiskSpace: CheckDiskSpaceAndDownload(action.totalBytes); break;
    case ProgressFollowUp::ErrorBox: HandleUpdateError(action.status, false); break;
    case ProgressFollowUp::ErrorBoxWithCacheOffer: HandleUpdateError(action.status, true); break;
    case ProgressFollowUp::LauncherUpdatedBox:
        fw::Log("self-update: the launcher's files are packed; box shown, then the restart");
        ShowMessageBox(Hwnd(), kLauncherUpdatedBox, kOneButtonBox, kDefaultCaption, kDefaultCaption, 0);
        SetTimer(kRestartTimer, kRestartDelayMs);
        break;
    case ProgressFollowUp::LaunchTimer: SetTimer(kLaunchTimer, kLaunchDelayMs); break;
    case ProgressFollowUp::NoticeResult: {
        const auto* notice = static_cast<const LauncherNoticeUpgradeInfo*>(record.get());
        HandleNoticeResult(notice->packageUrl, notice->result, notice->codeList);
        break;
    }
    case ProgressFollowUp::RecordCounts:
    case ProgressFollowUp::None: break;
    }
    return 0;
}

void CMainForegroundDialog::HandleUpdateError(const std::wstring& text, bool offerCacheDeletion) {
    if (ShowErrorBox(text, kTwoButtonBox, kButtonRetry, kButtonQuit) == kFirstButton) {
        m_download.retryCount += 1;
        StartNoticeRequest();
        return;
    }
    if (offerCacheDeletion) {
        const std::wstring manifest = GetRootFolder() + kGameManifestFileName;
        if (fw::CanOpenForReading(manifest) &&
            ShowMessageBox(Hwnd(), kCacheOffer, kTwoButtonBox, kButtonConfirm, kButtonQuit, 0) == kFirstButton) {
            fw::Log("cache offer accepted: version.txt deleted");
            ::DeleteFileW(manifest.c_str());
        }
    }
    EndProcess(LauncherEndReason::UpdateErrorQuit);
}

void CMainForegroundDialog::CheckDiskSpaceAndDownload(int64_t total) {
    for (;;) {
        const FreeSpaceCheck space = CheckFreeSpace(GetRootFolder(), total, m_environment.freeSpace);
        fw::Log("disk check: ", total, " bytes to fetch onto ", space.root, ": ", space.verdict == FreeSpaceVerdict::Enough ? "enough free space" : space.verdict == FreeSpaceVerdict::Unknown ? "free space unknown" : "short of ", space.verdict == FreeSpaceVerdict::Short ? std::to_string(space.missingBytes) + " bytes" : std::string());
        if (space.verdict == FreeSpaceVerdict::Enough) break;
        if (space.verdict == FreeSpaceVerdict::Unknown) {
            ShowErrorBox(kDiskSizeUnknown, kOneButtonBox, kDefaultCaption, kDefaultCaption);
            EndProcess(LauncherEndReason::DiskSpaceUnknown);
            return;
        }
        // "确定" measures again (the player may have made room meanwhile).
        if (ShowErrorBox(DiskShortfallText(space), kTwoButtonBox, kDefaultCaption, kDefaultCaption) != kFirstButton) {
            EndProcess(LauncherEndReason::DiskSpaceDeclined);
            return;
        }
    }
    // The next batch must not be taken up by a worker of the previous one. Waiting here would
    // freeze the window, so an idle downloader starts at once and a busy one is asked again on a
    // short timer.
    if (IsDownloaderIdle()) {
        StartUpdateBatches();
    } else {
        m_bBatchesPending = true;
        SetTimer(kIdleWaitTimer, kIdleWaitPeriodMs);
    }
}

void CMainForegroundDialog::StartRun(const std::wstring& packageUrl) {
    // The manager reports on whatever thread it works on, sometimes under its locks: the sink
    // only copies the record into the queue. It holds the queue, so a report that outlives this
    // window finds no window and is dropped.
    std::shared_ptr<ProgressQueue> queue = m_pMailbox;
    auto sink = [queue](ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info) {
        queue->PostCopy(state, info);
    };
    m_pendingRunAddress.clear();
    // A new run replaces batches that still waited for the last one.
    m_bBatchesPending = false;
    if (CResourceManager::GetInstance()->Start(sink, GetLauncherFolder(), GetRootFolder(), packageUrl)) return;
    // The last worker of the previous run is still ending.
    m_pendingRunAddress = packageUrl;
    SetTimer(kIdleWaitTimer, kIdleWaitPeriodMs);
}

void CMainForegroundDialog::OnIdleWait() {
    if (!IsDownloaderIdle()) return;
    KillTimer(kIdleWaitTimer);
    if (!m_pendingRunAddress.empty()) {
        StartRun(m_pendingRunAddress);
    } else if (m_bBatchesPending) {
        m_bBatchesPending = false;
        StartUpdateBatches();
    }
}

void CMainForegroundDialog::UpdateSpeedLine() {
    DownloadCounts counts;
    counts.downloaded = m_download.downloaded;
    counts.total = m_download.total;
    counts.downloading = m_download.downloading;
    counts.progress = m_download.progress;
    counts.stageKey = m_download.stageKey;
    counts.sizeText = m_download.sizeText;
    const SpeedLineTick tick = m_speedLine.Tick(counts);
    if (tick.tip == TipChange::SlowDownloadHint) m_tipsLabel.SetLabelText(kSlowDownloadHint);
    if (tick.tip == TipChange::NextTip) ShowNextTip();
    if (!tick.updatesStatus) return;
    SetStatus(tick.statusText);
    m_download.waitingForNetwork = tick.waiting;
    RefreshTaskbar();
}

int CMainForegroundDialog::ShowErrorBox(const std::wstring& text, int style, const std::wstring& firstButton,
                                        const std::wstring& secondButton) {
    ++m_nErrorBoxesOpen;
    RefreshTaskbar();
    fw::Log("box: ", text);
    const int answer = ShowMessageBox(Hwnd(), text, style, firstButton, secondButton, 0);
    fw::Log("box answered: ", answer == kFirstButton ? firstButton : secondButton);
    --m_nErrorBoxesOpen;
    RefreshTaskbar();
    return answer;
}

void CMainForegroundDialog::RefreshTaskbar() {
    if (m_pTaskbar == nullptr) return;
    TaskbarInputs inputs;
    inputs.ending = m_bEnding;
    inputs.errorBoxOpen = m_nErrorBoxesOpen > 0;
    inputs.downloading = m_download.downloading;
    inputs.waiting = m_download.waitingForNetwork;
    inputs.downloaded = m_download.downloaded;
    inputs.total = m_download.total;
    m_pTaskbar->ShowTaskbarProgress(DecideTaskbarView(inputs));
}

void CMainForegroundDialog::LaunchGame() {}

void CMainForegroundDialog::StartGameProcess(const ProcessLaunch& launch) {
    m_bEnding = true;
    RefreshTaskbar();
    const bool started = StartProcess(launch.program, launch.directory, launch.arguments);
    const DWORD error = ::GetLastError();
    fw::Log("game start: ", ArgumentsForLog(launch.program + L" " + launch.arguments), " in ", launch.directory, started ? ": started" : ": failed, win32 error ", started ? std::string() : std::to_string(error));
    if (started) {
        SetCloseConfirmation(FALSE);
        EndProcess(LauncherEndReason::GameStarted);
        return;
    }
    m_bEnding = false;
    ShowErrorBox(FillPlaceholders(kGameStartFailedFormat, {std::to_wstring(static_cast<int>(error))}), kOneButtonBox,
                 kDefaultCaption, kDefaultCaption);
    EndProcess(LauncherEndReason::GameStartFailed);
}

void CMainForegroundDialog::RestartLauncher() {
    std::wstring entrance;
    const bool found = FindLaunchArgument(kEntranceArgument, &entrance);
    RestartPlaces places;
    places.launcherFolder = GetLauncherFolder();
    places.entranceBeside = FileExists(EntranceProgramIn(places.launcherFolder));
    places.isNetworkDrive = [](const std::wstring& root) { return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE; };
    // A refused entrance ends as a start that failed.
    const RestartPlan plan = PlanRestart(found, entrance, places);
    fw::Log("self-update restart: ENTRANCE given ", found, ", entrance beside the launcher ", places.entranceBeside, ": ", plan.step == RestartStep::Start ? "start the entrance" : plan.step == RestartStep::Refused ? "refused, not a program on a local disk" : plan.step == RestartStep::NoFolder ? "nothing to start (no folder)" : "no ENTRANCE argument");
    if (plan.step == RestartStep::NoFolder) return;  // nothing to start: the window keeps its status
    if (plan.step == RestartStep::Start) {
        m_bEnding = true;
        RefreshTaskbar();
        HandOverLogin();
        const bool started = StartProcess(plan.launch.program, plan.launch.directory, plan.launch.arguments);
        const DWORD error = ::GetLastError();
        fw::Log("self-update restart: ", ArgumentsForLog(plan.launch.program + L" " + plan.launch.arguments), started ? ": entrance started" : ": failed, win32 error ", started ? std::string() : std::to_string(error));
        if (started) {
            SetStatus(kStatusRestartSucceeded);
            // This window's chain holds the background window, its parent.
            SetCloseConfirmation(FALSE);
            EndProcess(LauncherEndReason::LauncherRestarted);
            return;
        }
        m_bEnding = false;
    }
    SetStatus(kRestartFailed);
    ShowErrorBox(kRestartFailed, kOneButtonBox, kDefaultCaption, kDefaultCaption);
    EndProcess(LauncherEndReason::RestartFailed);
}

std::wstring CMainForegroundDialog::GetLauncherFolder() { return GetModuleDirectory(); }

std::wstring CMainForegroundDialog::GetRootFolder() { return GetModuleDirectory(); }

void CMainForegroundDialog::HandOverLogin() {}

void CMainForegroundDialog::MinimizeWindow() {
    // The background window takes this window, which it owns, along.
    fw::Window* target = m_pLinkedDialog != nullptr ? static_cast<fw::Window*>(m_pLinkedDialog) : this;
    target->ShowWindow(SW_MINIMIZE);
}

void CMainForegroundDialog::RequestClose() { ::SendNotifyMessageW(Hwnd(), WM_CLOSE, 0, 0); }

void CMainForegroundDialog::OpenHomePage() {}

void CMainForegroundDialog::LoadTips() {
    for (const wchar_t* tip : kTips) m_tips.emplace_back(tip);
}

std::wstring CMainForegroundDialog::PickTip() {
    if (m_tips.empty()) LoadTips();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int number = std::rand();
    return m_tips[static_cast<size_t>(number) % m_tips.size()];
}

void CMainForegroundDialog::ShowNextTip() {
    m_tipsLabel.SetLabelText(PickTip());
    m_speedLine.OnTipShown();
}

// --- CFlashMainForegroundDialog -----------------------------------------------------------------

BOOL CFlashMainForegroundDialog::OnInitDialog() {
    CMainForegroundDialog::OnInitDialog();
    ApplyForegroundShape(Hwnd());
    StyleControls();
    m_environment.readLaunchArguments(&m_arguments);
    if (!m_arguments.Has("token")) {
        EndProcess(LauncherEndReason::NoLoginToken);
        return TRUE;
    }
    ShowNextTip();
    return TRUE;
}

BOOL CFlashMainForegroundDialog::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == IDC_MAIN_HOME_PAGE) {
        OpenHomePage();
        return TRUE;
    }
    return CMainForegroundDialog::OnCommand(id, code, control);
}

void CFlashMainForegroundDialog::LaunchGame() {
    std::wstring deviceId;
    GetDeviceId(&deviceId);
    const std::wstring resourceHash = CResourceManager::GetInstance()->GetResourceHash();
    StartGameProcess(BuildGameLaunch(GetRootFolder(), GetModulePath(), deviceId, resourceHash, m_arguments));
}

void CFlashMainForegroundDialog::HandOverLogin() {
    // The entrance is started with LAUNCHER_REBOOT=TRUE alone; the login and this launcher's path
    // reach it through the environment it inherits, never through a file. When they cannot be
    // put there the restart goes on all the same: the entrance then installs the update and asks
    // the player to start the game again.
    const bool handedOver = PutRestartHandover(m_arguments, GetModulePath());
    fw::Log("self-update restart: login handed over in the environment ", handedOver);
}

std::wstring CFlashMainForegroundDialog::GetLauncherFolder() { return GetModuleDirectory(); }

std::wstring CFlashMainForegroundDialog::GetRootFolder() { return GetModuleDirectory(); }

void CFlashMainForegroundDialog::OpenHomePage() {
    // Opened by the system's handler for the address, and only when the launcher is not elevated
    // and the build names an http(s) address; otherwise the button does nothing.
    const std::wstring address = BuiltInHomePage();
    if (DecideOutsideStart(OutsideProgram::HomePage, m_environment.elevation(), address) == OutsideStart::Start)
        m_environment.openAddress(address);
}
