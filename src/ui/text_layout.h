#pragma once

#include <string>
#include <vector>

#include "framework/gdiplus_headers.h"

// Fitting a text into a rectangle and drawing it with GDI+, for the skinned labels and button
// captions. The text is broken into lines by ui/line_breaker.h and each line is drawn on its own,
// so a line break is always a line break (never a missing-glyph box for a carriage return), and
// what is drawn is exactly the lines laid out.

// True when the face has a bold face of its own installed (a face of at least semi-bold weight).
bool HasRealBoldFace(const std::wstring& face);

// The GDI+ font style to draw with: bold is dropped for a face without a real bold face, since
// the drawing library would thicken the regular face instead and dense characters blur into each
// other; the regular weight at the same size reads better.
int DrawnFontStyle(const std::wstring& face, int style);

// What to fit where. Sizes are in the font's unit, already multiplied by the interface scale.
struct TextFitRequest {
    std::wstring text;
    std::wstring face;
    float size = 10.0f;      // the size the text is drawn at when it fits
    float minSize = 0.0f;    // the text shrinks no further; 0: as far as it must to fit
    float sizeStep = 1.0f;   // how much smaller each size tried is
    int style = 0;           // GDI+ font style, before DrawnFontStyle
    int unit = 2;            // GDI+ unit (2 = pixel)
    int align = 0;           // horizontal GDI+ string alignment: 0 near, 1 centre, 2 far
    int lineAlign = 0;       // vertical, same values
    float width = 0.0f;      // the rectangle, from (0, 0), in pixels
    float height = 0.0f;
    float inset = 1.0f;      // pixels kept free at every edge, for glyphs that reach past their box
};

struct TextLine {
    std::wstring text;
    Gdiplus::PointF origin;  // top-left of the line's box in the rectangle
    float width = 0.0f;
};

struct TextLayout {
    float size = 0.0f;  // the size drawn at
    int style = 0;      // the style drawn with
    float lineHeight = 0.0f;
    std::vector<TextLine> lines;
    // Whether every line lies inside the rectangle less its insets. When the text does not fit
    // even at minSize, the layout is the one at minSize, overflowing the rectangle evenly as
    // its vertical alignment says, and neededHeight tells how tall the rectangle must be.
    bool fits = true;
    float neededHeight = 0.0f;
};

// Tries the request's size, then ever smaller sizes down to minSize, breaking the text into as
// many lines as the width needs at each, and keeps the first size whose lines fit.
TextLayout FitText(Gdiplus::Graphics& graphics, const TextFitRequest& request);

// Draws the layout's lines with the request's face, unit and colour, moved by (x, y).
void DrawTextLayout(Gdiplus::Graphics& graphics, const TextLayout& layout,
                    const std::wstring& face, int unit, Gdiplus::ARGB colour, float x = 0.0f,
                    float y = 0.0f);
