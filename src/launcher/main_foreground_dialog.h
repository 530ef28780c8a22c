#pragma once

// The launcher window's foreground: the progress bar, the status line, the tips and the minimise
// and close buttons, laid over the inner part of the layered background picture (whose piece it
// paints under its controls), and the controller of the whole update: it waits for the game to
// end, asks the notice service, starts the resource manager, handles every progress event and
// finally starts the game or restarts the launcher. What to show and do is decided in src/flow;
// the handlers here apply it, and the download state it shows is one value of the flow's
// (DownloadState). Worker threads reach it only through its ProgressQueue, whose wake posts the
// progress message. The piece
// of the picture under it comes from the background window (SetBackgroundImage of the toolkit's
// content window), pixel for pixel. What it reaches outside the process (free space, posting,
// the notice request's sending, the launch arguments, the end of the process) comes from the
// environment it is made with; what the taskbar button shows goes to the sink it is handed (the
// background window).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/launch_argument_map.h"
#include "flow/game_launch.h"
#include "flow/progress_events.h"
#include "flow/progress_queue.h"
#include "flow/speed_line.h"
#include "flow/update_steps.h"
#include "net/notice_request.h"
#include "ui/custom_label.h"
#include "ui/custom_progress.h"
#include "launcher/taskbar_sink.h"
#include "launcher/window_environment.h"
#include "ui/skin_button.h"
#include "ui/skin_ui_dialog.h"

class CMainForegroundDialog : public CSkinUIDialog {
public:
    // The message that wakes this window for every event of the update (wParam the state); the
    // handler takes the event from its ProgressQueue.
    static constexpr UINT kProgressMessage = WM_USER + 100;

    // Timers of the window and their periods (milliseconds).
    static constexpr UINT_PTR kBarTimer = 50000;        // progress bar refresh, always
    static constexpr UINT_PTR kGameWatchTimer = 50001;  // until the game has ended
    static constexpr UINT_PTR kLaunchTimer = 50002;     // once: start the game
    static constexpr UINT_PTR kRestartTimer = 50003;    // once: restart the launcher
    static constexpr UINT_PTR kSpeedTimer = 50005;      // the speed line, always
    static constexpr UINT_PTR kIdleWaitTimer = 50006;   // until the downloader is idle (run or batches)
    static constexpr UINT kBarPeriodMs = 50;
    static constexpr UINT kGameWatchPeriodMs = 500;
    static constexpr UINT kLaunchDelayMs = 30;
    static constexpr UINT kRestartDelayMs = 1000;
    static constexpr UINT kSpeedPeriodMs = 1000;
    // The downloader is asked this often whether its last batch has ended; the window goes on
    // handling everything else meanwhile.
    static constexpr UINT kIdleWaitPeriodMs = 16;

    // taskbar: not owned, outlives this window; may be null (nothing is shown on a button).
    CMainForegroundDialog(LauncherWindowEnvironment environment, TaskbarSink* taskbar, HWND parent = nullptr);
    ~CMainForegroundDialog() override;

    // Called for every WM_TIMER.
    virtual void HandleTimer(UINT_PTR id);
    virtual void HandleSize(UINT type, int cx, int cy);
    // Moves the controls to their places in design pixels times the interface scale.
    virtual void PlaceControls();
    virtual void StartGameWatch();
    virtual void LaunchGame();
    // The folder of the launcher's own files, and the folder holding game\ and version.txt.
    virtual std::wstring GetLauncherFolder();
    virtual std::wstring GetRootFolder();
    virtual void MinimizeWindow();
    virtual void RequestClose();
    virtual void OpenHomePage();
    virtual void LoadTips();
    virtual void ShowNextTip();
    virtual std::wstring PickTip();

    // Sends the notice request (again, on a retry).
    void StartNoticeRequest();
    void HandleNoticeResult(const std::wstring& packageUrl, RequestNoticeResult result,
                            const std::vector<std::wstring>& codeList);
    // One event of the update, on this window's thread; the record goes when it returns.
    LRESULT HandleProgressMessage(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record);
    void CheckDiskSpaceAndDownload(int64_t total);
    // Starts the game (the folders and the command line from src/flow) and ends the launcher.
    void StartGameProcess(const ProcessLaunch& launch);

    // The way workers reach this window; exists from OnInitDialog on.
    std::shared_ptr<ProgressQueue> Mailbox() const { return m_pMailbox; }

    BOOL m_bNoticePending = TRUE;  // the notice request has not been sent yet
    QXNoticeRequest m_notice;
    DownloadState m_download;  // counts, bar, stage key, retries: changed only by the flow's decisions
    CSpeedLine m_speedLine;    // samples, stall count and status templates
    CCustomProgress m_progressBar;
    CCustomLabel m_statusLabel;
    CSkinButton m_minimizeButton;
    CSkinButton m_closeButton;
    CCustomLabel m_tipsLabel;
    std::vector<std::wstring> m_tips;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnTimer(UINT_PTR id) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    BOOL OnCommand(int id, int code, HWND control) override;

    // The label styles and the button pictures.
    void StyleControls();
    // Shows a text in the status label and repaints it at once.
    void SetStatus(const std::wstring& text);
    // The restart after a launcher update (the restart timer's tick).
    void RestartLauncher();
    // Just before the restart starts the entrance: hands the player's login over to it. This
    // window holds no login; the launcher's window does.
    virtual void HandOverLogin();
    // Ends the launcher for this reason; callers return at once after it.
    void EndProcess(LauncherEndReason reason);

    const LauncherWindowEnvironment m_environment;

private:
    void WatchGame();
    void UpdateSpeedLine();
    // A box that reports a failure: the taskbar button shows the error state while it is open.
    int ShowErrorBox(const std::wstring& text, int style, const std::wstring& firstButton,
                     const std::wstring& secondButton);
    // An update error: "重试" starts over from the notice request, "退出" ends (after the cache
    // offer, when asked for).
    void HandleUpdateError(const std::wstring& text, bool offerCacheDeletion);
    void RefreshTaskbar();
    // Starts the resource manager's run at this address, reporting into this window's queue; a
    // worker of the last run still ending puts it off until the downloader is idle.
    void StartRun(const std::wstring& packageUrl);
    // The idle wait's tick: the run or the batches that waited for it.
    void OnIdleWait();

    std::shared_ptr<ProgressQueue> m_pMailbox;
    std::wstring m_pendingRunAddress;  // a run waits for the idle downloader
    bool m_bBatchesPending = false;    // the batches wait for the idle downloader
    TaskbarSink* const m_pTaskbar;
    int m_nErrorBoxesOpen = 0;
    bool m_bEnding = false;            // the game or the restart is being started
};

class CFlashMainForegroundDialog : public CMainForegroundDialog {
public:
    CFlashMainForegroundDialog(LauncherWindowEnvironment environment, TaskbarSink* taskbar, HWND parent = nullptr)
        : CMainForegroundDialog(std::move(environment), taskbar, parent) {}

    void LaunchGame() override;
    std::wstring GetLauncherFolder() override;
    std::wstring GetRootFolder() override;
    void OpenHomePage() override;
    void HandOverLogin() override;

    // The login parameters of the command line, read in OnInitDialog.
    LaunchArgumentMap m_arguments;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(int id, int code, HWND control) override;
};
