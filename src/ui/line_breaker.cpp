#include "ui/line_breaker.h"

#include <limits>

namespace {

constexpr std::wstring_view kClosing =
    L"，。、；：！？）】」』》〉〕〗〙〛｝］｠…‥·・～—％‰℃°’”,.;:!?)]}>%~";
constexpr std::wstring_view kOpening = L"（【「『《〈〔〖〘〚｛［｟‘“([{<";
// After these a break ends a clause: the reader's natural place to go on to the next line.
constexpr std::wstring_view kClauseEnd = L"，。；！？：、,;!?:）)」』》】";
// Units that stay with the number before them, longest first where one begins another.
constexpr std::wstring_view kUnits[] = {L"小时", L"分钟", L"秒", L"分", L"天", L"式",
                                        L"个",   L"次",   L"倍", L"元", L"级", L"位"};

// A break inside a phrase costs as much as a line half the width short: a clause break wins
// unless it would leave the lines far more uneven than that.
constexpr float kPhraseBreakPenalty = 0.5f * 0.5f;

bool Contains(std::wstring_view set, wchar_t c) { return set.find(c) != std::wstring_view::npos; }

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\x3000'; }

bool IsLineBreak(wchar_t c) { return c == L'\r' || c == L'\n'; }

bool IsDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'０' && c <= L'９'); }

// Chinese, Japanese and Korean characters and the wide punctuation set with them; everything
// else that is not a space belongs to runs of Latin letters, digits and signs.
bool IsWide(wchar_t c) {
    return c >= 0x2E80 || (c >= 0x2000 && c <= 0x206F) || c == 0x00B7;
}

bool IsNarrow(wchar_t c) { return !IsWide(c) && !IsSpace(c); }

bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

enum class Break { None, Phrase, Clause };

// Where a line may break inside one paragraph (no line breaks in it): kinds[i] is the break
// between paragraph[i - 1] and paragraph[i].
std::vector<Break> BreakKinds(std::wstring_view paragraph) {
    const size_t n = paragraph.size();
    std::vector<Break> kinds(n + 1, Break::None);
    std::vector<bool> glued(n + 1, false);

    // Numbers with their units, and compound units ("59分59秒") as one piece.
    for (size_t i = 1; i < n; ++i) {
        if (!IsDigit(paragraph[i - 1])) continue;
        for (std::wstring_view unit : kUnits) {
            if (paragraph.substr(i, unit.size()) != unit) continue;
            for (size_t k = i; k < i + unit.size(); ++k) glued[k] = true;
            const size_t after = i + unit.size();
            if (after < n && IsDigit(paragraph[after])) glued[after] = true;
            break;
        }
    }

    bool leadingSpaces = true;
    for (size_t i = 1; i < n; ++i) {
        const wchar_t a = paragraph[i - 1];
        const wchar_t b = paragraph[i];
        leadingSpaces = leadingSpaces && IsSpace(a);
        if (glued[i] || leadingSpaces || IsLowSurrogate(b) || IsSpace(b)) continue;
        if (IsClosingPunctuation(b) || IsOpeningPunctuation(a)) continue;
        if (a == L'/' || b == L'/') continue;  // "MB/秒", "50.00MB/100.00MB"
        if (IsNarrow(a) && IsNarrow(b)) continue;
        kinds[i] = IsSpace(a) || Contains(kClauseEnd, a) ? Break::Clause : Break::Phrase;
    }
    return kinds;
}

std::wstring_view TrimTrailingSpaces(std::wstring_view text) {
    size_t end = text.size();
    while (end > 0 && IsSpace(text[end - 1])) --end;
    return text.substr(0, end);
}

// The fewest lines first, then the most even widths with the fewest phrase breaks.
void BreakParagraph(std::wstring_view paragraph, float maxWidth, const TextMeasure& measure,
                    std::vector<BrokenLine>* lines) {
    if (paragraph.empty()) {
        lines->push_back(BrokenLine{});
        return;
    }
    const std::vector<Break> kinds = BreakKinds(paragraph);
    std::vector<size_t> stops = {0};
    for (size_t i = 1; i < paragraph.size(); ++i) {
        if (kinds[i] != Break::None) stops.push_back(i);
    }
    stops.push_back(paragraph.size());
    const size_t pieces = stops.size() - 1;

    // Piece k is paragraph[stops[k], stops[k + 1]); on a line's end its trailing spaces drop.
    std::vector<float> startOf(pieces + 1, 0.0f);  // sum of the full widths before piece k
    std::vector<float> ending(pieces, 0.0f);        // width of piece k without trailing spaces
    for (size_t k = 0; k < pieces; ++k) {
        const std::wstring_view piece = paragraph.substr(stops[k], stops[k + 1] - stops[k]);
        const std::wstring_view trimmed = TrimTrailingSpaces(piece);
        const float full = measure(piece);
        ending[k] = trimmed.size() == piece.size() ? full : measure(trimmed);
        startOf[k + 1] = startOf[k] + full;
    }

    struct Best {
        size_t lines = std::numeric_limits<size_t>::max();
        float cost = 0.0f;
        size_t from = 0;
    };
    std::vector<Best> best(pieces + 1);
    best[0].lines = 0;
    const float unit = maxWidth > 0.0f ? maxWidth : 1.0f;
    for (size_t j = 1; j <= pieces; ++j) {
        for (size_t i = j; i-- > 0;) {
            const float width = startOf[j - 1] - startOf[i] + ending[j - 1];
            const bool alone = i + 1 == j;
            if (width > maxWidth && !alone) break;  // wider still with every piece added
            if (best[i].lines == std::numeric_limits<size_t>::max()) continue;
            const float slack = width < maxWidth ? (maxWidth - width) / unit : 0.0f;
            float cost = best[i].cost + slack * slack;
            if (i > 0 && kinds[stops[i]] == Break::Phrase) cost += kPhraseBreakPenalty;
            const size_t count = best[i].lines + 1;
            if (count < best[j].lines || (count == best[j].lines && cost < best[j].cost)) {
                best[j] = Best{count, cost, i};
            }
        }
    }

    std::vector<BrokenLine> reversed;
    for (size_t j = pieces; j > 0; j = best[j].from) {
        const size_t i = best[j].from;
        BrokenLine line;
        line.text = std::wstring(
            TrimTrailingSpaces(paragraph.substr(stops[i], stops[j] - stops[i])));
        line.width = startOf[j - 1] - startOf[i] + ending[j - 1];
        reversed.push_back(std::move(line));
    }
    lines->insert(lines->end(), reversed.rbegin(), reversed.rend());
}

}  // namespace

bool IsClosingPunctuation(wchar_t c) { return Contains(kClosing, c); }

bool IsOpeningPunctuation(wchar_t c) { return Contains(kOpening, c); }

std::vector<BrokenLine> BreakLines(const std::wstring& text, float maxWidth,
                                   const TextMeasure& measure) {
    std::vector<BrokenLine> lines;
    size_t start = 0;
    size_t kept = 0;  // lines up to the last paragraph that was not empty
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !IsLineBreak(text[end])) ++end;
        const std::wstring_view paragraph(text.data() + start, end - start);
        BreakParagraph(paragraph, maxWidth, measure, &lines);
        if (!paragraph.empty()) kept = lines.size();
        if (end >= text.size()) break;
        // "\r\n" is one line break; a lone "\r" or "\n" is one too.
        start = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n')
                           ? 2
                           : 1);
    }
    lines.resize(kept);  // line breaks at the end add no empty lines
    return lines;
}
