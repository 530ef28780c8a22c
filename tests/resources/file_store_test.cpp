/*
 * Tests the file_store helpers against real files in temporary folders: whether a file exists,
 * deleting it, splitting off its parent path, creating folders, reading and writing text, and
 * reading a file version. HeldFile stands for another program that keeps a handle open with chosen
 * sharing, so the tests can show how each helper behaves on a locked file. Names outside the ANSI
 * code page exercise the same helpers on paths that code page cannot hold.
 */
#include "resources/file_store.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "app/text_helpers.h"
#include "support/files.h"
#include "support/processes.h"

using testsupport::IsFolderOnDisk;
using testsupport::ListFolder;
using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::WriteBytes;

namespace {

// An open handle on a file, as another program holding it would have.
struct HeldFile {
    // Opens an existing file for reading and writing with the given sharing; share 0 refuses every
    // other open. The handle may be INVALID_HANDLE_VALUE, so each test asserts before relying on
    // it.
    HeldFile(const std::wstring& path, DWORD share)
        : handle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    HANDLE handle;
};

// The file name is appended to ProgramFolder() as it stands, with no separator added.
std::wstring BesideTestProgram(const wchar_t* fileName) { return testsupport::ProgramFolder() + fileName; }

// FileExists is true only for a file it can open; a folder, with or without its trailing
// backslash, and an empty path are all false.
TEST(FileExistsTest, OpenableFilesOnly) {
    TempFolder scratch;
    const std::wstring file = scratch / L"a.txt";
    ASSERT_TRUE(WriteBytes(file, "x"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(scratch / L"missing.txt"));
    EXPECT_FALSE(FileExists(scratch.PathWithoutBackslash()));  // an existing folder is not a file
    EXPECT_FALSE(FileExists(scratch.Path()));
    EXPECT_FALSE(FileExists(L""));
}

// A handle that allows no sharing makes the file look absent; one that shares reading and writing
// does not, and once both are closed the file exists again.
TEST(FileExistsTest, FileHeldWithoutSharingCountsAsAbsent) {
    TempFolder scratch;
    const std::wstring file = scratch / L"held.txt";
    ASSERT_TRUE(WriteBytes(file, "x"));
    {
        HeldFile held(file, 0);
        ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(FileExists(file));
    }
    {
        HeldFile shared(file, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_NE(shared.handle, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(FileExists(file));
    }
    EXPECT_TRUE(FileExists(file));
}

// The result says whether a file was there: true, then false on the second call, and false for a
// folder, which stays on disk.
TEST(DeleteFileIfExistsTest, ReportsWhetherThereWasAFile) {
    TempFolder scratch;
    const std::wstring file = scratch / L"a.txt";
    ASSERT_TRUE(WriteBytes(file, "x"));
    EXPECT_TRUE(DeleteFileIfExists(file));
    EXPECT_EQ(ReadBytes(file), "<missing>");
    EXPECT_FALSE(DeleteFileIfExists(file));
    EXPECT_FALSE(DeleteFileIfExists(scratch.PathWithoutBackslash()));
    EXPECT_TRUE(IsFolderOnDisk(scratch.PathWithoutBackslash()));
}

// The holder omits FILE_SHARE_DELETE, so the deletion is refused, yet the call returns true and
// the content survives; true means a file was there, not that it went away.
TEST(DeleteFileIfExistsTest, TrueEvenWhenTheDeletionIsRefused) {
    TempFolder scratch;
    const std::wstring file = scratch / L"busy.dll";
    ASSERT_TRUE(WriteBytes(file, "x"));
    HeldFile held(file, FILE_SHARE_READ | FILE_SHARE_WRITE);  // no delete sharing
    ASSERT_NE(held.handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(DeleteFileIfExists(file));
    EXPECT_EQ(ReadBytes(file), "x");
}

// Splits only at the last backslash: "C:\\a\\" gives "C:\\a", while "a/b.txt" has no backslash and
// gives false. The "untouched" start value shows that false leaves the out parameter as it was.
TEST(GetParentDirectoryTest, TextBeforeTheLastBackslash) {
    struct Case {
        const wchar_t* path;
        bool found;
        const wchar_t* parent;
    };
    const Case cases[] = {
        {L"C:\\a\\b.txt", true, L"C:\\a"},
        {L"C:\\a\\", true, L"C:\\a"},
        {L"C:\\", true, L"C:"},
        {L"\\b.txt", true, L""},
        {L"a/b\\c/d.txt", true, L"a/b"},  // a forward slash is an ordinary character
        {L"b.txt", false, L"untouched"},
        {L"a/b.txt", false, L"untouched"},
        {L"", false, L"untouched"},
    };
    for (const Case& c : cases) {
        std::wstring parent = L"untouched";
        EXPECT_EQ(GetParentDirectory(c.path, &parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
}

// Every missing level is made, and repeating the call, with or without a trailing backslash, keeps
// what the folders already hold.
TEST(CreateDirectoriesTest, MakesTheWholeChain) {
    TempFolder scratch;
    const std::wstring deep = scratch / L"x\\y\\z";
    CreateDirectories(deep);
    EXPECT_TRUE(IsFolderOnDisk(scratch / L"x"));
    EXPECT_TRUE(IsFolderOnDisk(scratch / L"x\\y"));
    EXPECT_TRUE(IsFolderOnDisk(deep));
    ASSERT_TRUE(WriteBytes(deep + L"\\keep.txt", "k"));
    CreateDirectories(deep);  // again: nothing changes
    CreateDirectories(deep + L"\\");
    EXPECT_EQ(ReadBytes(deep + L"\\keep.txt"), "k");
    CreateDirectories(scratch / L"p\\q\\");
    EXPECT_TRUE(IsFolderOnDisk(scratch / L"p\\q"));
}

// A file standing where a folder is needed is neither replaced nor given a subfolder;
// CreateDirectories returns nothing, so the disk is checked instead.
TEST(CreateDirectoriesTest, AFileInTheWayIsLeftAlone) {
    TempFolder scratch;
    ASSERT_TRUE(WriteBytes(scratch / L"file", "f"));
    CreateDirectories(scratch / L"file\\sub");
    EXPECT_EQ(ReadBytes(scratch / L"file"), "f");
    EXPECT_FALSE(IsFolderOnDisk(scratch / L"file\\sub"));
}

TEST(CreateDirectoriesTest, FoldersOutsideTheCodePage) {
    TempFolder scratch;
    const std::wstring deep = scratch / (testsupport::NameOutsideCodePage() + L"\\" +
                                         testsupport::NameInsideCodePage());
    CreateDirectories(deep);
    EXPECT_TRUE(IsFolderOnDisk(deep));
}

// The text is decoded as UTF-8, a complete three-byte BOM is dropped only at the very start, and
// reading stops at the first zero byte, so "ab\\0cd" gives "ab".
TEST(ReadTextFileTest, Table) {
    struct Case {
        const char* label;
        std::string bytes;
        std::wstring text;
    };
    std::wstring twoBomBytes;
    // The expected text for the incomplete BOM is whatever Utf8ToWide makes of those two bytes, so
    // the case holds however that conversion treats them.
    ASSERT_TRUE(Utf8ToWide("\xEF\xBB", &twoBomBytes));
    const Case cases[] = {
        {"plain", "a.swf=ABC\r\n", L"a.swf=ABC\r\n"},
        {"bom dropped", "\xEF\xBB\xBF" "\xE7\x8E\xA9=1", L"\u73A9=1"},
        {"only a bom", "\xEF\xBB\xBF", L""},
        {"two bom bytes stay", "\xEF\xBB", twoBomBytes},
        {"empty", "", L""},
        {"stops at zero byte", std::string("ab\0cd", 5), L"ab"},
        {"bom only at the start", "x\xEF\xBB\xBF", L"x\uFEFF"},
    };
    TempFolder scratch;
    for (const Case& c : cases) {
        const std::wstring file = scratch / L"text.txt";
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        // Starting from "old" shows that a successful read replaces the target, even with empty
        // text.
        std::wstring text = L"old";
        EXPECT_TRUE(ReadTextFile(file, &text)) << c.label;
        EXPECT_EQ(text, c.text) << c.label;
    }
}

// A missing file, a folder and a file held without sharing all fail, and the target still reads
// "old".
TEST(ReadTextFileTest, FailuresLeaveTheTargetUntouched) {
    TempFolder scratch;
    std::wstring text = L"old";
    EXPECT_FALSE(ReadTextFile(scratch / L"missing.txt", &text));
    EXPECT_FALSE(ReadTextFile(scratch.PathWithoutBackslash(), &text));
    const std::wstring held = scratch / L"held.txt";
    ASSERT_TRUE(WriteBytes(held, "new"));
    {
        HeldFile lock(held, 0);
        EXPECT_FALSE(ReadTextFile(held, &text));
    }
    EXPECT_EQ(text, L"old");
    // A writer that allows reading does not stop the reader.
    HeldFile shared(held, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(ReadTextFile(held, &text));
    EXPECT_EQ(text, L"new");
}

// The text is written as UTF-8 with no BOM, the 500 old bytes do not survive, empty text gives an
// empty file, and the folder holds only the target afterwards.
TEST(WriteTextFileTest, WritesUtf8WithoutBomAndReplacesLongerContent) {
    TempFolder scratch;
    const std::wstring file = scratch / L"version.txt";
    ASSERT_TRUE(WriteBytes(file, std::string(500, 'z')));
    EXPECT_TRUE(WriteTextFile(file, L"a\\\u73A9.dll=1\r\n"));
    EXPECT_EQ(ReadBytes(file), "a\\\xE7\x8E\xA9.dll=1\r\n");
    EXPECT_TRUE(WriteTextFile(file, L""));
    EXPECT_EQ(ReadBytes(file), "");
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::wstring>{L"version.txt"});
}

TEST(WriteTextFileTest, CreatesMissingFolders) {
    TempFolder scratch;
    const std::wstring file = scratch / L"new\\deeper\\version.txt";
    EXPECT_TRUE(WriteTextFile(file, L"x=1\r\n"));
    EXPECT_EQ(ReadBytes(file), "x=1\r\n");
    // An empty path fails.
    EXPECT_FALSE(WriteTextFile(L"", L"x"));
}

TEST(WriteTextFileTest, PathsOutsideTheCodePageRoundTrip) {
    TempFolder scratch;
    const std::wstring file = scratch / (testsupport::NameOutsideCodePage() + L"\\version.txt");
    EXPECT_TRUE(WriteTextFile(file, L"\u0915=1\r\n"));
    std::wstring text;
    EXPECT_TRUE(ReadTextFile(file, &text));
    EXPECT_EQ(text, L"\u0915=1\r\n");
}

// A failed write keeps the previous manifest whole and leaves nothing beside it.
TEST(WriteTextFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    TempFolder scratch;
    const std::wstring readOnly = scratch / L"readonly.txt";
    ASSERT_TRUE(WriteBytes(readOnly, "old read-only"));
    ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    // The read-only attribute makes the write fail with the old bytes intact.
    EXPECT_FALSE(WriteTextFile(readOnly, L"new"));
    EXPECT_EQ(ReadBytes(readOnly), "old read-only");

    const std::wstring held = scratch / L"held.txt";
    ASSERT_TRUE(WriteBytes(held, "old held"));
    {
        HeldFile lock(held, 0);
        EXPECT_FALSE(WriteTextFile(held, L"new"));
    }
    EXPECT_EQ(ReadBytes(held), "old held");

    // The target is a folder.
    CreateDirectories(scratch / L"folder");
    EXPECT_FALSE(WriteTextFile(scratch / L"folder", L"new"));
    EXPECT_TRUE(IsFolderOnDisk(scratch / L"folder"));

    // The folder cannot be made: a file stands where it belongs.
    ASSERT_TRUE(WriteBytes(scratch / L"blocker", "b"));
    EXPECT_FALSE(WriteTextFile(scratch / L"blocker\\sub\\version.txt", L"new"));
    EXPECT_EQ(ReadBytes(scratch / L"blocker"), "b");

    // Only the four names the test made remain, so no failed write left a temporary file, and the
    // target folder stays empty.
    std::vector<std::wstring> names = ListFolder(scratch.Path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"blocker", L"folder", L"held.txt", L"readonly.txt"}));
    EXPECT_TRUE(ListFolder(scratch / L"folder").empty());
}

// The fixture is found beside the test program, and its version resource is expected to read
// 1.2.3.4.
TEST(GetFileVersionTest, ReadsTheFileVersionOfOurFixture) {
    const std::wstring fixture = BesideTestProgram(L"resources_versioned_fixture.exe");
    ASSERT_TRUE(FileExists(fixture));
    int major = 0, minor = 0, build = 0, revision = 0;
    EXPECT_TRUE(GetFileVersion(fixture, &major, &minor, &build, &revision));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(build, 3);
    EXPECT_EQ(revision, 4);
}

TEST(GetFileVersionTest, FixtureCopiedOutsideTheCodePage) {
    TempFolder scratch;
    const std::wstring folder = scratch / testsupport::NameOutsideCodePage();
    CreateDirectories(folder);
    const std::wstring copy = folder + L"\\fixture.exe";
    ASSERT_TRUE(::CopyFileW(BesideTestProgram(L"resources_versioned_fixture.exe").c_str(), copy.c_str(), TRUE));
    int major = 0, minor = 0, build = 0, revision = 0;
    EXPECT_TRUE(GetFileVersion(copy, &major, &minor, &build, &revision));
    // The four parts are checked together: 1*1000 + 2*100 + 3*10 + 4 = 1234.
    EXPECT_EQ(major * 1000 + minor * 100 + build * 10 + revision, 1234);
}

// A file with no version resource still returns true and leaves all four outputs at -7; only a
// missing file returns false.
TEST(GetFileVersionTest, NoVersionResourceOrNoFile) {
    TempFolder scratch;
    const std::wstring text = scratch / L"notes.txt";
    ASSERT_TRUE(WriteBytes(text, "not an executable"));
    int major = -7, minor = -7, build = -7, revision = -7;
    EXPECT_TRUE(GetFileVersion(text, &major, &minor, &build, &revision));
    EXPECT_EQ(major, -7);
    EXPECT_EQ(minor, -7);
    EXPECT_EQ(build, -7);
    EXPECT_EQ(revision, -7);
    EXPECT_FALSE(GetFileVersion(scratch / L"missing.exe", &major, &minor, &build, &revision));
    EXPECT_EQ(major, -7);
}

}  // namespace
