// The release statement's text: what a publisher's tool writes reads back the same, and
// anything else is refused rather than read partly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trust/release_statement.h"

namespace {

// The exact text FormatReleaseStatement must produce for the statement built in the first test;
// every damaged case in the second test is made from it by replacing one piece of it.
const char kGood[] =
    "release=1 package=com.koltra.zorn.pc.flash channel=100008 serial=42 issued=1748736000 expires=1751328000 "
    "length=123456";

// Round trip first: format, compare byte for byte with kGood, parse the text back and compare each
// field; then two statements that formatting must refuse.
TEST(ReleaseStatement, WritesAndReadsTheSameStatement) {
    trust::ReleaseStatement statement;
    statement.package = "com.koltra.zorn.pc.flash";
    statement.channel = "100008";
    statement.serial = 42;
    statement.issued = 1748736000;
    statement.expires = 1751328000;
    statement.length = 123456;
    std::string text;
    // ASSERT stops the test here, so a failed format never goes on to compare or parse an unfilled
    // text.
    ASSERT_TRUE(trust::FormatReleaseStatement(statement, &text));
    EXPECT_EQ(text, kGood);
    trust::ReleaseStatement read;
    ASSERT_TRUE(trust::ParseReleaseStatement(text, &read));
    EXPECT_EQ(read.package, statement.package);
    EXPECT_EQ(read.channel, statement.channel);
    EXPECT_EQ(read.serial, statement.serial);
    EXPECT_EQ(read.issued, statement.issued);
    EXPECT_EQ(read.expires, statement.expires);
    EXPECT_EQ(read.length, statement.length);

    statement.package = "com.koltra zorn";  // a space would end the word
    EXPECT_FALSE(trust::FormatReleaseStatement(statement, &text));
    statement.package = "com.koltra.zorn.pc.flash";
    // An expiry equal to the issue time is refused here, and the parse cases refuse the same text
    // when read, so writing and reading keep one rule.
    statement.expires = statement.issued;
    EXPECT_FALSE(trust::FormatReleaseStatement(statement, &text));
}

TEST(ReleaseStatement, ReadsOnlyWholeStatements) {
    const std::string good = kGood;
    // Replaces the first occurrence of what; what must occur in kGood, since a find that returns
    // npos would make replace throw std::out_of_range.
    const auto with = [&good](const std::string& what, const std::string& by) {
        std::string text = good;
        text.replace(text.find(what), what.size(), by);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        bool parses;
        // Checked only for cases that parse; the zero in the other cases is never read.
        uint64_t serial;
    };
    // The reader accepts extra words after the statement unless they repeat a known key. Numbers
    // must be plain decimal with no sign, leading zero or hex. Words must come in fixed order,
    // separated by single spaces. A serial may reach the largest 64-bit value,
    // 18446744073709551615, but one more fails. A time of 9223372036854775808 is one past the
    // signed 64-bit range and fails.
    const std::vector<Case> cases = {
        {"the statement", good, true, 42},
        {"a word of a later format after it", good + " b2=0e5751c0", true, 42},
        {"the highest serial", with("serial=42", "serial=18446744073709551615"), true, 18446744073709551615ULL},
        {"a serial past 64 bits", with("serial=42", "serial=18446744073709551616"), false, 0},
        {"a negative serial", with("serial=42", "serial=-1"), false, 0},
        {"a serial with a leading zero", with("serial=42", "serial=042"), false, 0},
        {"a serial with a sign", with("serial=42", "serial=+42"), false, 0},
        {"an empty serial", with("serial=42", "serial="), false, 0},
        {"a serial in hex", with("serial=42", "serial=0x2A"), false, 0},
        {"another format", with("release=1", "release=2"), false, 0},
        {"a word missing", with(" channel=100008", ""), false, 0},
        {"two words swapped", with("package=com.koltra.zorn.pc.flash channel=100008",
                                   "channel=100008 package=com.koltra.zorn.pc.flash"),
         false, 0},
        {"a key repeated after the statement", good + " serial=99", false, 0},
        {"two spaces", with(" channel", "  channel"), false, 0},
        {"a trailing space", good + " ", false, 0},
        {"a tab for a space", with(" channel", "\tchannel"), false, 0},
        {"a package with a slash", with("com.koltra", "com/koltra"), false, 0},
        {"an empty channel", with("channel=100008", "channel="), false, 0},
        {"expiring when issued", with("expires=1751328000", "expires=1748736000"), false, 0},
        {"a time past 63 bits", with("expires=1751328000", "expires=9223372036854775808"), false, 0},
        {"a length past 64 bits", with("length=123456", "length=99999999999999999999"), false, 0},
        {"empty", "", false, 0},
        {"minisign's default comment", "timestamp:1748736000\tfile:qx_config.txt\thashed", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trust::ReleaseStatement read;
        // ASSERT ends the loop at the first mismatch, and the streamed text shows which input
        // failed beside the SCOPED_TRACE label.
        ASSERT_EQ(trust::ParseReleaseStatement(c.text, &read), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(read.serial, c.serial);
        }
    }
}

}  // namespace
