#pragma once

#include <string>

#include "framework/gdiplus_headers.h"
#include "framework/window.h"

// A static text drawn with GDI+ over its parent's picture, bound to a template's static.
class CCustomLabel : public fw::Window {
public:
    // Sets the text and repaints the control over a fresh copy of the parent's picture.
    void SetLabelText(const std::wstring& text);

    std::wstring m_strFontName = L"宋体";
    int m_nFontSize = 10;  // before scaling
    int m_nFontStyle = Gdiplus::FontStyleRegular;
    int m_nFontUnit = Gdiplus::UnitPixel;
    Gdiplus::ARGB m_crText = 0xFFFFFFFF;
    int m_nAlign = Gdiplus::StringAlignmentNear;      // horizontal: near, centre or far
    int m_nLineAlign = Gdiplus::StringAlignmentNear;  // vertical, same values

protected:
    void PreSubclassWindow() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
};
