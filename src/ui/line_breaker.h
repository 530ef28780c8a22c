#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Line breaking of the launcher's texts, the way Chinese typesetting breaks them. A decision on
// plain text: the caller hands in how wide a piece of text is, in any unit.
//
// - "\r\n", "\n" and "\r" are line breaks; no line handed back holds any of them.
// - Between two Chinese characters a line may break; a run of Latin letters, digits and ASCII
//   signs ("Launcher", "1023.99MB", "-2147483648", "C:\") never breaks inside.
// - Closing punctuation (，。！？、…）and the like) stays on the line before: no line starts
//   with it. Opening brackets go to the line after: no line ends with one.
// - A number stays whole with its unit: "59式", "1.46MB/秒", "1.00小时", "59分59秒".
// - Among the layouts with the fewest lines, the lines are as even in width as possible, and a
//   break after a clause (after "，", "！", a space) is preferred to one inside a phrase.
// - Spaces at a break are dropped; spaces at the start of a text or after a line break stay
//   (an author's indent).

// Width of a piece of text (no line breaks in it), in the caller's unit.
using TextMeasure = std::function<float(std::wstring_view)>;

struct BrokenLine {
    std::wstring text;
    float width = 0.0f;  // as measured, spaces at the break excluded
};

// The lines of the text for lines at most maxWidth wide. A piece that cannot be broken and is
// wider than maxWidth on its own stands on a line of its own, wider than maxWidth: the caller
// sees it in the width and may choose a smaller font. An empty text has no lines; an empty
// paragraph between two line breaks is an empty line; line breaks at the very end add none.
std::vector<BrokenLine> BreakLines(const std::wstring& text, float maxWidth,
                                   const TextMeasure& measure);

// True for characters that never start a line (closing punctuation and brackets).
bool IsClosingPunctuation(wchar_t c);
// True for characters that never end a line (opening brackets and quotes).
bool IsOpeningPunctuation(wchar_t c);
