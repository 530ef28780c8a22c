#include "launcher/taskbar_progress.h"

namespace {

// The shell's interface on the user-interface thread, which joins a single-threaded apartment
// for it once (the process ends without leaving it).
ITaskbarList3* CreateShellTaskbar() {
    const HRESULT joined = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(joined) && joined != RPC_E_CHANGED_MODE) return nullptr;
    ITaskbarList3* taskbar = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&taskbar)))) {
        return nullptr;
    }
    if (FAILED(taskbar->HrInit())) {
        taskbar->Release();
        return nullptr;
    }
    return taskbar;
}

TBPFLAG FlagOf(TaskbarMode mode) {
    switch (mode) {
    case TaskbarMode::Normal: return TBPF_NORMAL;
    case TaskbarMode::Paused: return TBPF_PAUSED;
    case TaskbarMode::Error: return TBPF_ERROR;
    case TaskbarMode::None: break;
    }
    return TBPF_NOPROGRESS;
}

}  // namespace

TaskbarProgress::TaskbarProgress(Factory factory) : m_factory(std::move(factory)) {
    if (!m_factory) m_factory = CreateShellTaskbar;
}

TaskbarProgress::~TaskbarProgress() {
    if (m_pTaskbar != nullptr) m_pTaskbar->Release();
}

UINT TaskbarProgress::ButtonCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::OnButtonCreated(HWND window) {
    if (m_pTaskbar == nullptr) m_pTaskbar = m_factory();
    m_bShownValid = false;  // a new button shows nothing yet
    Apply(window);
}

void TaskbarProgress::Show(HWND window, const TaskbarView& view) {
    m_view = view;
    Apply(window);
}

void TaskbarProgress::Apply(HWND window) {
    if (m_pTaskbar == nullptr || window == nullptr) return;
    if (m_bShownValid && m_shown == m_view) return;
    const bool modeChanged = !m_bShownValid || m_shown.mode != m_view.mode;
    if (modeChanged) m_pTaskbar->SetProgressState(window, FlagOf(m_view.mode));
    if (m_view.mode != TaskbarMode::None) {
        // Before any fraction is known an error shows a full red bar rather than none at all,
        // and a pause an empty one.
        if (m_view.total > 0) {
            m_pTaskbar->SetProgressValue(window, m_view.completed, m_view.total);
        } else {
            m_pTaskbar->SetProgressValue(window, m_view.mode == TaskbarMode::Error ? 1 : 0, 1);
        }
    }
    m_shown = m_view;
    m_bShownValid = true;
}
