#pragma once

#include <string>

#include "framework/gdiplus_headers.h"
#include "framework/window.h"
#include "ui/text_layout.h"

// A static text drawn with GDI+ over its parent's picture, bound to a template's static.
//
// The text is always shown whole: when it does not fit the label at its size, the label draws it
// smaller, in steps of one design pixel, with as many lines as the width needs (broken the way
// Chinese is typeset, ui/line_breaker.h). A label that may not grow shrinks the text as far as
// it must; an owner that can give the label more room sets m_nMinFontSize and asks
// ExtraHeightNeeded how much taller the label must be at that size.
class CCustomLabel : public fw::Window {
public:
    // Sets the text and repaints the control over a fresh copy of the parent's picture.
    void SetLabelText(const std::wstring& text);

    // The lines, size and places the text is drawn with in the client area now.
    const TextLayout& Layout();
    // Pixels of height the label lacks to show its text at m_nMinFontSize; 0 when it fits.
    int ExtraHeightNeeded();
    // Draws the text as Layout() says, moved by (x, y): the label's own painting, and a way for
    // tests to draw it anywhere.
    void DrawLabelText(Gdiplus::Graphics& graphics, float x = 0.0f, float y = 0.0f);

    std::wstring m_strFontName = L"宋体";
    int m_nFontSize = 10;  // before scaling
    int m_nFontStyle = Gdiplus::FontStyleRegular;
    int m_nFontUnit = Gdiplus::UnitPixel;
    Gdiplus::ARGB m_crText = 0xFFFFFFFF;
    int m_nAlign = Gdiplus::StringAlignmentNear;      // horizontal: near, centre or far
    int m_nLineAlign = Gdiplus::StringAlignmentNear;  // vertical, same values
    // Size before scaling below which the text does not shrink; 0: no floor (the label never
    // grows, so the text shrinks as far as it must to be whole).
    int m_nMinFontSize = 0;

protected:
    void PreSubclassWindow() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;

private:
    TextFitRequest Request() const;

    // The layout of the last request; laid out again when anything in the request changes.
    TextFitRequest m_laidOut;
    TextLayout m_layout;
    bool m_bLaidOut = false;
};
