#include "ui/custom_progress.h"

#include <algorithm>
#include <cmath>

#include "res/resource_ids.h"
#include "ui/parent_background.h"
#include "ui/png_image.h"
#include "ui/ui_scale.h"
#include "ui/window_styles.h"

namespace {

// The last columns of the fill picture (design pixels) are its head, drawn at the fill's end
// (src/res/make_artwork.py draws them).
constexpr float kFillHeadWidth = 16.0f;

}  // namespace

void CCustomProgress::LoadFillImage() {
    m_pFillImage = LoadPngImage(IDB_PROGRESS_FILL);
    m_nFillWidth = static_cast<int>(m_pFillImage->GetWidth());
    m_nFillHeight = static_cast<int>(m_pFillImage->GetHeight());
    m_fill = SharpPicture(IDB_PROGRESS_FILL);
}

void CCustomProgress::PreSubclassWindow() { ModifyStyle(0, kSelfPaintedStaticStyle); }

BOOL CCustomProgress::OnEraseBkgnd(HDC) { return FALSE; }

void CCustomProgress::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(Hwnd(), &paint);
    if (dc == nullptr) return;
    const RECT client = GetClientRect();
    const float scale = GetUiScale();
    // The bar draws only the band its fill takes from its top: a label laid partly under the
    // rest of the bar's rectangle (the launcher's status line is) keeps its text.
    if (m_nFillHeight > 0) {
        ::IntersectClipRect(dc, 0, 0, client.right,
                            static_cast<int>(std::ceil(static_cast<float>(m_nFillHeight) * scale)));
    }
    PaintParentBackground(Hwnd(), dc);
    if (m_pFillImage && m_nFillWidth > 0 && m_nFillHeight > 0 && m_fProgress > 0.0f) {
        const float filled = static_cast<float>(client.right) * m_fProgress;
        const float height = static_cast<float>(m_nFillHeight) * scale;
        const float fillWidth = static_cast<float>(m_nFillWidth);
        const float fillHeight = static_cast<float>(m_nFillHeight);
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        if (m_fill.Empty() || fillWidth <= kFillHeadWidth) {
            // A picture without a head of its own is shown as it is, growing from the left.
            DrawPicture(graphics, m_pFillImage.get(), Gdiplus::RectF(0.0f, 0.0f, filled, height),
                        Gdiplus::RectF(0.0f, 0.0f, fillWidth * m_fProgress, fillHeight));
        } else {
            const float head = std::min(filled, kFillHeadWidth * scale);
            const float body = filled - head;
            if (body > 0.0f) {
                m_fill.Draw(graphics, Gdiplus::RectF(0.0f, 0.0f, body, height),
                            Gdiplus::RectF(0.0f, 0.0f, fillWidth - kFillHeadWidth, fillHeight));
            }
            // A fill shorter than the head shows the head's end.
            const float headSource = head / scale;
            m_fill.Draw(graphics, Gdiplus::RectF(body, 0.0f, head, height),
                        Gdiplus::RectF(fillWidth - headSource, 0.0f, headSource, fillHeight));
        }
    }
    ::EndPaint(Hwnd(), &paint);
}
