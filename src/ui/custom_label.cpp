/*
 * Draws a label's window text with GDI+ over the parent's background, fitted to the client area by
 * FitText. Request gathers everything the fit depends on from the window and the member settings,
 * scaled by the UI scale. Layout keeps the last result and fits again only when a new request
 * differs, so painting and ExtraHeightNeeded share one layout.
 */
#include "ui/custom_label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/scoped_handle.h"
#include "ui/parent_background.h"
#include "ui/ui_scale.h"
#include "ui/window_styles.h"

namespace {

// Every field of TextFitRequest must be compared here; one left out would let Layout keep a stale
// fit after that field changed.
bool SameRequest(const TextFitRequest& a, const TextFitRequest& b) {
    return a.text == b.text && a.face == b.face && a.size == b.size && a.minSize == b.minSize &&
           a.sizeStep == b.sizeStep && a.style == b.style && a.unit == b.unit &&
           a.align == b.align && a.lineAlign == b.lineAlign && a.width == b.width &&
           a.height == b.height && a.inset == b.inset;
}

}  // namespace

void CCustomLabel::SetLabelText(const std::wstring& text) {
    ::SetWindowTextW(Hwnd(), text.c_str());
    Invalidate(TRUE);
}

void CCustomLabel::PreSubclassWindow() { ModifyStyle(0, kSelfPaintedStaticStyle); }

BOOL CCustomLabel::OnEraseBkgnd(HDC) { return FALSE; }

TextFitRequest CCustomLabel::Request() const {
    TextFitRequest request;
    const int length = ::GetWindowTextLengthW(Hwnd());
    if (length > 0) {
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
        // GetWindowTextLengthW only bounds the length, so the count actually copied decides the
        // text's size.
        const int copied = ::GetWindowTextW(Hwnd(), text.data(), length + 1);
        request.text.assign(text.data(), static_cast<size_t>(copied > 0 ? copied : 0));
    }
    const float scale = GetUiScale();
    const RECT client = GetClientRect();
    request.face = m_strFontName;
    request.size = static_cast<float>(m_nFontSize) * scale;
    request.minSize = static_cast<float>(m_nMinFontSize) * scale;
    request.sizeStep = scale;  // one design pixel
    request.style = m_nFontStyle;
    request.unit = m_nFontUnit;
    request.align = m_nAlign;
    request.lineAlign = m_nLineAlign;
    request.width = static_cast<float>(client.right);
    request.height = static_cast<float>(client.bottom);
    // Glyphs may reach a little past their advance and line box: one pixel per design pixel free.
    request.inset = std::max(1.0f, std::round(scale));
    return request;
}

const TextLayout& CCustomLabel::Layout() {
    const TextFitRequest request = Request();
    if (!m_bLaidOut || !SameRequest(request, m_laidOut)) {
        // A DC of the window itself serves for measuring, since Layout is also called outside
        // painting.
        fw::WindowDc dc(Hwnd());
        Gdiplus::Graphics graphics(dc.Get());
        m_layout = FitText(graphics, request);
        m_laidOut = request;
        m_bLaidOut = true;
    }
    return m_layout;
}

int CCustomLabel::ExtraHeightNeeded() {
    const TextLayout& layout = Layout();
    if (layout.fits) return 0;
    const RECT client = GetClientRect();
    // E.g. a needed height of 40.2 with a 36-pixel client gives 41 - 36 = 5 pixels.
    return std::max(0, static_cast<int>(std::ceil(layout.neededHeight) - static_cast<float>(client.bottom)));
}

void CCustomLabel::DrawLabelText(Gdiplus::Graphics& graphics, float x, float y) {
    const TextLayout& layout = Layout();
    DrawTextLayout(graphics, layout, m_strFontName, m_nFontUnit, m_crText, x, y);
}

void CCustomLabel::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(Hwnd(), &paint);
    if (dc == nullptr) return;
    PaintParentBackground(Hwnd(), dc);
    {
        Gdiplus::Graphics graphics(dc);
        DrawLabelText(graphics);
    }
    ::EndPaint(Hwnd(), &paint);
}
