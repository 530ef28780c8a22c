// How the CDN's package configuration is read, line by line: every usable entry taken, every
// other line left out and counted with its reason, and the texts that are no configuration at
// all refused. Written the way other packers write them, not the way qxpack does.

#include "resources/package_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"

namespace {

// Thirty-two hex digits in upper case; kLower is the same digest in lower case, and both are
// taken, while a 31-digit cut of it is refused as no digest.
const std::wstring kDigest = L"0123456789ABCDEF0123456789ABCDEF";
const std::wstring kLower = L"0123456789abcdef0123456789abcdef";

// name|start|length|category of each entry taken.
std::string Describe(const std::vector<ResoureConfigInfo>& entries) {
    std::string out;
    for (const ResoureConfigInfo& e : entries) {
        // An entry read without a category field prints an empty last part, as in "[a|0|5|]".
        out += "[" + ToUtf8(e.name) + "|" + std::to_string(e.rangeStart) + "|" + std::to_string(e.rangeLength) + "|" +
               ToUtf8(e.category) + "]";
    }
    return out;
}

// line:reason of each line shown as left out.
std::string DescribeSkipped(const PackageConfigurationReading& reading) {
    std::string out;
    // Only firstSkipped is walked, and it holds just the first few lines left out, while
    // reading.skippedLines counts every one: the ranges case below counts six but shows five.
    for (const SkippedConfigurationLine& line : reading.firstSkipped) {
        out += "[" + std::to_string(line.lineNumber) + ":" + SkippedLineReasonText(line.reason) + ":" +
               ToUtf8(line.text) + "]";
    }
    return out;
}

// Each case runs the whole reader once and checks four things: whether the text counts as a
// configuration, which entries it gives, how many lines it leaves out, and which of those it shows
// with their one-based line numbers and reasons.
TEST(PackageConfiguration, EachLineIsTakenOrLeftOutForItsReason) {
    const std::wstring d = kDigest;
    struct Case {
        const char* what;
        std::wstring text;
        bool accepted;
        const char* entries;
        size_t skipped;
        const char* shown;  // the lines shown as left out
    };
    // The length must lie in 1..2147483647, while the start may be any value from 0 up, or -1 for
    // the whole package file, whose length may be absent or 0. The end must stay inside 64 bits:
    // 9223372036854775797 + 10 reaches exactly 2^63 - 1 and is kept, but 9223372036854775800 + 10
    // passes it. A text with no entry, or with two names equal apart from letter case, is refused
    // whole and reports nothing taken or skipped.
    const std::vector<Case> cases = {
        {"a line as qxpack writes it", L"a.txt=" + d + L"=1=0=26=game\r\n", true, "[a.txt|0|26|game]", 0, ""},
        {"CR LF, LF and a lone CR", L"a=" + d + L"=1=0=5\r\nb=" + d + L"=1=5=5\nc=" + d + L"=1=10=5\rd=" + d + L"=1=15=5",
         true, "[a|0|5|][b|5|5|][c|10|5|][d|15|5|]", 0, ""},
        {"a byte order mark that survived decoding", L"\uFEFFa=" + d + L"=1=0=5\r\n", true, "[a|0|5|]", 0, ""},
        {"a blank line and a line of blanks between entries",
         L"a=" + d + L"=1=0=5\r\n\r\n  \t\r\nb=" + d + L"=1=5=5\r\n", true, "[a|0|5|][b|5|5|]", 2,
         "[2:blank:][3:blank:  \t]"},
        {"a comment and a name alone", L"# packed 2024-05-01\r\na=" + d + L"=1=0=5\r\nreadme.txt\r\n", true,
         "[a|0|5|]", 2, "[1:fewer than two fields:# packed 2024-05-01][3:fewer than two fields:readme.txt]"},
        {"further fields after the category",
         L"a=" + d + L"=1=0=5=game=b2:00ff=n:17\r\nb=" + d + L"=1=5=5=launcher=x\r\n", true,
         "[a|0|5|game][b|5|5|launcher]", 0, ""},
        {"categories in any case, or none", L"a=" + d + L"=1=0=5=LAUNCHER\r\nb=" + d + L"=1=5=5=Game\r\nc=" + d + L"=1=10=5\r\n",
         true, "[a|0|5|LAUNCHER][b|5|5|Game][c|10|5|]", 0, ""},
        {"one name twice: both kept, the manager takes the first", L"a=" + d + L"=1=0=5\r\na=" + d + L"=1=5=5\r\n", true,
         "[a|0|5|][a|5|5|]", 0, ""},
        {"a lower-case digest", L"a=" + kLower + L"=1=0=5\r\n", true, "[a|0|5|]", 0, ""},
        {"a digest that is no digest", L"a=" + d + L"=1=0=5\r\nb=latest=1=5=5\r\nc=" + d.substr(1) + L"=1=5=5\r\n", true,
         "[a|0|5|]", 2, "[2:no digest:b=latest=1=5=5][3:no digest:c=" "123456789ABCDEF0123456789ABCDEF=1=5=5]"},
        {"the whole package file, with its length or without",
         L"a=" + d + L"=7=-1=300\r\nb=" + d + L"=8=-1=0\r\nc=" + d + L"=9=-1\r\n", true,
         "[a|-1|300|][b|-1|0|][c|-1|0|]", 0, ""},
        {"ranges past 2 GiB and past 4 GiB",
         L"a=" + d + L"=1=2147483648=10\r\nb=" + d + L"=1=4294967296=2147483647\r\n", true,
         "[a|2147483648|10|][b|4294967296|2147483647|]", 0, ""},
        {"ranges that cannot be asked for",
         L"ok=" + d + L"=1=0=5\r\nnone=" + d + L"\r\nzero=" + d + L"=1=0=0\r\nnegative=" + d + L"=1=0=-1\r\nwide=" + d +
             L"=1=0=2147483648\r\nbefore=" + d + L"=1=-2=5\r\nwhole=" + d + L"=1=-1=-5\r\n",
         true, "[ok|0|5|]", 6,
         "[2:no range to ask for:none=0123456789ABCDEF0123456789ABCDEF][3:no range to ask for:zero=0123456789ABCDEF0123456789ABCDEF=1=0=0]"
         "[4:no range to ask for:negative=0123456789ABCDEF0123456789ABCDEF=1=0=-1]"
         "[5:no range to ask for:wide=0123456789ABCDEF0123456789ABCDEF=1=0=2147483648]"
         "[6:no range to ask for:before=0123456789ABCDEF0123456789ABCDEF=1=-2=5]"},
        {"a range ending beyond 64 bits", L"a=" + d + L"=1=9223372036854775800=10\r\nb=" + d + L"=1=0=1\r\n", true,
         "[b|0|1|]", 1, "[1:no range to ask for:a=0123456789ABCDEF0123456789ABCDEF=1=9223372036854775800=10]"},
        {"the last byte at 2^63 - 2", L"a=" + d + L"=1=9223372036854775797=10\r\n", true, "[a|9223372036854775797|10|]", 0,
         ""},
        // Texts that are no package configuration.
        {"empty text", L"", false, "", 0, ""},
        {"only blank lines", L"\r\n \r\n", false, "", 0, ""},
        {"an HTML error page",
         L"<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"refresh\" content=\"0\"></head>\r\n"
         L"<body>Login required</body></html>\r\n",
         false, "", 0, ""},
        {"an error text", L"404 Not Found\r\n", false, "", 0, ""},
        {"only unsafe names", L"..\\a=" + d + L"=1=0=5\r\nC:\\b=" + d + L"=1=0=5\r\n", false, "", 0, ""},
        {"two names differing only in letter case", L"Readme.txt=" + d + L"=1=0=5\r\nREADME.txt=" + d + L"=1=5=5\r\n",
         false, "", 0, ""},
        {"a case-only twin among skipped lines", L"# list\r\nData\\a=" + d + L"=1=0=5\r\ndata\\A=" + d + L"=1=5=5\r\n",
         false, "", 0, ""},
    };
    for (const Case& c : cases) {
        // Names the case on every failure, since four expectations run for each case and none of
        // them says which case it was.
        SCOPED_TRACE(c.what);
        PackageConfigurationReading reading;
        // For the refused texts the expected entries, count and shown lines are all empty, so a
        // refusal must leave the reading bare.
        EXPECT_EQ(ReadPackageConfiguration(c.text, &reading), c.accepted);
        EXPECT_EQ(Describe(reading.entries), c.entries);
        EXPECT_EQ(reading.skippedLines, c.skipped);
        EXPECT_EQ(DescribeSkipped(reading), c.shown);
    }
}

TEST(PackageConfiguration, CountsEveryLineLeftOutAndShowsTheFirstFew) {
    std::wstring text;
    for (int i = 1; i <= 9; ++i) text += L"# note " + std::to_wstring(i) + L"\r\n";
    text += L"a=" + kDigest + L"=1=0=5\r\n";
    text += std::wstring(300, L'x') + L"\r\n";
    PackageConfigurationReading reading;
    ASSERT_TRUE(ReadPackageConfiguration(text, &reading));
    EXPECT_EQ(reading.entries.size(), 1u);
    EXPECT_EQ(reading.skippedLines, 10u);
    // Only the first kShownSkippedLines are stored for showing, the earliest in file order and
    // numbered from 1; the lines left out after them are counted but not stored.
    ASSERT_EQ(reading.firstSkipped.size(), kShownSkippedLines);
    for (size_t i = 0; i < kShownSkippedLines; ++i) EXPECT_EQ(reading.firstSkipped[i].lineNumber, i + 1);

    // A long line is shown cut.
    PackageConfigurationReading single;
    // The long line ends the text with no line break and is still read as the second line and left
    // out.
    ASSERT_TRUE(ReadPackageConfiguration(L"a=" + kDigest + L"=1=0=5\r\n" + std::wstring(300, L'x'), &single));
    ASSERT_EQ(single.firstSkipped.size(), 1u);
    // The shown text is cut to its first kSkippedLineShownChars characters instead of all 300.
    EXPECT_EQ(single.firstSkipped[0].text, std::wstring(kSkippedLineShownChars, L'x'));
}

}  // namespace
