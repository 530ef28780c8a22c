#include "flow/taskbar_view.h"

TaskbarView DecideTaskbarView(const TaskbarInputs& inputs) {
    TaskbarView view;
    if (inputs.ending) return view;
    // The fraction stays visible behind the error and the pause, as far as it is known.
    if (inputs.total > 0 && inputs.downloaded >= 0) {
        view.total = static_cast<uint64_t>(inputs.total);
        view.completed = inputs.downloaded > inputs.total ? view.total : static_cast<uint64_t>(inputs.downloaded);
    }
    if (inputs.errorBoxOpen) {
        view.mode = TaskbarMode::Error;
    } else if (!inputs.downloading) {
        view = TaskbarView();
    } else if (inputs.waiting) {
        view.mode = TaskbarMode::Paused;
    } else if (view.total > 0) {
        view.mode = TaskbarMode::Normal;
    } else {
        view = TaskbarView();
    }
    return view;
}
