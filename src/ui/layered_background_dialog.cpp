/*
 * Shows a dialog as a per-pixel-alpha layered window painted from one PNG, and keeps a content
 * window and corner windows lined up with it. The constructor fixes the scaled size. UpdateLayered
 * renders ShownPicture, which is cached at the current size and made again after StretchHeightBy,
 * into a 32-bit top-down DIB and passes it to UpdateLayeredWindow; m_bUpdating guards it against
 * re-entry. ContentArea turns the content's unscaled insets into a rectangle in window
 * coordinates, and PlaceGroup, LayoutGroup, PictureUnder and MoveGroupBy all share it. Mouse
 * messages feed m_dragTracker, whose offsets go to MoveBy.
 */
#include "ui/layered_background_dialog.h"

#include <algorithm>

#include "framework/scoped_handle.h"
#include "res/resource_ids.h"
#include "ui/png_image.h"
#include "ui/ui_scale.h"
#include "ui/window_placement.h"
#include "ui/window_styles.h"

namespace {

// Where the content lies inside the frame: its left and top insets scaled, truncated.
POINT ContentOffset(const CDialogBase& content, float scale) {
    // Each inset is truncated toward zero on its own: with scale 1.5 and a left inset of 7, the
    // offset is 10 (10.5 cut).
    return {static_cast<int>(scale * static_cast<float>(content.m_nInsetLeft)),
            static_cast<int>(scale * static_cast<float>(content.m_nInsetTop))};
}

}  // namespace

// The size is the picture's pixel size times the UI scale, truncated: a 300 by 200 picture at
// scale 1.25 gives 375 by 250.
CLayeredBackgroundDialog::CLayeredBackgroundDialog(int imageId, HWND parent)
    : CDialogBase(IDD_LAYERED_BACKGROUND, parent), m_pImage(LoadPngImage(imageId)),
      m_nImageId(imageId) {
    const float scale = GetUiScale();
    m_nWidth = static_cast<int>(static_cast<float>(m_pImage->GetWidth()) * scale);
    m_nHeight = static_cast<int>(static_cast<float>(m_pImage->GetHeight()) * scale);
}

BOOL CLayeredBackgroundDialog::OnInitDialog() {
    // The base runs first so the window exists; then the picture is drawn once.
    CDialogBase::OnInitDialog();
    UpdateLayered();
    return TRUE;
}

void CLayeredBackgroundDialog::UpdateLayered() {
    // UpdateLayeredWindow is given a size, and resizing can reach OnSize, which calls back here;
    // the flag ends that loop. Nothing is drawn before the window exists.
    if (m_bUpdating || Hwnd() == nullptr) return;
    m_bUpdating = TRUE;

    const RECT rect = GetWindowRect();
    // The window keeps its current screen position, and only its picture and size are updated.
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
    // Without a memory DC, or with a zero or negative size, no DIB is made and nothing is shown,
    // but the flag is still reset.
    if (memoryDc && m_nWidth > 0 && m_nHeight > 0) {
        dib.Reset(::CreateDIBSection(windowDc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (dib && bits != nullptr) {
        // Cleared to transparent pixels so that anything DrawPicture leaves uncovered is
        // see-through; at 4 bytes per pixel, 100 by 50 clears 20000 bytes.
        ZeroMemory(bits, static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight) * 4);
        ModifyStyleEx(0, kLayeredPictureExStyle);
        // The DIB stays selected for this whole scope, which covers both the drawing and
        // UpdateLayeredWindow.
        fw::SelectedObject selected(memoryDc.Get(), dib.Get());
        {
            // Kept in its own block so the Graphics is destroyed, and its drawing flushed to the
            // DC, before UpdateLayeredWindow reads the DC.
            Gdiplus::Graphics graphics(memoryDc.Get());
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
            DrawPicture(graphics, ShownPicture(),
                        Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(m_nWidth),
                                       static_cast<Gdiplus::REAL>(m_nHeight)));
        }
        POINT source = {0, 0};
        // AC_SRC_ALPHA takes each pixel's alpha from the DIB, and the blend treats those pixels as
        // premultiplied.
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
    // A 400 by 300 window on a 1920 by 1080 desktop lands at (960 - 200, 540 - 150) = (760, 390).
    const int x = (desktop.right - desktop.left) / 2 - width / 2;
    const int y = (desktop.bottom - desktop.top) / 2 - height / 2;
    ::SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

Gdiplus::Bitmap* CLayeredBackgroundDialog::ShownPicture() {
    // The cache is remade only when it is missing or its size no longer matches m_nWidth by
    // m_nHeight; StretchHeightBy sets the stretch rows before changing the height, so the new
    // rendering uses them.
    if (!m_pShownPicture || static_cast<int>(m_pShownPicture->GetWidth()) != m_nWidth ||
        static_cast<int>(m_pShownPicture->GetHeight()) != m_nHeight) {
        m_pShownPicture =
            RenderPng(m_nImageId, m_nWidth, m_nHeight, m_nStretchTop, m_nStretchBottom);
    }
    return m_pShownPicture.get();
}

void CLayeredBackgroundDialog::StretchHeightBy(int extra, int stretchTop, int stretchBottom) {
    // Zero or negative extra is ignored, so the window never shrinks here. Calls add up, and the
    // latest stretch rows replace the earlier ones.
    if (extra <= 0) return;
    m_nHeight += extra;
    m_nStretchTop = stretchTop;
    m_nStretchBottom = stretchBottom;
    UpdateLayered();  // takes the new size
}

// A 400 by 300 frame at scale 1.5 with insets 10, 20, 10, 30 gives width 400 - 30 = 370, height
// 300 - 75 = 225 and offset (15, 30), so the rectangle is (15, 30, 385, 255).
RECT CLayeredBackgroundDialog::ContentArea(const CDialogBase& content) const {
    const RECT frame = GetWindowRect();
    const float scale = GetUiScale();
    const int width = static_cast<int>(
        static_cast<float>(frame.right - frame.left) -
        scale * static_cast<float>(content.m_nInsetLeft + content.m_nInsetRight));
    const int height = static_cast<int>(
        static_cast<float>(frame.bottom - frame.top) -
        scale * static_cast<float>(content.m_nInsetTop + content.m_nInsetBottom));
    const POINT inset = ContentOffset(content, scale);
    return {inset.x, inset.y, inset.x + width, inset.y + height};
}

void CLayeredBackgroundDialog::PlaceGroup(const CDialogBase* content,
                                          std::initializer_list<HWND> cornerWindows) {
    const RECT frame = GetWindowRect();
    if (content != nullptr && content->Hwnd() != nullptr) {
        const RECT area = ContentArea(*content);
        PlaceWindow(content->Hwnd(), frame.left, frame.top, area.right - area.left,
                    area.bottom - area.top);
        // The content is sized first, then moved to the frame's screen corner plus the area's
        // offset.
        MoveWindowTo(content->Hwnd(), frame.left + area.left, frame.top + area.top);
    }
    for (HWND corner : cornerWindows) MoveWindowTo(corner, frame.left, frame.top);
}

std::unique_ptr<Gdiplus::Bitmap> CLayeredBackgroundDialog::LayoutGroup(
    const CDialogBase* content, std::initializer_list<HWND> cornerWindows) {
    PlaceGroup(content, cornerWindows);
    // Dividing by the scale picks the design-pixel piece: area (15, 30, 385, 255) at scale 1.5
    // gives origin (10, 20) and size 246 by 150 (370 / 1.5 truncated).
    if (content == nullptr || content->Hwnd() == nullptr) return nullptr;
    // The same rectangle in unscaled picture pixels.
    const float scale = GetUiScale();
    const RECT area = ContentArea(*content);
    return LoadPngBitmap(m_nImageId, static_cast<int>(static_cast<float>(area.left) / scale),
                         static_cast<int>(static_cast<float>(area.top) / scale),
                         static_cast<int>(static_cast<float>(area.right - area.left) / scale),
                         static_cast<int>(static_cast<float>(area.bottom - area.top) / scale));
}

std::unique_ptr<Gdiplus::Bitmap> CLayeredBackgroundDialog::PictureUnder(
    const CDialogBase* content) {
    if (content == nullptr || content->Hwnd() == nullptr) return nullptr;
    Gdiplus::Bitmap* shown = ShownPicture();
    const RECT area = ContentArea(*content);
    // The cut is clipped to the shown picture's right and bottom edges: an area whose right edge
    // is 385 on a 380-wide picture gives width 380 - 15 = 365. When nothing is left after
    // clipping, null is returned.
    const int width = std::min<int>(area.right, static_cast<int>(shown->GetWidth())) - area.left;
    const int height =
        std::min<int>(area.bottom, static_cast<int>(shown->GetHeight())) - area.top;
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> piece(
        shown->Clone(area.left, area.top, width, height, PixelFormat32bppPARGB));
    return piece;
}

void CLayeredBackgroundDialog::MoveGroupBy(int dx, int dy, const CDialogBase* content,
                                           std::initializer_list<HWND> cornerWindows) {
    // Moves asked before m_bInitialized is set are dropped.
    if (!m_bInitialized || Hwnd() == nullptr) return;
    const RECT frame = GetWindowRect();
    const int x = frame.left + dx;
    const int y = frame.top + dy;
    // The count is an initial size for the frame, the content and each corner window.
    HDWP batch = ::BeginDeferWindowPos(2 + static_cast<int>(cornerWindows.size()));
    if (batch == nullptr) return;
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    // DeferWindowPos returns null on failure; each later step checks batch, so EndDeferWindowPos
    // runs only when every step succeeded.
    batch = ::DeferWindowPos(batch, Hwnd(), nullptr, x, y, 0, 0, flags);
    if (batch != nullptr && content != nullptr && content->Hwnd() != nullptr) {
        // This is the same scaled, truncated offset that ContentArea uses, so a move and a layout
        // agree.
        const POINT inset = ContentOffset(*content, GetUiScale());
        batch = ::DeferWindowPos(batch, content->Hwnd(), nullptr, x + inset.x, y + inset.y, 0, 0,
                                 flags);
    }
    for (HWND corner : cornerWindows) {
        if (batch == nullptr) break;
        if (corner == nullptr || !::IsWindow(corner)) continue;
        batch = ::DeferWindowPos(batch, corner, nullptr, x, y, 0, 0, flags);
    }
    // All the moves take effect together, so the frame and its group do not show apart partway
    // through a drag.
    if (batch != nullptr) ::EndDeferWindowPos(batch);
}

void CLayeredBackgroundDialog::OnMove(int, int) {}

void CLayeredBackgroundDialog::OnSize(UINT type, int cx, int cy) {
    // A new size redraws the picture at that size.
    CDialogBase::OnSize(type, cx, cy);
    UpdateLayered();
}

// Returning TRUE reports the background as erased; the layered picture is all that is shown.
BOOL CLayeredBackgroundDialog::OnEraseBkgnd(HDC) { return TRUE; }

void CLayeredBackgroundDialog::OnLButtonDown(UINT flags, POINT point) {
    m_dragTracker.Begin(Hwnd(), point);
    SetForegroundWindow();
    CDialogBase::OnLButtonDown(flags, point);
}

void CLayeredBackgroundDialog::OnMouseMove(UINT flags, POINT point) {
    int dx = 0;
    int dy = 0;
    // Follow gives only the offset since the previous move, so MoveBy shifts by that much.
    if (m_dragTracker.Follow(&dx, &dy)) MoveBy(dx, dy);
    CDialogBase::OnMouseMove(flags, point);
}

void CLayeredBackgroundDialog::OnLButtonUp(UINT flags, POINT point) {
    m_dragTracker.End();
    CDialogBase::OnLButtonUp(flags, point);
}
