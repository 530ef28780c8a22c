#include "ui/layered_background_dialog.h"

#include "framework/scoped_handle.h"
#include "res/resource_ids.h"
#include "ui/png_image.h"
#include "ui/ui_scale.h"
#include "ui/window_placement.h"
#include "ui/window_styles.h"

namespace {

// Where the content lies inside the frame: its left and top insets scaled, truncated.
POINT ContentOffset(const CDialogBase& content, float scale) {
    return {static_cast<int>(scale * static_cast<float>(content.m_nInsetLeft)),
            static_cast<int>(scale * static_cast<float>(content.m_nInsetTop))};
}

}  // namespace

CLayeredBackgroundDialog::CLayeredBackgroundDialog(int imageId, HWND parent)
    : CDialogBase(IDD_LAYERED_BACKGROUND, parent), m_pImage(LoadPngImage(imageId)),
      m_nImageId(imageId) {
    const float scale = GetUiScale();
    m_nWidth = static_cast<int>(static_cast<float>(m_pImage->GetWidth()) * scale);
    m_nHeight = static_cast<int>(static_cast<float>(m_pImage->GetHeight()) * scale);
}

BOOL CLayeredBackgroundDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    UpdateLayered();
    return TRUE;
}

void CLayeredBackgroundDialog::UpdateLayered() {
    if (m_bUpdating || Hwnd() == nullptr) return;
    m_bUpdating = TRUE;

    const RECT rect = GetWindowRect();
    POINT destination = {rect.left, rect.top};
    SIZE size = {m_nWidth, m_nHeight};

    fw::WindowDc windowDc(Hwnd());
    fw::UniqueMemoryDc memoryDc(::CreateCompatibleDC(windowDc.Get()));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_nWidth;
    info.bmiHeader.biHeight = -m_nHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    fw::UniqueBitmap dib;
    if (memoryDc && m_nWidth > 0 && m_nHeight > 0) {
        dib.Reset(::CreateDIBSection(windowDc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (dib && bits != nullptr) {
        ZeroMemory(bits, static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 4);
        ModifyStyleEx(0, kLayeredPictureExStyle);
        fw::SelectedObject selected(memoryDc.Get(), dib.Get());
        {
            Gdiplus::Graphics graphics(memoryDc.Get());
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
            graphics.DrawImage(m_pImage.get(), 0, 0, m_nWidth, m_nHeight);
        }
        POINT source = {0, 0};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(m_nAlpha), AC_SRC_ALPHA};
        ::UpdateLayeredWindow(Hwnd(), windowDc.Get(), &destination, &size, memoryDc.Get(),
                              &source, 0, &blend, ULW_ALPHA);
    }
    m_bUpdating = FALSE;
}

void CLayeredBackgroundDialog::ShowCentered() {
    ShowWindow(SW_SHOWNORMAL);
    RECT desktop = {};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    const RECT rect = GetWindowRect();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int x = (desktop.right - desktop.left) / 2 - width / 2;
    const int y = (desktop.bottom - desktop.top) / 2 - height / 2;
    ::SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

std::unique_ptr<Gdiplus::Bitmap> CLayeredBackgroundDialog::LayoutGroup(
    const CDialogBase* content, std::initializer_list<HWND> cornerWindows) {
    const RECT frame = GetWindowRect();
    std::unique_ptr<Gdiplus::Bitmap> underContent;
    if (content != nullptr && content->Hwnd() != nullptr) {
        const float scale = GetUiScale();
        const int width = static_cast<int>(
            static_cast<float>(frame.right - frame.left) -
            scale * static_cast<float>(content->m_nInsetLeft + content->m_nInsetRight));
        const int height = static_cast<int>(
            static_cast<float>(frame.bottom - frame.top) -
            scale * static_cast<float>(content->m_nInsetTop + content->m_nInsetBottom));
        const POINT inset = ContentOffset(*content, scale);
        PlaceWindow(content->Hwnd(), frame.left, frame.top, width, height);
        MoveWindowTo(content->Hwnd(), frame.left + inset.x, frame.top + inset.y);

        // The same rectangle in unscaled picture pixels.
        underContent = LoadPngBitmap(
            m_nImageId, static_cast<int>(static_cast<float>(inset.x) / scale),
            static_cast<int>(static_cast<float>(inset.y) / scale),
            static_cast<int>(static_cast<float>(width) / scale),
            static_cast<int>(static_cast<float>(height) / scale));
    }
    for (HWND corner : cornerWindows) MoveWindowTo(corner, frame.left, frame.top);
    return underContent;
}

void CLayeredBackgroundDialog::MoveGroupBy(int dx, int dy, const CDialogBase* content,
                                           std::initializer_list<HWND> cornerWindows) {
    if (!m_bInitialized || Hwnd() == nullptr) return;
    const RECT frame = GetWindowRect();
    const int x = frame.left + dx;
    const int y = frame.top + dy;
    HDWP batch = ::BeginDeferWindowPos(2 + static_cast<int>(cornerWindows.size()));
    if (batch == nullptr) return;
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    batch = ::DeferWindowPos(batch, Hwnd(), nullptr, x, y, 0, 0, flags);
    if (batch != nullptr && content != nullptr && content->Hwnd() != nullptr) {
        const POINT inset = ContentOffset(*content, GetUiScale());
        batch = ::DeferWindowPos(batch, content->Hwnd(), nullptr, x + inset.x, y + inset.y, 0, 0,
                                 flags);
    }
    for (HWND corner : cornerWindows) {
        if (batch == nullptr) break;
        if (corner == nullptr || !::IsWindow(corner)) continue;
        batch = ::DeferWindowPos(batch, corner, nullptr, x, y, 0, 0, flags);
    }
    if (batch != nullptr) ::EndDeferWindowPos(batch);
}

void CLayeredBackgroundDialog::OnMove(int, int) {}

void CLayeredBackgroundDialog::OnSize(UINT type, int cx, int cy) {
    CDialogBase::OnSize(type, cx, cy);
    UpdateLayered();
}

BOOL CLayeredBackgroundDialog::OnEraseBkgnd(HDC) { return TRUE; }

void CLayeredBackgroundDialog::OnLButtonDown(UINT flags, POINT point) {
    m_dragTracker.Begin(Hwnd());
    SetForegroundWindow();
    CDialogBase::OnLButtonDown(flags, point);
}

void CLayeredBackgroundDialog::OnMouseMove(UINT flags, POINT point) {
    int dx = 0;
    int dy = 0;
    if (m_dragTracker.Follow(&dx, &dy)) MoveBy(dx, dy);
    CDialogBase::OnMouseMove(flags, point);
}

void CLayeredBackgroundDialog::OnLButtonUp(UINT flags, POINT point) {
    m_dragTracker.End();
    CDialogBase::OnLButtonUp(flags, point);
}
