/*
 * Checks the manifest text format, the package address helpers, the resource hash and the
 * launcher.tmp records. ParseResourceList appends the entries it reads from text,
 * SerializeResourceList writes back only names and digests, and LoadResourceList reads the same
 * format from a file, so a written list loads back to the same names and digests.
 * ComputeResourceHash reads version.txt under a root and hashes its digests in name order. Lists
 * are compared through Describe strings.
 */
#include "resources/resource_manifest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <limits>

#include "app/text_helpers.h"
#include "handover/launcher_package.h"
#include "resources/file_store.h"
#include "support/files.h"
#include "support/manifest_entries.h"

using testsupport::ManifestEntry;
using testsupport::TempFolder;
using testsupport::WriteBytes;

namespace {

// Every field is printed, so a difference in any of them fails, and the text is UTF-8 so a
// mismatch prints readably.
std::string Describe(const ResoureConfigList& list) {
    std::string out;
    for (const ResoureConfigInfo& e : list) {
        out += "[" + ToUtf8(e.name) + "|" + ToUtf8(e.md5) + "|" + ToUtf8(e.folder) + "|" +
               std::to_string(e.rangeStart) + "|" + std::to_string(e.rangeLength) + "|" + ToUtf8(e.category) + "]";
    }
    return out;
}

TEST(ParseResourceListTest, LineSyntax) {
    const int64_t max64 = std::numeric_limits<int64_t>::max();
    const int64_t min64 = std::numeric_limits<int64_t>::min();
    const int32_t max32 = std::numeric_limits<int32_t>::max();
    const int32_t min32 = std::numeric_limits<int32_t>::min();
    struct Case {
        const wchar_t* text;
        ResoureConfigList entries;
    };
    // Fields are split at '=' with empty fields dropped, so in "a=1==7=8" the 7 becomes the folder
    // and the 8 the start. A line needs two fields, and fields past the sixth are ignored. Numbers
    // skip leading blanks, take one sign and read digits to the first non-digit: "x12" gives 0,
    // "+12abc" gives 12, and runs too long clamp to the int64 limits for the start and the int32
    // limits for the length.
    const Case cases[] = {
        {L"a.swf=ABC", {ManifestEntry(L"a.swf", L"ABC")}},
        {L"a.swf==ABC", {ManifestEntry(L"a.swf", L"ABC")}},
        {L"=a.swf=ABC=", {ManifestEntry(L"a.swf", L"ABC")}},
        {L"a.swf=ABC=105=1024=300=launcher", {ManifestEntry(L"a.swf", L"ABC", L"105", 1024, 300, L"launcher")}},
        {L"a=1=f=2=3=cat=extra=more", {ManifestEntry(L"a", L"1", L"f", 2, 3, L"cat")}},
        {L"a=1==7=8", {ManifestEntry(L"a", L"1", L"7", 8)}},  // no empty middle field: the rest moves up
        {L"a.swf", {}},
        {L"", {}},
        {L"\r\n\r\n\n", {}},
        {L"===", {}},
        {L"a=1=f=x12=300", {ManifestEntry(L"a", L"1", L"f", 0, 300)}},
        {L"a=1=f= \t12=-3", {ManifestEntry(L"a", L"1", L"f", 12, -3)}},
        {L"a=1=f=+12abc=7x", {ManifestEntry(L"a", L"1", L"f", 12, 7)}},
        {L"a=1=f=- 5=-", {ManifestEntry(L"a", L"1", L"f", 0, 0)}},
        {L"a=1=f=99999999999999999999=99999999999", {ManifestEntry(L"a", L"1", L"f", max64, max32)}},
        {L"a=1=f=-99999999999999999999=-99999999999", {ManifestEntry(L"a", L"1", L"f", min64, min32)}},
        {L"a=1=f=9223372036854775807=2147483647", {ManifestEntry(L"a", L"1", L"f", max64, max32)}},
        {L"a=1=f=-9223372036854775808=-2147483648", {ManifestEntry(L"a", L"1", L"f", min64, min32)}},
        {L"a=1\nb=2", {ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L"2")}},
        {L"a=1\rb=2", {ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L"2")}},
        {L"a=1\r\nb=2\r\n", {ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L"2")}},
        {L"a=2\r\na=1", {ManifestEntry(L"a", L"2"), ManifestEntry(L"a", L"1")}},  // duplicates kept in file order
        {L"A=1\r\na=2", {ManifestEntry(L"A", L"1"), ManifestEntry(L"a", L"2")}},
        {L" a = 1 ", {ManifestEntry(L" a ", L" 1 ")}},  // nothing is trimmed
        // A line of spaces is one field and is skipped; the lines after it still count.
        {L"a=1\r\n   \r\n\t\r\nb=2", {ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L"2")}},
        {L"a=1\r\n = \r\nb=2", {ManifestEntry(L"a", L"1"), ManifestEntry(L" ", L" "), ManifestEntry(L"b", L"2")}},
        {L"\u73A9\\\u5BB6.dll=9F", {ManifestEntry(L"\u73A9\\\u5BB6.dll", L"9F")}},
    };
    for (const Case& c : cases) {
        ResoureConfigList list;
        // Every case is accepted, including those that give no entry.
        EXPECT_TRUE(ParseResourceList(c.text, &list));
        EXPECT_EQ(Describe(list), Describe(c.entries)) << ToUtf8(c.text);
    }
}

TEST(ParseResourceListTest, AppendsToTheList) {
    ResoureConfigList list = {ManifestEntry(L"old", L"0")};
    EXPECT_TRUE(ParseResourceList(L"new=1", &list));
    EXPECT_EQ(Describe(list), Describe({ManifestEntry(L"old", L"0"), ManifestEntry(L"new", L"1")}));
}

// Each entry becomes "name=digest" and CR LF, appended after what the text already holds, in the
// list's own order; folder, range and category are not written.
TEST(SerializeResourceListTest, WrittenForm) {
    struct Case {
        ResoureConfigList entries;
        const wchar_t* text;
    };
    const Case cases[] = {
        // The manager's map of b=2 and a=1 comes in name order.
        {{ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L"2")}, L"a=1\r\nb=2\r\n"},
        {{ManifestEntry(L"b", L"2"), ManifestEntry(L"a", L"1")}, L"b=2\r\na=1\r\n"},  // list order, not sorted here
        {{ManifestEntry(L"a.swf", L"ABC", L"105", 1024, 300, L"launcher")}, L"a.swf=ABC\r\n"},
        {{ManifestEntry(L"gone", L"")}, L"gone=\r\n"},
        {{ManifestEntry(L"\u73A9\\x", L"F")}, L"\u73A9\\x=F\r\n"},
    };
    for (const Case& c : cases) {
        std::wstring text = L"head\r\n";
        EXPECT_TRUE(SerializeResourceList(c.entries, &text));
        EXPECT_EQ(text, std::wstring(L"head\r\n") + c.text);
    }
    // An empty list writes nothing, returns false and leaves the text as it was.
    std::wstring untouched = L"keep";
    EXPECT_FALSE(SerializeResourceList({}, &untouched));
    EXPECT_EQ(untouched, L"keep");
}

// "b=" reloads as a line with one field, so the entry without a digest is skipped.
TEST(SerializeResourceListTest, AnEntryWithoutDigestDisappearsOnReload) {
    std::wstring text;
    ASSERT_TRUE(
        SerializeResourceList({ManifestEntry(L"a", L"1"), ManifestEntry(L"b", L""), ManifestEntry(L"c", L"3")}, &text));
    ResoureConfigList reloaded;
    ASSERT_TRUE(ParseResourceList(text, &reloaded));
    EXPECT_EQ(Describe(reloaded), Describe({ManifestEntry(L"a", L"1"), ManifestEntry(L"c", L"3")}));
}

TEST(LoadResourceListTest, ReadsManifestFiles) {
    TempFolder scratch;
    // The name bytes are the UTF-8 form of U+73A9, so the file is read as UTF-8; the second line
    // ends with LF alone.
    const std::string body = "a.swf=ABC\r\n\xE7\x8E\xA9.dll=DEF=7=10=20=Launcher\n";
    ASSERT_TRUE(WriteBytes(scratch / L"plain.txt", body));
    ASSERT_TRUE(WriteBytes(scratch / L"bom.txt", "\xEF\xBB\xBF" + body));
    ResoureConfigList plain, withBom;
    EXPECT_TRUE(LoadResourceList(scratch / L"plain.txt", &plain));
    EXPECT_TRUE(LoadResourceList(scratch / L"bom.txt", &withBom));
    EXPECT_EQ(Describe(plain), Describe({ManifestEntry(L"a.swf", L"ABC"),
                                         ManifestEntry(L"\u73A9.dll", L"DEF", L"7", 10, 20, L"Launcher")}));
    EXPECT_EQ(Describe(withBom), Describe(plain));

    // The length 11 keeps the zero byte inside the string; reading stops at it, so b=2 after it is
    // lost.
    ASSERT_TRUE(WriteBytes(scratch / L"zero.txt", std::string("a=1\r\n\0b=2\r\n", 11)));
    ResoureConfigList zero;
    EXPECT_TRUE(LoadResourceList(scratch / L"zero.txt", &zero));
    EXPECT_EQ(Describe(zero), Describe({ManifestEntry(L"a", L"1")}));

    // A missing file returns false and leaves the list as it was.
    ResoureConfigList missing = {ManifestEntry(L"kept", L"1")};
    EXPECT_FALSE(LoadResourceList(scratch / L"missing.txt", &missing));
    EXPECT_EQ(Describe(missing), Describe({ManifestEntry(L"kept", L"1")}));
}

TEST(LoadResourceListTest, WrittenManifestLoadsBack) {
    TempFolder scratch;
    const std::wstring path = scratch / (testsupport::NameOutsideCodePage() + L"\\version.txt");
    std::wstring text;
    ASSERT_TRUE(SerializeResourceList({ManifestEntry(L"a\\\u0915.pak", L"11"), ManifestEntry(L"b", L"22")}, &text));
    ASSERT_TRUE(WriteTextFile(path, text));
    ResoureConfigList list;
    EXPECT_TRUE(LoadResourceList(path, &list));
    EXPECT_EQ(Describe(list), Describe({ManifestEntry(L"a\\\u0915.pak", L"11"), ManifestEntry(L"b", L"22")}));
}

TEST(IsLauncherCategoryTest, AnyLetterCase) {
    for (const wchar_t* yes : {L"launcher", L"LAUNCHER", L"Launcher", L"lAuNcHeR"}) {
        EXPECT_TRUE(IsLauncherCategory(yes)) << ToUtf8(yes);
    }
    // Only "launcher" in some letter case matches: no trimming, prefix or plural.
    for (const wchar_t* no : {L"", L"game", L"launchers", L" launcher", L"launche", L"launcher "}) {
        EXPECT_FALSE(IsLauncherCategory(no)) << ToUtf8(no);
    }
}

TEST(PackageAddressTest, BaseAddress) {
    struct Case {
        const wchar_t* packageUrl;
        const wchar_t* base;
    };
    // The last two path parts are dropped and a slash is kept at the end, so
    // ".../pc/105/config.txt" loses "config.txt" and "105", and a trailing slash counts as an
    // empty last part. A text without a slash gets one appended, an empty text gives "/", and
    // backslashes come out as slashes.
    const Case cases[] = {
        {L"http://cdn.test/zorn/pc/105/config.txt", L"http://cdn.test/zorn/pc/"},
        {L"http://127.0.0.1:8080/x/y/cfg", L"http://127.0.0.1:8080/x/"},
        {L"http://h/pc/105/", L"http://h/pc/"},
        {L"a/b", L"a/"},
        {L"abc", L"abc/"},
        {L"", L"/"},
        // An address written with backslashes loses the same two parts.
        {L"http://h\\pc\\105\\config.txt", L"http://h/pc/"},
        {L"http://h/pc\\105/config.txt", L"http://h/pc/"},
    };
    for (const Case& c : cases) EXPECT_EQ(GetPackageBaseUrl(c.packageUrl), c.base) << ToUtf8(c.packageUrl);
}

TEST(PackageAddressTest, PackageDataAddress) {
    const std::wstring base = GetPackageBaseUrl(L"http://h/x/y/config.txt");
    // The folder goes between the base and the package file name; with an empty folder the file
    // name follows the base directly.
    EXPECT_EQ(MakePackageDataUrl(base, L"7"), L"http://h/x/7/qx_game.qxpkg");
    EXPECT_EQ(MakePackageDataUrl(base, L""), L"http://h/x/qx_game.qxpkg");
}

class ResourceHashTest : public ::testing::Test {
protected:
    // The hash of a root directory whose version.txt holds the bytes.
    std::wstring HashOf(const std::string& versionTxt) {
        // Each call rewrites version.txt in the same scratch folder, so one test can hash several
        // texts in turn.
        EXPECT_TRUE(WriteBytes(scratch_ / L"version.txt", versionTxt));
        return ComputeResourceHash(scratch_.Path());
    }
    TempFolder scratch_;
};

TEST_F(ResourceHashTest, DigestsInNameOrder) {
    const std::wstring sorted = HashOf("a=1\r\nb=2\r\n");
    // The hash is the MD5 of the digests joined in name order: a=1 and b=2 give Md5Hex("12").
    EXPECT_EQ(sorted, Md5Hex("12"));
    EXPECT_EQ(HashOf("b=2\r\na=1\r\n"), sorted);
    // A byte order mark, LF breaks, extra fields and the one-field line "empty=" leave the hash
    // unchanged.
    EXPECT_EQ(HashOf("\xEF\xBB\xBF" "b=2=f=1=2=launcher\nempty=\na=1"), sorted);
    // Code-unit order: upper case before lower case, a name before the longer names it begins.
    EXPECT_EQ(HashOf("ab=3\r\na=2\r\nB=1\r\n"), Md5Hex("123"));
    // Equal names keep their file order.
    EXPECT_EQ(HashOf("a=2\r\na=1\r\n"), Md5Hex("21"));
    // Digests are hashed as written, so their letter case changes the result.
    EXPECT_NE(HashOf("a=abc\r\n"), HashOf("a=ABC\r\n"));
}

TEST_F(ResourceHashTest, EmptyFileAndMissingFile) {
    const std::wstring empty = HashOf("");
    // An empty version.txt still gives a 32-digit digest, while a missing one gives the empty
    // string.
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_EQ(empty, L"D41D8CD98F00B204E9800998ECF8427E");
    ::DeleteFileW((scratch_ / L"version.txt").c_str());
    EXPECT_EQ(ComputeResourceHash(scratch_.Path()), L"");
}

TEST(ResourceHashFolderTest, RootOutsideTheCodePage) {
    TempFolder scratch;
    const std::wstring root = scratch / (testsupport::NameOutsideCodePage() + L"\\");
    ASSERT_TRUE(WriteTextFile(root + L"version.txt", L"x=5\r\n"));
    EXPECT_EQ(ComputeResourceHash(root), Md5Hex("5"));
}

TEST(LauncherPackageTest, FinishedFileForOneLauncherFile) {
    std::wstring manifest;
    ASSERT_TRUE(SerializeResourceList({ManifestEntry(L"a.dll", L"ABC")}, &manifest));
    std::string fileRecord, manifestRecord;
    ASSERT_TRUE(MakeLauncherPackageRecord(L"a.dll", "hello", &fileRecord));
    ASSERT_TRUE(MakeLauncherManifestRecord(manifest, &manifestRecord));

    // Built the way the update does it: flag 0, records as files finish, the manifest, flag 1.
    std::string package(1, static_cast<char>(kLauncherPackageBuilding));
    package += fileRecord;
    package += manifestRecord;
    package[0] = static_cast<char>(kLauncherPackageComplete);

    // Each length is four bytes, little-endian: 5 for "a.dll" and for "hello", 0x15 = 21 for
    // "launcher_manifest.txt", and 0x0B = 11 for "a.dll=ABC\r\n". The leading byte 1 is the
    // complete flag written last.
    const std::string expected = std::string("\x01", 1) + std::string("\x05\x00\x00\x00", 4) + "a.dll" +
                                 std::string("\x05\x00\x00\x00", 4) + "hello" +
                                 std::string("\x15\x00\x00\x00", 4) + "launcher_manifest.txt" +
                                 std::string("\x0B\x00\x00\x00", 4) + "a.dll=ABC\r\n";
    EXPECT_EQ(BytesToHex(package), BytesToHex(expected));
}

TEST(LauncherPackageTest, NamesAndContentAsBytes) {
    std::string record;
    const std::string content("\x00\xFF\x00", 3);
    const std::wstring name = testsupport::NameInsideCodePage() + L"\\b.dll";
    ASSERT_TRUE(MakeLauncherPackageRecord(name, content, &record));
    // The name is stored in the ANSI code page, and the content as raw bytes, zeros and 0xFF
    // included.
    const std::string nameBytes = WideToAnsi(name);
    std::string nameLength, contentLength;
    PackUInt32LE(static_cast<uint32_t>(nameBytes.size()), &nameLength);
    PackUInt32LE(3, &contentLength);
    EXPECT_EQ(BytesToHex(record), BytesToHex(nameLength + nameBytes + contentLength + content));

    std::string manifestRecord;
    ASSERT_TRUE(MakeLauncherManifestRecord(L"\u0915=1\r\n", &manifestRecord));
    EXPECT_EQ(manifestRecord.substr(25), std::string("\x07\x00\x00\x00", 4) + "\xE0\xA4\x95=1\r\n");
}

TEST(LauncherPackageTest, NameTheCodePageCannotHoldIsRefused) {
    std::string record = "untouched";
    // A name the code page cannot hold, or an empty name, is refused, and the record keeps its
    // earlier contents.
    EXPECT_FALSE(MakeLauncherPackageRecord(testsupport::NameOutsideCodePage() + L".dll", "x", &record));
    EXPECT_FALSE(MakeLauncherPackageRecord(L"", "x", &record));
    EXPECT_EQ(record, "untouched");
}

}  // namespace
