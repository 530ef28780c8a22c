#pragma once

#include <memory>

#include "framework/gdiplus_headers.h"
#include "framework/window.h"
#include "ui/png_image.h"

// A progress bar whose fill grows from the left with the fraction done; the rest of the bar shows
// the parent's picture. Bound to a template's static. The fill picture's body is drawn over the
// whole filled part, so its gradient runs from the bar's start to the fill's end at any fraction,
// and its bright head is drawn at the fill's end: a bar at 5 % reads as progress, not as a dull
// strip of the gradient's dark start.
class CCustomProgress : public fw::Window {
public:
    // Loads the fill picture (PNG 141) and records its size.
    void LoadFillImage();

    float m_fProgress = 0.0f;  // 0..1, kept in range by the owner
    std::unique_ptr<Gdiplus::Image> m_pFillImage;
    int m_nFillWidth = 0;
    int m_nFillHeight = 0;

protected:
    void PreSubclassWindow() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    SharpPicture m_fill;  // the fill picture with its larger drawings
};
