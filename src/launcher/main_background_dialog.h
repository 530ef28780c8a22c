#pragma once

// The launcher window's picture: a layered window showing the main background picture with
// per-pixel transparency. It carries the taskbar button, holds the foreground window (the
// controls and the update flow) over its inner part, moves the group as one, shows every message
// box of the launcher centred over the picture, and asks before the launcher is closed. It keeps
// the group's z-order on a timer of its own, and is the taskbar sink of the foreground it makes.
// The environment it is made with (see window_environment.h) gives it the taskbar interface and
// the end of the process, and goes on to its foreground.

#include <memory>

#include "flow/taskbar_view.h"
#include "launcher/taskbar_progress.h"
#include "launcher/taskbar_sink.h"
#include "launcher/window_environment.h"
#include "ui/layered_background_dialog.h"

class CFlashDialog;
class CMainForegroundDialog;

class CMainBackgroundDialog : public CLayeredBackgroundDialog, public TaskbarSink {
public:
    // The group's z-order is looked at this often once the foreground is shown (milliseconds).
    static constexpr UINT_PTR kGroupOrderTimer = 50100;
    static constexpr UINT kGroupOrderPeriodMs = 50;

    // Loads and sizes the picture but keeps it fully transparent until the foreground is shown.
    CMainBackgroundDialog(int imageId, HWND parent, LauncherWindowEnvironment environment = LauncherWindowEnvironment());
    ~CMainBackgroundDialog() override;

    virtual void CreateForeground();
    // Sizes and places the foreground at its insets, gives it the picture under it, and keeps
    // the host (HostWindow) at this window's corner.
    virtual void LayoutChildren();

    // Moves the group: this window, the foreground at its insets, the host at the corner.
    void MoveBy(int dx, int dy) override;
    int ShowMessageBox(HWND owner, const std::wstring& text, int style, const std::wstring& firstButton,
                       const std::wstring& secondButton, int option) override;
    void ShowLinked(int command) override;
    void ActivateLinked() override;

    // What the taskbar button shows of the update.
    void ShowTaskbarProgress(const TaskbarView& view) override;
    // Mends the group's z-order (host, this picture, foreground, open boxes, from the bottom up)
    // when it is wrong; cheap when it is right, so it runs on this window's group-order timer.
    void KeepGroupOrder();

    std::unique_ptr<CMainForegroundDialog> m_pForeground;

protected:
    BOOL OnInitDialog() override;
    void OnMove(int x, int y) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    // The window under this one at its corner, if any.
    virtual HWND HostWindow() const;
    // From now on the group's z-order is mended whenever the system has changed it behind the
    // launcher's back (see KeepGroupOrder).
    void StartKeepingGroupOrder();

    const LauncherWindowEnvironment m_environment;
    TaskbarProgress m_taskbar;
};

class CFlashMainBackgroundDialog : public CMainBackgroundDialog {
public:
    explicit CFlashMainBackgroundDialog(HWND parent = nullptr,
                                        LauncherWindowEnvironment environment = LauncherWindowEnvironment());

    // Creates the foreground once, lays it out and makes the picture visible.
    void ShowForeground();

    // The foreground comes from ShowForeground instead.
    void CreateForeground() override {}
    // The confirmed close: starts the sibling client (unless the launcher runs elevated), keeps
    // what was stored, stops the downloads and ends the launcher.
    void OnBeforeClose() override;

    CFlashDialog* m_pHost = nullptr;  // not owned: the host owns this window

protected:
    // The foreground window object, made with this window's environment and this window as its
    // taskbar sink; tests make their own.
    virtual std::unique_ptr<CMainForegroundDialog> MakeForeground();
    HWND HostWindow() const override;
};
