#pragma once

// What the taskbar button shows of the update: the downloaded fraction while bytes flow, paused
// while the speed line waits for the network, the error state while an error box is open, and
// nothing before a download, after it, or once the game or the restart starts.

#include <cstdint>

enum class TaskbarMode {
    None,
    Normal,  // completed of total
    Paused,  // the last fraction, waiting for the network
    Error,   // an error box is open
};

struct TaskbarView {
    TaskbarMode mode = TaskbarMode::None;
    uint64_t completed = 0;
    uint64_t total = 0;

    bool operator==(const TaskbarView& other) const {
        return mode == other.mode && completed == other.completed && total == other.total;
    }
    bool operator!=(const TaskbarView& other) const { return !(*this == other); }
};

// What the window knows at a moment.
struct TaskbarInputs {
    bool ending = false;        // the game or the restart is being started
    bool errorBoxOpen = false;
    bool downloading = false;   // the speed line runs
    bool waiting = false;       // the speed line shows the waiting text
    int64_t downloaded = 0;
    int64_t total = 0;
};

TaskbarView DecideTaskbarView(const TaskbarInputs& inputs);
