#pragma once

// The launcher's host: the modal dialog the application runs for the whole life of the launcher.
// It creates the background window (which has the picture and the taskbar button) and, on its
// first erase request, has it show the foreground; it is see-through until its first paint and
// lies under the picture at its top-left corner. Drags on it move the group; close requests go
// to the background window. The environment it is made with goes on to the background window.

#include <memory>

#include "ui/dialog_base.h"
#include "ui/drag_tracker.h"
#include "launcher/main_background_dialog.h"
#include "launcher/window_environment.h"

class CFlashDialog : public CDialogBase {
public:
    explicit CFlashDialog(HWND parent = nullptr, LauncherWindowEnvironment environment = LauncherWindowEnvironment());
    ~CFlashDialog() override;

    void MoveBy(int dx, int dy) override;

    std::unique_ptr<CFlashMainBackgroundDialog> m_pBackgroundDialog;
    DragTracker m_dragTracker;
    BOOL m_bForegroundShown = FALSE;  // the first erase request has shown the foreground
    BOOL m_bFirstPaint = FALSE;       // set until the first paint makes the host opaque

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    // The background window object; tests make their own.
    virtual std::unique_ptr<CFlashMainBackgroundDialog> MakeBackground();

    const LauncherWindowEnvironment m_environment;
};
