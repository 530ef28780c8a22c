/*
 * Hosts the launcher's window group. OnInitDialog makes the host layered and fully transparent,
 * registers it as the application's main window, and creates the background window once, linking
 * it both ways. The first erase request has the background show the foreground, and the first
 * paint makes the host opaque and restores the group's stacking. Moves are passed to the linked
 * dialog; DragTracker turns mouse drags into offsets, and resizes re-place the group.
 */
#include "launcher/flash_dialog.h"

#include <utility>

#include "framework/application.h"
#include "res/resource_ids.h"
#include "ui/window_styles.h"

namespace {

constexpr BYTE kInvisible = 0;
constexpr BYTE kOpaque = 255;

}  // namespace

CFlashDialog::CFlashDialog(HWND parent, LauncherWindowEnvironment environment)
    : CDialogBase(IDD_MAIN_HOST, parent), m_environment(std::move(environment)) {}

CFlashDialog::~CFlashDialog() {
    // The background goes first: its window is owned by this one.
    m_pBackgroundDialog.reset();
}

// Virtual so that a subclass can supply a different background object. The background is created
// with no parent and takes the host's environment.
std::unique_ptr<CFlashMainBackgroundDialog> CFlashDialog::MakeBackground() {
    return std::make_unique<CFlashMainBackgroundDialog>(nullptr, m_environment);
}

BOOL CFlashDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    ModifyStyleEx(0, kLayeredPictureExStyle);
    ::SetLayeredWindowAttributes(Hwnd(), 0, kInvisible, LWA_ALPHA);
    m_bFirstPaint = TRUE;
    if (fw::Application* application = fw::Application::Current()) application->SetMainWindow(Hwnd());
    // A repeated OnInitDialog keeps the existing background, although the host is registered as
    // main window again.
    if (m_pBackgroundDialog) return TRUE;

    m_pBackgroundDialog = MakeBackground();
    // The host owns the new window. m_pHost and the link are set even when Create fails.
    if (m_pBackgroundDialog->Create(IDD_LAYERED_BACKGROUND, Hwnd())) m_pBackgroundDialog->ShowWindow(SW_SHOW);
    m_pBackgroundDialog->m_pHost = this;
    SetLinkedDialog(m_pBackgroundDialog.get());
    return TRUE;
}

BOOL CFlashDialog::OnEraseBkgnd(HDC) {
    if (!m_bForegroundShown) {
        m_bForegroundShown = TRUE;
        m_pBackgroundDialog->ShowForeground();
        // A zero move re-places the linked window relative to the host without shifting it.
        if (m_pLinkedDialog != nullptr) m_pLinkedDialog->MoveBy(0, 0);
    }
    return TRUE;  // the host never erases anything
}

void CFlashDialog::OnPaint() {
    PAINTSTRUCT paint;
    // The paint only validates the update region; the host draws nothing.
    if (::BeginPaint(Hwnd(), &paint) != nullptr) ::EndPaint(Hwnd(), &paint);
    if (m_bFirstPaint) {
        m_bFirstPaint = FALSE;
        ::SetLayeredWindowAttributes(Hwnd(), 0, kOpaque, LWA_ALPHA);
        // Showing the host has raised it, after the foreground appeared.
        if (m_pBackgroundDialog) m_pBackgroundDialog->KeepGroupOrder();
    }
}

void CFlashDialog::MoveBy(int dx, int dy) {
    if (m_pLinkedDialog != nullptr) m_pLinkedDialog->MoveBy(dx, dy);
}

void CFlashDialog::OnSize(UINT type, int cx, int cy) {
    CDialogBase::OnSize(type, cx, cy);
    // After a resize the linked window is lined up again by a zero move.
    MoveBy(0, 0);
}

void CFlashDialog::OnLButtonDown(UINT flags, POINT point) {
    m_dragTracker.Begin(Hwnd(), point);
    CDialogBase::OnLButtonDown(flags, point);
}

void CFlashDialog::OnMouseMove(UINT flags, POINT point) {
    int dx = 0;
    int dy = 0;
    // The group moves only while the tracker reports a drag in progress.
    if (m_dragTracker.Follow(&dx, &dy)) MoveBy(dx, dy);
    CDialogBase::OnMouseMove(flags, point);
}

void CFlashDialog::OnLButtonUp(UINT flags, POINT point) {
    m_dragTracker.End();
    CDialogBase::OnLButtonUp(flags, point);
}
