#pragma once

// The launcher's progress on its taskbar button, through the shell's ITaskbarList3. The button
// belongs to the background window; the interface is only used once the shell has told that
// window its button exists (the registered message "TaskbarButtonCreated"), and it is asked again
// whenever the shell says so (after the shell restarted). A view is applied only when it differs
// from the one shown.

#include <windows.h>
#include <shobjidl.h>

#include <functional>

#include "flow/taskbar_view.h"

class TaskbarProgress {
public:
    // Gives a new reference to the shell's taskbar interface, or null; tests hand in their own.
    using Factory = std::function<ITaskbarList3*()>;

    explicit TaskbarProgress(Factory factory = nullptr);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The message the shell sends a window once its taskbar button exists.
    static UINT ButtonCreatedMessage();

    // The window's button exists (again): take the interface and show the current view on it.
    void OnButtonCreated(HWND window);
    // Shows the view on the window's button once the button exists; until then it is kept.
    void Show(HWND window, const TaskbarView& view);

    const TaskbarView& CurrentView() const { return m_view; }

private:
    void Apply(HWND window);

    Factory m_factory;
    ITaskbarList3* m_pTaskbar = nullptr;  // one reference, released on destruction
    TaskbarView m_view;                   // what should be shown
    TaskbarView m_shown;                  // what the button shows
    bool m_bShownValid = false;
};
