#pragma once

// The launcher window's picture: a layered window showing the main background picture with
// per-pixel transparency. It carries the taskbar button, holds the foreground window (the
// controls and the update flow) over its inner part, moves the group as one, shows every message
// box of the launcher centred over the picture, and asks before the launcher is closed.

#include <memory>

#include "flow/taskbar_view.h"
#include "launcher/taskbar_progress.h"
#include "ui/layered_background_dialog.h"

class CFlashDialog;
class CMainForegroundDialog;

class CMainBackgroundDialog : public CLayeredBackgroundDialog {
public:
    // Loads and sizes the picture but keeps it fully transparent until the foreground is shown.
    CMainBackgroundDialog(int imageId, HWND parent);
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
    void ShowTaskbarProgress(const TaskbarView& view);
    // Mends the group's z-order (host, this picture, foreground, open boxes, from the bottom up)
    // when it is wrong; cheap when it is right, so the foreground calls it on its bar timer.
    void KeepGroupOrder();

    std::unique_ptr<CMainForegroundDialog> m_pForeground;
    // Replaced by tests before the window exists, to see what reaches the taskbar.
    std::unique_ptr<TaskbarProgress> m_pTaskbar;

protected:
    BOOL OnInitDialog() override;
    void OnMove(int x, int y) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The window under this one at its corner, if any.
    virtual HWND HostWindow() const;
};

class CFlashMainBackgroundDialog : public CMainBackgroundDialog {
public:
    explicit CFlashMainBackgroundDialog(HWND parent = nullptr);

    // Creates the foreground once, lays it out and makes the picture visible.
    void ShowForeground();

    // The foreground comes from ShowForeground instead.
    void CreateForeground() override {}
    // The confirmed close: starts the sibling client, keeps what was stored, stops the downloads
    // and ends the launcher.
    void OnBeforeClose() override;

    CFlashDialog* m_pHost = nullptr;  // not owned: the host owns this window

protected:
    // The foreground window object; tests make their own.
    virtual std::unique_ptr<CMainForegroundDialog> MakeForeground();
    HWND HostWindow() const override;
};
