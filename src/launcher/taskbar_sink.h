#pragma once

#include "flow/taskbar_view.h"

// Where the foreground window shows what the taskbar button should say of the update. The
// background window, which carries the button, is the launcher's sink; it hands itself to the
// foreground it makes and outlives it.
class TaskbarSink {
public:
    virtual ~TaskbarSink() = default;
    virtual void ShowTaskbarProgress(const TaskbarView& view) = 0;
};
