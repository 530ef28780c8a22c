/*
 * Checks fw::RemoveFolderTree on a working folder holding nested subfolders and a read-only file.
 * Everything below the folder goes while its parent stays, and a second call on a folder that is
 * gone passes. A file held open without sharing stays, along with the folders above it, until the
 * handle is closed and the tree is removed again.
 */
#include <gtest/gtest.h>

#include "framework/file.h"
#include "support/files.h"

using namespace testsupport;

namespace {

// A working folder as the launcher and the entrance leave them: nested folders, a read-only file.
std::wstring MakeWorkingFolder(const TempFolder& temp) {
    const std::wstring folder = temp / L"work\\";
    EXPECT_TRUE(WriteBytes(folder + L"a.dll", "a"));
    EXPECT_TRUE(WriteBytes(folder + L"data\\deep\\b.dat", "b"));
    EXPECT_TRUE(WriteBytes(folder + L"locked.txt", "read-only"));
    // The read-only attribute is set only after the write, so clearing it is left to
    // RemoveFolderTree.
    EXPECT_TRUE(::SetFileAttributesW((folder + L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    return folder;
}

TEST(RemoveFolderTree, RemovesEverythingBelowReadOnlyFilesToo) {
    TempFolder temp;
    const std::wstring folder = MakeWorkingFolder(temp);
    fw::RemoveFolderTree(folder);
    EXPECT_FALSE(Exists(folder));
    EXPECT_TRUE(Exists(temp.PathWithoutBackslash()));
    // A folder that is not there is no failure.
    fw::RemoveFolderTree(folder);
}

TEST(RemoveFolderTree, AFileAnotherProgramHoldsStaysWithTheFoldersAboveIt) {
    TempFolder temp;
    const std::wstring folder = MakeWorkingFolder(temp);
    fw::File held;
    // Share mode 0 shuts out every other open, so deleting b.dat fails while this handle is open.
    ASSERT_TRUE(held.Open(folder + L"data\\deep\\b.dat", GENERIC_READ, 0, OPEN_EXISTING));
    fw::RemoveFolderTree(folder);
    EXPECT_TRUE(Exists(folder + L"data\\deep\\b.dat"));
    EXPECT_FALSE(Exists(folder + L"a.dll"));
    EXPECT_FALSE(Exists(folder + L"locked.txt"));
    held.Close();
    fw::RemoveFolderTree(folder);
    EXPECT_FALSE(Exists(folder));
}

}  // namespace
