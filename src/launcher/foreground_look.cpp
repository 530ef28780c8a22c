/*
 * Holds the foreground's fixed layout in design pixels: its insets, the rectangles of its
 * controls, its outline and the styles of its labels. The coordinates pass through ScalePixels
 * when the controls are placed and when the outline is built. The insets, however, are written to
 * the dialog's fields unscaled. Each function works on handles or objects it is given and keeps no
 * state.
 */
#include "launcher/foreground_look.h"

#include "res/resource_ids.h"
#include "ui/ui_scale.h"

namespace {

// SetForegroundInsets stores these values as they stand, without scaling.
constexpr int kInsetLeft = 88;
constexpr int kInsetTop = 50;
constexpr int kInsetRight = 22;
constexpr int kInsetBottom = 35;

// Left, top, right, bottom.
struct DesignRect {
    int left, top, right, bottom;
};
// Each rectangle gives its edges, not a size: without scaling, the progress bar is 538−22 = 516
// wide and 216−202 = 14 high.
constexpr DesignRect kProgressBarRect = {22, 202, 538, 216};
constexpr DesignRect kStatusLabelRect = {20, 210, 542, 228};
constexpr DesignRect kTipsLabelRect = {300, 140, 600, 200};
constexpr DesignRect kMinimizeButtonRect = {550, 0, 578, 28};
constexpr DesignRect kCloseButtonRect = {580, 0, 608, 28};

// A 640 by 240 outline whose right edge juts out to x = 678 at y = 206, between y = 170 and y =
// 221.
constexpr POINT kShape[] = {{0, 0}, {640, 0}, {640, 170}, {678, 206}, {640, 221}, {640, 240}, {0, 240}};
constexpr int kShapePoints = static_cast<int>(sizeof(kShape) / sizeof(kShape[0]));

constexpr int kLabelFontSize = 14;
// The top byte, FF, makes both colours fully opaque.
constexpr Gdiplus::ARGB kTipsColour = 0xFFA0B9D6;
constexpr Gdiplus::ARGB kStatusColour = 0xFFDEDBD6;

void Place(HWND control, const DesignRect& rect) {
    // The edges are scaled one by one and the size is taken as their difference, so controls that
    // share a scaled edge stay flush.
    const int left = ScalePixels(rect.left);
    const int top = ScalePixels(rect.top);
    ::MoveWindow(control, left, top, ScalePixels(rect.right) - left, ScalePixels(rect.bottom) - top, TRUE);
}

}  // namespace

void SetForegroundInsets(CDialogBase* foreground) {
    foreground->m_nInsetLeft = kInsetLeft;
    foreground->m_nInsetTop = kInsetTop;
    foreground->m_nInsetRight = kInsetRight;
    foreground->m_nInsetBottom = kInsetBottom;
}

void PlaceForegroundControls(HWND progressBar, HWND statusLabel, HWND tipsLabel, HWND minimizeButton,
                             HWND closeButton) {
    Place(progressBar, kProgressBarRect);
    Place(statusLabel, kStatusLabelRect);
    Place(tipsLabel, kTipsLabelRect);
    Place(minimizeButton, kMinimizeButtonRect);
    Place(closeButton, kCloseButtonRect);
}

void StyleForegroundControls(CCustomLabel* statusLabel, CCustomLabel* tipsLabel, CSkinButton* minimizeButton,
                             CSkinButton* closeButton) {
    // The tips label is bold, starts at the near edge and is centred vertically; the status label
    // is aligned to the far edge.
    tipsLabel->m_nFontStyle = Gdiplus::FontStyleBold;
    tipsLabel->m_nAlign = Gdiplus::StringAlignmentNear;
    tipsLabel->m_nLineAlign = Gdiplus::StringAlignmentCenter;
    tipsLabel->m_nFontSize = kLabelFontSize;
    tipsLabel->m_crText = kTipsColour;
    // The labels repaint with their new style.
    tipsLabel->Invalidate();
    statusLabel->m_nAlign = Gdiplus::StringAlignmentFar;
    statusLabel->m_nFontSize = kLabelFontSize;
    statusLabel->m_crText = kStatusColour;
    statusLabel->Invalidate();
    minimizeButton->SetImages(IDB_MINIMIZE, IDB_MINIMIZE_HOT);
    closeButton->SetImages(IDB_CLOSE, IDB_CLOSE_HOT);
}

void ApplyForegroundShape(HWND foreground) {
    POINT points[kShapePoints];
    for (int i = 0; i < kShapePoints; ++i) points[i] = POINT{ScalePixels(kShape[i].x), ScalePixels(kShape[i].y)};
    // If the region cannot be made, the window keeps its current shape.
    HRGN region = ::CreatePolygonRgn(points, kShapePoints, ALTERNATE);
    // The system owns the region once it is set.
    if (region != nullptr && ::SetWindowRgn(foreground, region, TRUE) == 0) ::DeleteObject(region);
}
