/*
 * Tests BreakLines with a fixed width measure, Units, in place of font metrics. A table of
 * launcher-style texts pins the exact lines for chosen widths. A sweep over every launcher text
 * and width checks the rules that must always hold: punctuation placement, whole numbers, no
 * embedded breaks and no lost characters. Lines and Join turn the BrokenLine results into one
 * bracketed string, so a failure shows every line boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launcher_texts.h"
#include "ui/line_breaker.h"

namespace {

// Two units for a Chinese character or wide sign, one for a Latin letter, digit, ASCII sign or
// space: about how a CJK face at any size measures them.
float Units(std::wstring_view text) {
    float width = 0.0f;
    // Code points from U+2E80 up (CJK, full-width signs) and the general punctuation block
    // U+2000–U+206F count 2, all else 1. For example "万人同服，" is five wide characters, 10 units.
    for (wchar_t c : text) width += c >= 0x2E80 || (c >= 0x2000 && c <= 0x206F) ? 2.0f : 1.0f;
    return width;
}

std::vector<std::wstring> Lines(const std::wstring& text, float width) {
    std::vector<std::wstring> lines;
    for (const BrokenLine& line : BreakLines(text, width, Units)) lines.push_back(line.text);
    return lines;
}

std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring joined;
    // Brackets keep empty lines visible and tell ["ab"] apart from ["a","b"] in failure messages.
    for (const auto& line : lines) joined += L"[" + line + L"]";
    return joined;
}

struct BreakCase {
    const wchar_t* what;
    std::wstring text;
    float width;
    std::vector<std::wstring> lines;
};

TEST(LineBreaker, BreaksAsChineseTypesettingDoes) {
    // Widths are in Units; in the first case "万人同服，震撼全世界！" is 11 wide characters, exactly 22
    // units, so it fills the first line.
    const BreakCase cases[] = {
        {L"closing punctuation stays on the line before", L"万人同服，震撼全世界！可以再等等…", 22,
         {L"万人同服，震撼全世界！", L"可以再等等…"}},
        {L"an ellipsis of dots stays with its word", L"加载Launcher资源中,请耐心等待...", 30,
         {L"加载Launcher资源中,", L"请耐心等待..."}},
        {L"a clause break is preferred to a phrase split", L"无法完成游戏资源更新，请求失败!",
         28, {L"无法完成游戏资源更新，", L"请求失败!"}},
        {L"two lines are balanced", L"钢铁与钢铁的碰撞体验纯爷们的游戏战场", 30,
         {L"钢铁与钢铁的碰撞体", L"验纯爷们的游戏战场"}},
        {L"a number stays whole with its unit", L"请确保释放出1023.99MB空间后继续", 24,
         {L"请确保释放出", L"1023.99MB空间后继续"}},
        {L"a negative number stays whole", L"加载服务器资源失败_Code:-2147483648", 30,
         {L"加载服务器资源失败", L"_Code:-2147483648"}},
        {L"a Chinese unit stays with its number", L"端游的视觉和玩法上线送59式坦克", 24,
         {L"端游的视觉和玩法", L"上线送59式坦克"}},
        {L"hours stay whole", L"预计剩余时间为596523.24小时", 20, {L"预计剩余时间为", L"596523.24小时"}},
        {L"a speed stays whole with its unit per second", L"速度为1.46MB/秒请稍候", 16,
         {L"速度为1.46MB/秒", L"请稍候"}},
        {L"opening brackets go to the line after", L"请点击下方按钮【重试】再次获取", 16,
         {L"请点击下方按钮", L"【重试】再次获取"}},
        {L"a line break is a line break, whatever its form", L"下载提示:\r\n当前\n进度\r缓慢", 40,
         {L"下载提示:", L"当前", L"进度", L"缓慢"}},
        {L"an indent after a line break stays", L"全面战争\r\n   满足你", 40,
         {L"全面战争", L"   满足你"}},
        {L"spaces at a break are dropped and preferred", L"陆战无双 全新3D军武巨作", 14,
         {L"陆战无双", L"全新3D军武巨作"}},
        {L"an empty paragraph is an empty line; breaks at the end add none", L"一\r\n\r\n二\r\n",
         40, {L"一", L"", L"二"}},
        {L"a piece wider than the line stands alone", L"大小17179869184.00G", 8,
         {L"大小", L"17179869184.00G"}},
        {L"an empty text has no lines", L"", 10, {}},
    };
    for (const BreakCase& c : cases) {
        // Comparing joined strings prints the whole expected and actual line sets at once; c.what
        // names the failing rule.
        EXPECT_EQ(Join(Lines(c.text, c.width)), Join(c.lines)) << c.what;
    }
}

TEST(LineBreaker, MeasuresLinesWithoutTheSpacesAtTheirBreaks) {
    // "ab " would be 3 units, but the space at the break is not counted, so each line measures 2.
    const auto lines = BreakLines(L"ab cd", 3, Units);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].width, 2.0f);
    EXPECT_EQ(lines[1].width, 2.0f);
}

// Only digits and '.' count, so a sign, letter or unit beside a number is not treated as part of
// it here.
bool IsNumberPart(wchar_t c) { return (c >= L'0' && c <= L'9') || c == L'.'; }

// Every text of the launcher at every width from a few characters up: no line starts with
// closing punctuation or ends with an opening bracket, no number is split, no line holds a line
// break, and the lines hold the whole text.
TEST(LineBreaker, NoLauncherTextIsOrphanedSplitOrCutAtAnyWidth) {
    for (const std::wstring& text : testsupport::AllLauncherTexts()) {
        std::wstring expected;
        for (wchar_t c : text) {
            // The expected text drops line breaks and all spaces, because breaking removes breaks
            // and the spaces at them.
            if (c != L'\r' && c != L'\n' && c != L' ') expected += c;
        }
        // Steps one unit at a time from 6 to 120, so every distinct break point of each text is
        // tried.
        for (float width = 6; width <= 120; width += 1) {
            const auto lines = Lines(text, width);
            std::wstring joined;
            for (size_t i = 0; i < lines.size(); ++i) {
                const std::wstring& line = lines[i];
                SCOPED_TRACE(testing::Message() << "width " << width << ": " << Join(lines).c_str());
                EXPECT_EQ(line.find_first_of(L"\r\n"), std::wstring::npos);
                // Empty lines come from empty paragraphs and have no edge characters to check.
                if (line.empty()) continue;
                if (i > 0) {
                    EXPECT_FALSE(IsClosingPunctuation(line.front()));
                    const std::wstring& before = lines[i - 1];
                    // A split number shows as a digit or '.' at the end of one line and again at
                    // the start of the next.
                    EXPECT_FALSE(!before.empty() && IsNumberPart(before.back()) &&
                                 IsNumberPart(line.front()));
                }
                EXPECT_FALSE(IsOpeningPunctuation(line.back()));
                for (wchar_t c : line) {
                    if (c != L' ') joined += c;
                }
            }
            // ASSERT stops at the first width where characters are lost, added or reordered, so
            // the trace stays short.
            ASSERT_EQ(joined, expected);
        }
    }
}

}  // namespace
