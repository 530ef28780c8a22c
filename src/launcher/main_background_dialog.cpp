#include "launcher/main_background_dialog.h"

#include <utility>
#include <vector>

#include "app/process_start.h"
#include "flow/outside_starts.h"
#include "flow/process_end.h"
#include "flow/update_steps.h"
#include "res/resource_ids.h"
#include "launcher/flash_dialog.h"
#include "launcher/main_foreground_dialog.h"
#include "ui/message_box.h"
#include "ui/skin_dialog.h"
#include "framework/log.h"

namespace {

constexpr int kInvisible = 0;
constexpr int kOpaque = 255;

// True when window a lies above window b in the z-order.
bool IsAbove(HWND a, HWND b) {
    for (HWND window = ::GetWindow(a, GW_HWNDPREV); window != nullptr; window = ::GetWindow(window, GW_HWNDPREV)) {
        if (window == b) return false;
    }
    return true;
}

}  // namespace

CMainBackgroundDialog::CMainBackgroundDialog(int imageId, HWND parent, LauncherWindowEnvironment environment)
    : CLayeredBackgroundDialog(imageId, parent),
      m_environment(std::move(environment)),
      m_taskbar(m_environment.taskbar) {
    m_nAlpha = kInvisible;
}

CMainBackgroundDialog::~CMainBackgroundDialog() {
    // The foreground goes first: its window is owned by this one.
    m_pForeground.reset();
}

BOOL CMainBackgroundDialog::OnInitDialog() {
    m_bInitialized = TRUE;
    CDialogBase::OnInitDialog();
    UpdateLayered();
    ShowCentered();
    CreateForeground();
    return TRUE;
}

void CMainBackgroundDialog::CreateForeground() {}

void CMainBackgroundDialog::LayoutChildren() {
    PlaceGroup(m_pForeground.get(), {HostWindow()});
    if (auto piece = PictureUnder(m_pForeground.get())) m_pForeground->SetBackgroundImage(std::move(piece));
}

void CMainBackgroundDialog::MoveBy(int dx, int dy) { MoveGroupBy(dx, dy, m_pForeground.get(), {HostWindow()}); }

int CMainBackgroundDialog::ShowMessageBox(HWND, const std::wstring& text, int style, const std::wstring& firstButton,
                                          const std::wstring& secondButton, int option) {
    HWND content = m_pForeground ? m_pForeground->Hwnd() : nullptr;
    return ShowMessageBoxOverFrame(Hwnd(), content, text, style, firstButton, secondButton, option);
}

void CMainBackgroundDialog::ShowLinked(int command) {
    if (m_pForeground) m_pForeground->ShowWindow(command);
    ShowWindow(command);
    const std::vector<CSkinDialog*>& boxes = OpenMessageBoxes();
    if (boxes.empty()) return;
    CSkinDialog* newest = boxes.back();
    const int boxCommand = command != SW_HIDE ? SW_SHOW : SW_HIDE;
    if (newest->m_pContent) newest->m_pContent->ShowWindow(boxCommand);
    newest->ShowWindow(boxCommand);
}

void CMainBackgroundDialog::ActivateLinked() {
    // A window of another program may hold the foreground: join its input for the moment, so
    // that this window may take the foreground from it.
    const DWORD own = ::GetCurrentThreadId();
    const DWORD other = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    const bool attached = other != 0 && other != own && ::AttachThreadInput(own, other, TRUE);
    ShowWindow(SW_SHOWNORMAL);
    ::SetWindowPos(Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetWindowPos(Hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow();
    if (attached) ::AttachThreadInput(own, other, FALSE);
}

void CMainBackgroundDialog::OnMove(int, int) { MoveBy(0, 0); }

void CMainBackgroundDialog::OnSize(UINT type, int cx, int cy) {
    CLayeredBackgroundDialog::OnSize(type, cx, cy);
    LayoutChildren();
    KeepGroupOrder();  // a restore raises this window
}

LRESULT CMainBackgroundDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TaskbarProgress::ButtonCreatedMessage()) {
        m_taskbar.OnButtonCreated(Hwnd());
        return 0;
    }
    return CLayeredBackgroundDialog::WindowProc(message, wParam, lParam);
}

void CMainBackgroundDialog::OnTimer(UINT_PTR id) {
    if (id == kGroupOrderTimer) {
        KeepGroupOrder();
        return;
    }
    CLayeredBackgroundDialog::OnTimer(id);
}

void CMainBackgroundDialog::StartKeepingGroupOrder() { SetTimer(kGroupOrderTimer, kGroupOrderPeriodMs); }

void CMainBackgroundDialog::KeepGroupOrder() {
    // Each window of the group is owned by the one below it: the host, this picture, the
    // foreground, then each open box's frame and content. The system keeps a window's owned
    // windows above it, but not always the windows owned by those (raising the host can leave
    // the foreground under the picture, or the host over both), and a click meant for the
    // foreground would then land on the picture. A wrong order is mended by placing the group
    // again.
    std::vector<HWND> order;
    if (HWND host = HostWindow()) order.push_back(host);
    order.push_back(Hwnd());
    if (m_pForeground && m_pForeground->Hwnd() != nullptr) order.push_back(m_pForeground->Hwnd());
    for (CSkinDialog* box : OpenMessageBoxes()) {
        if (box->Hwnd() != nullptr) order.push_back(box->Hwnd());
        if (box->m_pContent && box->m_pContent->Hwnd() != nullptr) order.push_back(box->m_pContent->Hwnd());
    }
    bool ordered = true;
    for (size_t i = 1; i < order.size() && ordered; ++i) ordered = IsAbove(order[i], order[i - 1]);
    if (ordered) return;
    // Top down: the topmost window of the group first, then each one directly under the one
    // above it. Raising each to the top from the bottom up is not enough where the system keeps
    // an owned window just above its owner instead of at the top.
    HWND above = HWND_TOP;
    for (auto window = order.rbegin(); window != order.rend(); ++window) {
        ::SetWindowPos(*window, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        above = *window;
    }
}

HWND CMainBackgroundDialog::HostWindow() const { return nullptr; }

void CMainBackgroundDialog::ShowTaskbarProgress(const TaskbarView& view) { m_taskbar.Show(Hwnd(), view); }

// --- CFlashMainBackgroundDialog -----------------------------------------------------------------

CFlashMainBackgroundDialog::CFlashMainBackgroundDialog(HWND parent, LauncherWindowEnvironment environment)
    : CMainBackgroundDialog(IDB_MAIN_BACKGROUND, parent, std::move(environment)) {}

std::unique_ptr<CMainForegroundDialog> CFlashMainBackgroundDialog::MakeForeground() {
    return std::make_unique<CFlashMainForegroundDialog>(m_environment, this);
}

HWND CFlashMainBackgroundDialog::HostWindow() const { return m_pHost != nullptr ? m_pHost->Hwnd() : nullptr; }

void CFlashMainBackgroundDialog::ShowForeground() {
    if (!m_pForeground) {
        m_pForeground = MakeForeground();
        m_pForeground->SetLinkedDialog(this);
        if (m_pForeground->Create(IDD_MAIN_FOREGROUND, Hwnd())) m_pForeground->ShowWindow(SW_SHOW);
        LayoutChildren();
        StartKeepingGroupOrder();
    }
    m_nAlpha = kOpaque;
    UpdateLayered();
}

void CFlashMainBackgroundDialog::OnBeforeClose() {
    // The App Paths client is named in the player's own registry: never started elevated.
    const bool startClient = DecideOutsideStart(OutsideProgram::SiblingClient, m_environment.elevation(),
                                                std::wstring()) == OutsideStart::Start;
    fw::Log("close confirmed: ", startClient ? "the sibling client starts, " : "the sibling client is not started (elevated), ",
            "version.txt is saved and the transfers stop");
    if (startClient) m_environment.startSiblingClient();
    StopUpdate();
    m_environment.end(LauncherEndReason::PlayerClosed);
}
