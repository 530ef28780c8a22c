#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/gdiplus_session.h"
#include "framework/scoped_handle.h"
#include "framework/window.h"
#include "res/resource_ids.h"
#include "support/launcher_texts.h"
#include "ui/custom_label.h"
#include "ui/line_breaker.h"
#include "ui/png_image.h"
#include "ui/text_layout.h"
#include "ui/ui_scale.h"

namespace {

// The labels the launcher shows its texts in, as design rectangles with their fonts: the message
// box's text (it may grow the box below its smallest size), the tips and the status line.
struct LabelKind {
    const char* name;
    int width;
    int height;
    int fontSize;
    int fontStyle;
    int align;
    int lineAlign;
    int minFontSize;
};

constexpr LabelKind kLabels[] = {
    {"message", 296, 68, 18, Gdiplus::FontStyleBold, Gdiplus::StringAlignmentCenter,
     Gdiplus::StringAlignmentCenter, 14},
    {"tips", 300, 60, 14, Gdiplus::FontStyleBold, Gdiplus::StringAlignmentNear,
     Gdiplus::StringAlignmentCenter, 0},
    {"status", 522, 18, 14, Gdiplus::FontStyleRegular, Gdiplus::StringAlignmentFar,
     Gdiplus::StringAlignmentNear, 0},
};

constexpr int kDpis[] = {96, 120, 144, 192};

// A 32-bit picture in memory to draw into and read back.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.Reset(::CreateCompatibleDC(nullptr));
        void* bits = nullptr;
        bitmap_.Reset(::CreateDIBSection(dc_.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        bits_ = static_cast<const DWORD*>(bits);
        previous_ = ::SelectObject(dc_.Get(), bitmap_.Get());
    }
    ~Canvas() { ::SelectObject(dc_.Get(), previous_); }

    HDC Dc() const { return dc_.Get(); }
    bool Ink(int x, int y) const {
        const DWORD p = bits_[static_cast<size_t>(y) * width_ + x];
        return ((p >> 16) & 0xFF) > 48 || ((p >> 8) & 0xFF) > 48 || (p & 0xFF) > 48;
    }
    // Inked pixels in the rectangle, and their bounds.
    int CountInk(int x0, int y0, int x1, int y1, RECT* bounds = nullptr) const {
        int count = 0;
        RECT found = {x1, y1, x0, y0};
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (!Ink(x, y)) continue;
                ++count;
                found = {std::min<LONG>(found.left, x), std::min<LONG>(found.top, y),
                         std::max<LONG>(found.right, x + 1), std::max<LONG>(found.bottom, y + 1)};
            }
        }
        if (bounds != nullptr) *bounds = found;
        return count;
    }

private:
    int width_;
    int height_;
    fw::UniqueMemoryDc dc_;
    fw::UniqueBitmap bitmap_;
    const DWORD* bits_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

std::wstring WithoutBreaksAndSpaces(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L'\r' && c != L'\n' && c != L' ') out += c;
    }
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

// A hidden window holding one static bound to a label, as the launcher's dialogs hold theirs.
class LabelHost {
public:
    LabelHost() {
        created_ = host_.CreateEx(0, L"text fit test", WS_POPUP, 0, 0, 800, 400, nullptr);
        HWND control = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                         host_.Hwnd(), nullptr, fw::ResourceModule(), nullptr);
        created_ = created_ && control != nullptr && label.Subclass(control);
    }
    ~LabelHost() { host_.DestroyWindow(); }
    bool Created() const { return created_; }

    // Sizes the label for the kind at the process's scale and gives it the kind's font.
    void Configure(const LabelKind& kind) {
        label.m_nFontSize = kind.fontSize;
        label.m_nFontStyle = kind.fontStyle;
        label.m_nAlign = kind.align;
        label.m_nLineAlign = kind.lineAlign;
        label.m_nMinFontSize = kind.minFontSize;
        label.m_crText = 0xFFFFFFFF;
        Resize(ScalePixels(kind.width), ScalePixels(kind.height));
    }
    void Resize(int width, int height) {
        ::MoveWindow(label.Hwnd(), 0, 0, width, height, FALSE);
    }

    CCustomLabel label;

private:
    fw::Window host_;
    bool created_ = false;
};

class TextFitTest : public ::testing::Test {
protected:
    void TearDown() override { OverrideUiScaleInputs(96, 1920); }

    fw::GdiplusSession gdiplus;
};

// Every text of the launcher in every label at every scale: the lines hold the whole text and no
// line break, and drawn without any clipping all ink lies inside the label, so nothing is cut
// at its edges and nothing is left out. The message label may ask for more height (its box
// grows); at the height asked for, the text fits.
TEST_F(TextFitTest, EveryTextIsWholeInsideEveryLabelAtEveryScale) {
    ASSERT_TRUE(gdiplus.IsStarted());
    LabelHost host;
    ASSERT_TRUE(host.Created());
    const std::vector<std::wstring> texts = testsupport::AllLauncherTexts();
    for (int dpi : kDpis) {
        OverrideUiScaleInputs(dpi, 1920);
        for (const LabelKind& kind : kLabels) {
            for (const std::wstring& text : texts) {
                SCOPED_TRACE(testing::Message() << kind.name << " at " << dpi << " dpi: "
                                                << Utf8(text));
                host.Configure(kind);
                host.label.SetLabelText(text);
                const int extra = host.label.ExtraHeightNeeded();
                if (kind.minFontSize == 0) {
                    EXPECT_EQ(extra, 0);
                }
                RECT client = host.label.GetClientRect();
                host.Resize(client.right, client.bottom + extra);
                client = host.label.GetClientRect();
                const TextLayout& layout = host.label.Layout();
                ASSERT_TRUE(layout.fits);

                std::wstring drawn;
                for (size_t i = 0; i < layout.lines.size(); ++i) {
                    const std::wstring& line = layout.lines[i].text;
                    EXPECT_EQ(line.find_first_of(L"\r\n"), std::wstring::npos);
                    if (i > 0 && !line.empty()) {
                        EXPECT_FALSE(IsClosingPunctuation(line.front()));
                    }
                    drawn += line;
                }
                EXPECT_EQ(WithoutBreaksAndSpaces(drawn), WithoutBreaksAndSpaces(text));

                // Unclipped: the label at (margin, margin) of a canvas much larger than it.
                const int margin = 64;
                Canvas canvas(client.right + 2 * margin, client.bottom + 2 * margin);
                {
                    Gdiplus::Graphics graphics(canvas.Dc());
                    host.label.DrawLabelText(graphics, static_cast<float>(margin),
                                             static_cast<float>(margin));
                }
                RECT ink = {};
                const int total = canvas.CountInk(0, 0, client.right + 2 * margin,
                                                  client.bottom + 2 * margin, &ink);
                const int inside = canvas.CountInk(margin, margin, margin + client.right,
                                                   margin + client.bottom);
                EXPECT_GT(total, 0);
                EXPECT_EQ(inside, total) << "ink from " << ink.left - margin << ","
                                         << ink.top - margin << " to " << ink.right - margin
                                         << "," << ink.bottom - margin << " in a "
                                         << client.right << " x " << client.bottom << " label";
            }
        }
    }
}

// A carriage return is a line break, never a glyph: the hint's first line draws exactly the ink
// of its words alone.
TEST_F(TextFitTest, CarriageReturnDrawsNoBox) {
    LabelHost host;
    ASSERT_TRUE(host.Created());
    host.Configure(kLabels[1]);
    auto firstLineInk = [&](const std::wstring& text) {
        host.label.SetLabelText(text);
        const TextLayout& layout = host.label.Layout();
        EXPECT_FALSE(layout.lines.empty());
        const RECT client = host.label.GetClientRect();
        Canvas canvas(client.right, client.bottom);
        Gdiplus::Graphics graphics(canvas.Dc());
        TextLayout first = layout;
        first.lines.resize(1);
        DrawTextLayout(graphics, first, host.label.m_strFontName, host.label.m_nFontUnit,
                       0xFFFFFFFF, 0.0f, -first.lines[0].origin.Y);
        return canvas.CountInk(0, 0, client.right, client.bottom);
    };
    const int alone = firstLineInk(L"下载提示:");
    EXPECT_GT(alone, 0);
    for (const wchar_t* hint : {L"下载提示:\r\n当前下载进度缓慢,可手动关闭此窗口后再试！",
                                L"下载提示:\r当前下载进度缓慢", L"下载提示:\n当前下载进度缓慢"}) {
        EXPECT_EQ(firstLineInk(hint), alone) << Utf8(hint);
    }
}

// Bold only with a real bold face: the CJK face of the test prefix has none, so bold draws as
// the regular weight; a face with a bold face of its own draws it.
TEST_F(TextFitTest, BoldOnlyWithARealBoldFace) {
    struct Face {
        const wchar_t* name;
        bool bold;
    };
    for (const Face& face : {Face{L"DejaVu Sans", true}, Face{L"WenQuanYi Micro Hei", false},
                             Face{L"宋体", false}}) {
        EXPECT_EQ(HasRealBoldFace(face.name), face.bold) << Utf8(face.name);
        EXPECT_EQ(DrawnFontStyle(face.name, Gdiplus::FontStyleBold),
                  face.bold ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular);
    }
    EXPECT_EQ(DrawnFontStyle(L"WenQuanYi Micro Hei", Gdiplus::FontStyleBold |
                                                     Gdiplus::FontStyleItalic),
              Gdiplus::FontStyleItalic);

    LabelHost host;
    ASSERT_TRUE(host.Created());
    host.Configure(kLabels[1]);
    auto ink = [&](const wchar_t* face, int style, const wchar_t* text) {
        host.label.m_strFontName = face;
        host.label.m_nFontStyle = style;
        host.label.SetLabelText(text);
        const RECT client = host.label.GetClientRect();
        Canvas canvas(client.right, client.bottom);
        Gdiplus::Graphics graphics(canvas.Dc());
        host.label.DrawLabelText(graphics);
        return canvas.CountInk(0, 0, client.right, client.bottom);
    };
    EXPECT_EQ(ink(L"宋体", Gdiplus::FontStyleBold, L"钢铁与钢铁的碰撞"),
              ink(L"宋体", Gdiplus::FontStyleRegular, L"钢铁与钢铁的碰撞"));
    EXPECT_GT(ink(L"DejaVu Sans", Gdiplus::FontStyleBold, L"Zornhold"),
              ink(L"DejaVu Sans", Gdiplus::FontStyleRegular, L"Zornhold"));
}

// A label that may not grow never cuts a text: an 80-character text in the one-line status
// label is drawn whole, smaller.
TEST_F(TextFitTest, LabelThatCannotGrowShrinksTheText) {
    LabelHost host;
    ASSERT_TRUE(host.Created());
    host.Configure(kLabels[2]);
    const std::wstring& longest = testsupport::kLauncherTexts.back();
    ASSERT_EQ(longest.size(), 80u);
    host.label.SetLabelText(longest);
    const TextLayout& layout = host.label.Layout();
    EXPECT_TRUE(layout.fits);
    EXPECT_LT(layout.size, 14.0f);
    EXPECT_EQ(host.label.ExtraHeightNeeded(), 0);
}

// The message label at its smallest size asks for the height the text needs there.
TEST_F(TextFitTest, MessageLabelAsksForTheHeightItNeeds) {
    LabelHost host;
    ASSERT_TRUE(host.Created());
    host.Configure(kLabels[0]);
    const std::wstring& longest = testsupport::kLauncherTexts.back();
    host.label.SetLabelText(longest + L"\r\n" + longest);
    const int extra = host.label.ExtraHeightNeeded();
    EXPECT_GT(extra, 0);
    EXPECT_FALSE(host.label.Layout().fits);
    EXPECT_FLOAT_EQ(host.label.Layout().size, 14.0f);
    host.Resize(296, 68 + extra);
    EXPECT_TRUE(host.label.Layout().fits);
    EXPECT_EQ(host.label.ExtraHeightNeeded(), 0);
}

}  // namespace
