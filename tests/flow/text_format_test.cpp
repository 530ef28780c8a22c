/*
 * Pins down the launcher's text formatting: byte sizes, signed sizes, durations and placeholder
 * filling. Each is driven by a table of inputs and the exact wide strings expected.
 */
#include <gtest/gtest.h>

#include "flow/text_format.h"

namespace {

// Below 1024 bytes the text is "1 KB" with a space. From there, kilobytes are bytes / 1024 + 1
// with no space: 1048575 / 1024 = 1023, plus 1 gives 1024KB. Whole mebibytes and gibibytes switch
// to two decimals.
TEST(FormatSize, Table) {
    const struct {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"1 KB"},
        {1023, L"1 KB"},
        {1024, L"2KB"},
        {1048575, L"1024KB"},
        {1048576, L"1.00MB"},
        {1572864, L"1.50MB"},
        {1073741823, L"1024.00MB"},
        {1073741824, L"1.00G"},
        {5ull * 1073741824 + 536870912, L"5.50G"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

// Every negative count, down to INT64_MIN, reads as the smallest size, the same as zero.
TEST(FormatSizeSigned, NegativeCountsReadAsOneKilobyte) {
    const struct {
        int64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {-5, L"1 KB"},
        {INT64_MIN, L"1 KB"},
        {0, L"1 KB"},
        {2047, L"2KB"},
        {50 * 1048576LL, L"50.00MB"},
        {1073741823, L"1024.00MB"},
        {1073741824, L"1.00G"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSizeSigned(c.bytes), c.text) << c.bytes;
}

// Under a minute shows seconds, under an hour shows minutes and seconds, and from 3600 it shows
// hours with two decimals. A negative count stays in plain seconds.
TEST(FormatDuration, Table) {
    const struct {
        int32_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"0秒"},     {59, L"59秒"},        {60, L"1分0秒"},       {3599, L"59分59秒"},
        {3600, L"1.00小时"}, {5400, L"1.50小时"}, {-7, L"-7秒"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

// %s and %d take the next value, %% becomes one %. A value's own percent signs are copied as text.
// Placeholders without a value become empty, and unknown sequences such as %x stay as written.
TEST(FillPlaceholders, ValuesGoInInOrderAndAreNeverReadAsFormats) {
    const struct {
        const wchar_t* format;
        std::initializer_list<std::wstring> values;
        const wchar_t* text;
    } cases[] = {
        {L"%s磁盘空间不足%s", {L"C:\\", L"1.00G"}, L"C:\\磁盘空间不足1.00G"},
        {L"_Code:%d", {L"404"}, L"_Code:404"},
        {L"a=%s b=%s", {L"%s%d", L"x"}, L"a=%s%d b=x"},
        {L"100%% %s", {L"done"}, L"100% done"},
        {L"%s and %s", {L"one"}, L"one and "},
        {L"50% off %x", {}, L"50% off %x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillPlaceholders(c.format, c.values), c.text) << c.format;
}

}  // namespace
