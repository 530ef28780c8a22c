/*
 * Draws an owner-drawn push button from PNG faces and keeps a state set by mouse messages: 1
 * normal, 2 pressed, 3 hover. Each mouse handler changes the state and repaints before passing the
 * message on. DrawItem has the parent paint the background, draws the normal face in state 1 and
 * the hot face otherwise, and centres the window text over it.
 */
#include "ui/skin_button.h"

#include <commctrl.h>

#include <vector>

#include "ui/parent_background.h"
#include "ui/png_image.h"
#include "ui/text_layout.h"
#include "ui/ui_scale.h"

namespace {

std::wstring WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    // The length call may report more than is copied, so the string takes only the count actually
    // copied.
    const int copied = ::GetWindowTextW(hwnd, buffer.data(), length + 1);
    return std::wstring(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

}  // namespace

// Moves and hover reports also arrive while the button holds the capture with the pointer
// elsewhere (after a press dragged outside, and as the system settles the pointer after the
// release): only a pointer over the button means hover.
bool CSkinButton::PointerOver(POINT point) const {
    // Mouse messages give client coordinates and the client rectangle starts at (0, 0), so the two
    // compare directly.
    const RECT client = GetClientRect();
    return ::PtInRect(&client, point) != FALSE;
}

// The image members are public and can be set without this call; the faces then stay empty and
// DrawItem draws those images instead.
void CSkinButton::SetImages(int normalImageId, int hotImageId) {
    m_pNormalImage = LoadPngImage(normalImageId);
    m_pHotImage = LoadPngImage(hotImageId);
    m_normalFace = SharpPicture(normalImageId);
    m_hotFace = SharpPicture(hotImageId);
}

void CSkinButton::PreSubclassWindow() { ModifyStyle(0, BS_OWNERDRAW); }

// Nothing is erased here: DrawItem covers the whole area, starting with the parent's background.
BOOL CSkinButton::OnEraseBkgnd(HDC) { return FALSE; }

void CSkinButton::OnMouseMove(UINT flags, POINT point) {
    // A tracking request ends with one hover or leave report, so those handlers clear the flag and
    // the next move asks again; the flag is set only when the request succeeds.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_HOVER | TME_LEAVE;
        track.hwndTrack = Hwnd();
        track.dwHoverTime = 10;
        if (::_TrackMouseEvent(&track)) m_bTracking = TRUE;
    }
    // Only a normal button turns to hover; a pressed one stays pressed while the pointer moves.
    if (m_nState == 1 && PointerOver(point)) {
        m_nState = 3;
        Repaint();
    }
    fw::Window::OnMouseMove(flags, point);
}

void CSkinButton::OnMouseHover(UINT flags, POINT point) {
    if (m_nState == 1 && PointerOver(point)) {
        m_nState = 3;
        Repaint();
    }
    m_bTracking = FALSE;
    fw::Window::OnMouseHover(flags, point);
}

void CSkinButton::OnMouseLeave() {
    if (m_nState != 1) {
        m_nState = 1;
        Repaint();
    }
    m_bTracking = FALSE;
    fw::Window::OnMouseLeave();
}

void CSkinButton::OnLButtonDown(UINT flags, POINT point) {
    if (m_nState != 2) {
        m_nState = 2;
        Repaint();
    }
    fw::Window::OnLButtonDown(flags, point);
}

// Release returns to normal even with the pointer still over the button; the next move or hover
// report makes it hover again.
void CSkinButton::OnLButtonUp(UINT flags, POINT point) {
    if (m_nState != 1) {
        m_nState = 1;
        Repaint();
    }
    // The default processing sends the click, which may end the dialog: nothing after it.
    fw::Window::OnLButtonUp(flags, point);
}

void CSkinButton::DrawItem(const DRAWITEMSTRUCT& item) {
    if (!m_pNormalImage) return;
    PaintParentBackground(Hwnd(), item.hDC);
    const RECT client = GetClientRect();
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;

    Gdiplus::Graphics graphics(item.hDC);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    const Gdiplus::RectF whole(0.0f, 0.0f, static_cast<Gdiplus::REAL>(width),
                               static_cast<Gdiplus::REAL>(height));
    // Pressed (2) and hover (3) both show the hot face.
    SharpPicture& sharp = m_nState == 1 ? m_normalFace : m_hotFace;
    if (!sharp.Empty()) {
        sharp.Draw(graphics, whole);
    } else {
        DrawPicture(graphics, m_nState == 1 ? m_pNormalImage.get() : m_pHotImage.get(), whole);
    }

    const std::wstring caption = WindowText(Hwnd());
    Gdiplus::FontFamily family(m_strFontName.c_str());
    Gdiplus::Font font(&family, static_cast<Gdiplus::REAL>(m_nFontSize) * GetUiScale(),
                       DrawnFontStyle(m_strFontName, m_nFontStyle),
                       static_cast<Gdiplus::Unit>(m_nFontUnit));
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    Gdiplus::RectF measured;
    // An empty layout rectangle measures the caption unbounded; if measuring fails, the face is
    // left without a caption.
    if (graphics.MeasureString(caption.c_str(), -1, &font, Gdiplus::RectF(), &format, &measured) !=
        Gdiplus::Ok) {
        return;
    }
    // A 137-pixel button and a 60-pixel caption start the text at 38.5.
    const Gdiplus::RectF layout((static_cast<Gdiplus::REAL>(width) - measured.Width) * 0.5f,
                                (static_cast<Gdiplus::REAL>(height) - measured.Height) * 0.5f,
                                static_cast<Gdiplus::REAL>(width),
                                static_cast<Gdiplus::REAL>(height));
    Gdiplus::SolidBrush brush{Gdiplus::Color(m_crText)};
    graphics.DrawString(caption.c_str(), -1, &font, layout, &format, &brush);
}
