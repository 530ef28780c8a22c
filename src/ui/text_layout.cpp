#include "ui/text_layout.h"

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "ui/line_breaker.h"

namespace {

// The smallest size a label without a floor shrinks its text to; any text has fitted long before.
constexpr float kSmallestSize = 1.0f;
// Lines are measured as the sum of their pieces first; the whole line, measured once laid out,
// may come out a hair wider, and the text is broken again a little narrower.
constexpr int kRemeasureRounds = 3;
constexpr float kTolerance = 0.01f;

int CALLBACK NoteBoldFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) {
    if (font->lfWeight >= FW_SEMIBOLD) {
        *reinterpret_cast<bool*>(found) = true;
        return 0;  // enough
    }
    return 1;
}

// A font with its family; a face that is not installed falls back to the system's sans-serif
// face, so a text is never silently left out.
struct DrawFont {
    std::unique_ptr<Gdiplus::FontFamily> family;
    std::unique_ptr<Gdiplus::Font> font;
};

DrawFont MakeFont(const std::wstring& face, float size, int style, int unit) {
    DrawFont result;
    result.family = std::make_unique<Gdiplus::FontFamily>(face.c_str());
    if (result.family->GetLastStatus() != Gdiplus::Ok) {
        result.family.reset(Gdiplus::FontFamily::GenericSansSerif()->Clone());
    }
    result.font = std::make_unique<Gdiplus::Font>(result.family.get(), size, style,
                                                  static_cast<Gdiplus::Unit>(unit));
    return result;
}

// Typographic measuring and drawing: no padding around the text, trailing spaces counted, no
// wrapping (the lines are made here), so measured and drawn lines agree.
std::unique_ptr<Gdiplus::StringFormat> LineFormat() {
    auto format = std::make_unique<Gdiplus::StringFormat>(
        Gdiplus::StringFormat::GenericTypographic());
    format->SetFormatFlags(format->GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces |
                           Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    return format;
}

float Measure(Gdiplus::Graphics& graphics, const Gdiplus::Font& font,
              const Gdiplus::StringFormat& format, std::wstring_view text) {
    if (text.empty()) return 0.0f;
    Gdiplus::RectF box;
    if (graphics.MeasureString(text.data(), static_cast<INT>(text.size()), &font,
                               Gdiplus::PointF(0.0f, 0.0f), &format, &box) != Gdiplus::Ok) {
        return 0.0f;
    }
    return box.Width;
}

float AlignedStart(int alignment, float space, float extent, float inset) {
    switch (alignment) {
        case Gdiplus::StringAlignmentCenter:
            return (space - extent) * 0.5f;
        case Gdiplus::StringAlignmentFar:
            return space - inset - extent;
        default:
            return inset;
    }
}

TextLayout LayoutAt(Gdiplus::Graphics& graphics, const TextFitRequest& request, float size,
                    int style) {
    TextLayout layout;
    layout.size = size;
    layout.style = style;
    const DrawFont font = MakeFont(request.face, size, style, request.unit);
    const auto format = LineFormat();
    layout.lineHeight = font.font->GetHeight(&graphics);

    std::unordered_map<std::wstring, float> measured;
    const TextMeasure measure = [&](std::wstring_view piece) {
        const std::wstring key(piece);
        const auto found = measured.find(key);
        if (found != measured.end()) return found->second;
        const float width = Measure(graphics, *font.font, *format, piece);
        measured.emplace(key, width);
        return width;
    };

    const float width = std::max(0.0f, request.width - 2.0f * request.inset);
    const float height = std::max(0.0f, request.height - 2.0f * request.inset);
    float limit = width;
    std::vector<BrokenLine> lines;
    for (int round = 0; round < kRemeasureRounds; ++round) {
        lines = BreakLines(request.text, limit, measure);
        float excess = 0.0f;
        for (BrokenLine& line : lines) {
            line.width = Measure(graphics, *font.font, *format, line.text);
            excess = std::max(excess, line.width - width);
        }
        if (excess <= kTolerance) break;
        limit -= excess + kTolerance;
    }

    float widest = 0.0f;
    for (const BrokenLine& line : lines) widest = std::max(widest, line.width);
    const float block = layout.lineHeight * static_cast<float>(lines.size());
    layout.fits = widest <= width + kTolerance && block <= height + kTolerance;
    layout.neededHeight = block + 2.0f * request.inset;
    const float top =
        std::floor(AlignedStart(request.lineAlign, request.height, block, request.inset));
    for (size_t i = 0; i < lines.size(); ++i) {
        TextLine line;
        line.text = lines[i].text;
        line.width = lines[i].width;
        line.origin.X =
            std::floor(AlignedStart(request.align, request.width, line.width, request.inset));
        line.origin.Y = std::round(top + layout.lineHeight * static_cast<float>(i));
        layout.lines.push_back(std::move(line));
    }
    return layout;
}

bool FitsWidth(const TextLayout& layout, const TextFitRequest& request) {
    const float width = request.width - 2.0f * request.inset;
    for (const TextLine& line : layout.lines) {
        if (line.width > width + kTolerance) return false;
    }
    return true;
}

}  // namespace

bool HasRealBoldFace(const std::wstring& face) {
    static std::map<std::wstring, bool> known;  // user-interface thread only
    const auto cached = known.find(face);
    if (cached != known.end()) return cached->second;
    bool found = false;
    if (HDC screen = ::GetDC(nullptr)) {
        LOGFONTW query = {};
        query.lfCharSet = DEFAULT_CHARSET;
        face.copy(query.lfFaceName, LF_FACESIZE - 1);
        ::EnumFontFamiliesExW(screen, &query, NoteBoldFace, reinterpret_cast<LPARAM>(&found), 0);
        ::ReleaseDC(nullptr, screen);
    }
    known.emplace(face, found);
    return found;
}

int DrawnFontStyle(const std::wstring& face, int style) {
    if ((style & Gdiplus::FontStyleBold) != 0 && !HasRealBoldFace(face)) {
        return style & ~Gdiplus::FontStyleBold;
    }
    return style;
}

TextLayout FitText(Gdiplus::Graphics& graphics, const TextFitRequest& request) {
    const int style = DrawnFontStyle(request.face, request.style);
    const float step = request.sizeStep > 0.0f ? request.sizeStep : 1.0f;
    const float floor = std::min(request.size, request.minSize > 0.0f ? request.minSize
                                                                       : kSmallestSize);
    TextLayout layout;
    for (float size = request.size;; size -= step) {
        if (size < floor) size = floor;  // the floor itself is the last size tried
        layout = LayoutAt(graphics, request, size, style);
        if (layout.fits || size <= floor) break;
    }
    // More height cannot help a piece wider than the rectangle (a long number with its unit):
    // below the floor the text shrinks on until every line is narrow enough.
    for (float size = layout.size - step; !layout.fits && size >= kSmallestSize &&
                                          !FitsWidth(layout, request);
         size -= step) {
        layout = LayoutAt(graphics, request, size, style);
    }
    return layout;
}

void DrawTextLayout(Gdiplus::Graphics& graphics, const TextLayout& layout,
                    const std::wstring& face, int unit, Gdiplus::ARGB colour, float x, float y) {
    if (layout.lines.empty()) return;
    const DrawFont font = MakeFont(face, layout.size, layout.style, unit);
    const auto format = LineFormat();
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    for (const TextLine& line : layout.lines) {
        if (line.text.empty()) continue;
        graphics.DrawString(line.text.c_str(), static_cast<INT>(line.text.size()), font.font.get(),
                            Gdiplus::PointF(x + line.origin.X, y + line.origin.Y), format.get(),
                            &brush);
    }
}
