/*
 * Runs a box's layered frame and its content window as a group. OnInitDialog centres the frame,
 * creates and shows the content, and grows the frame when the content needs more height. It then
 * places the content and hands it the picture under it; moves and activation reach both windows.
 */
#include "ui/skin_dialog.h"

#include "ui/message_box.h"

CSkinDialog::CSkinDialog(int imageId, HWND parent) : CLayeredBackgroundDialog(imageId, parent) {}

CSkinDialog::~CSkinDialog() {
    // The content window goes first: it is owned by the frame's window.
    m_pContent.reset();
    m_pAnchorRect.reset();
}

void CSkinDialog::PlaceOverAnchor() {
    const RECT frame = GetWindowRect();
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // A stale parent handle counts as none.
    HWND parent = Parent() != nullptr && ::IsWindow(Parent()) ? Parent() : nullptr;
    if (m_pAnchorRect || parent != nullptr) {
        RECT anchor = {};
        if (m_pAnchorRect) {
            anchor = *m_pAnchorRect;
        } else {
            ::GetWindowRect(parent, &anchor);
        }
        // With an anchor from 100 to 500 and a 301-pixel frame, the integer halves give x = 100 +
        // (200 - 150) = 150.
        const int x = anchor.left + ((anchor.right - anchor.left) / 2 - width / 2);
        const int y = anchor.top + ((anchor.bottom - anchor.top) / 2 - height / 2);
        ::SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        ShowCentered();
    }
}

BOOL CSkinDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    UpdateLayered();
    PlaceOverAnchor();

    // The public content may be set before the dialog runs; otherwise it is made from the
    // template.
    if (!m_pContent) m_pContent = std::make_unique<CSkinUIDialog>(m_nContentTemplate, Hwnd());
    m_pContent->m_bInitialized = m_bInitialized;
    m_pContent->SetLinkedDialog(this);
    // Shown only when creation succeeds.
    if (m_pContent->Create(m_nContentTemplate, Hwnd())) m_pContent->ShowWindow(SW_SHOW);
    // A content that needs more room than the picture gives makes the frame taller, still
    // centred where it was to be.
    if (m_pContent->Hwnd() != nullptr && m_nGrowTop < m_nGrowBottom) {
        const int extra = m_pContent->ExtraHeightNeeded();
        if (extra > 0) {
            StretchHeightBy(extra, m_nGrowTop, m_nGrowBottom);
            // The new height changes the centred position, so the frame is placed again.
            PlaceOverAnchor();
        }
    }
    // Runs after any growth so the content gets its final place and picture.
    LayoutContent();

    // No taskbar button for a box.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    return TRUE;
}

void CSkinDialog::LayoutContent() {
    if (!m_pContent) return;
    PlaceGroup(m_pContent.get());
    if (auto underContent = PictureUnder(m_pContent.get())) {
        m_pContent->SetBackgroundImage(std::move(underContent));
    }
}

void CSkinDialog::MoveBy(int dx, int dy) { MoveGroupBy(dx, dy, m_pContent.get()); }

int CSkinDialog::ShowMessageBox(HWND, const std::wstring& text, int style,
                                const std::wstring& firstButton, const std::wstring& secondButton,
                                int option) {
    // The owner argument is not used: the box always goes over this frame and its content.
    return ShowMessageBoxOverFrame(Hwnd(), m_pContent ? m_pContent->Hwnd() : nullptr, text, style,
                                   firstButton, secondButton, option);
}

void CSkinDialog::ActivateLinked() {
    // The frame comes forward last, so it is the window left in the foreground.
    if (m_pContent && m_pContent->Hwnd() != nullptr) m_pContent->SetForegroundWindow();
    SetForegroundWindow();
}
