/*
 * Lets a control have its parent paint what lies behind it. PaintParentBackground sends the parent
 * a registered message carrying the control's DC and handle. DrawBackgroundForControl draws a
 * background picture into such a DC, shifted by the control's position.
 */
#include "ui/parent_background.h"

#include "ui/png_image.h"

UINT ParentBackgroundMessage() {
    // Registered once and cached; the same string always yields the same id.
    static const UINT message = ::RegisterWindowMessageW(L"trovan.ui.paint-parent-background");
    return message;
}

void PaintParentBackground(HWND control, HDC dc) {
    HWND parent = ::GetParent(control);
    if (parent == nullptr || dc == nullptr) return;
    ::SendMessageW(parent, ParentBackgroundMessage(), reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(control));
}

void DrawBackgroundForControl(HWND parent, HDC dc, HWND control, Gdiplus::Image* background,
                              int width, int height) {
    if (background == nullptr || dc == nullptr) return;
    // A control at (40, 30) in the parent draws the picture from (-40, -30), so its own corner
    // shows the picture's (40, 30).
    POINT origin = {0, 0};
    ::MapWindowPoints(control, parent, &origin, 1);
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
    // Drawn exactly as the parent draws it, so the control's piece matches its surroundings.
    DrawPicture(graphics, background,
                Gdiplus::RectF(static_cast<Gdiplus::REAL>(-origin.x),
                               static_cast<Gdiplus::REAL>(-origin.y),
                               static_cast<Gdiplus::REAL>(width),
                               static_cast<Gdiplus::REAL>(height)));
}

