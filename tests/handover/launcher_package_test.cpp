/*
 * Tests the launcher handover package from both sides. LauncherPackageBuilder writes a flag byte,
 * one record per file, the manifest record and the final flag, then Complete gives the file its
 * name. ReadLauncherPackageFile reads the file back into LauncherPackageContents and classifies it
 * as Whole, Incomplete, Truncated, BadName or Unreadable. The fixture builds each package in its
 * own temporary folder and can cut or append bytes to make broken files. Further tests cover
 * replacing an older package, writing the release files beside the package, and the fixed names in
 * the launcher folder.
 */
#include "handover/launcher_package.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "support/files.h"

using testsupport::PseudoRandomBytes;
using testsupport::ReadAll;
using testsupport::TempFolder;
using testsupport::WriteBytes;

namespace {

// One file to pack: its name inside the package and its exact bytes, which may be empty or binary.
struct PackedFile {
    std::wstring name;
    std::string content;
};

// A record made by hand, for names the writer would never produce.
std::string RawRecord(const std::string& nameBytes, const std::string& content) {
    // Lays out the name length, the name bytes, the content length and the content, each length
    // packed by PackUInt32LE; RawRecord("b.dll", "b") is 4 + 5 + 4 + 1 = 14 bytes.
    std::string nameLength, contentLength;
    PackUInt32LE(static_cast<uint32_t>(nameBytes.size()), &nameLength);
    PackUInt32LE(static_cast<uint32_t>(content.size()), &contentLength);
    return nameLength + nameBytes + contentLength + content;
}

struct RoundTripCase {
    const char* what;
    std::vector<PackedFile> files;  // in the order their downloads finished
    std::wstring manifest;          // the closing record's text
    bool complete;                  // the flag set to complete before the package takes its name
    std::string rawTail;            // bytes appended by hand after the manifest record
    size_t cut;                     // bytes cut from the end of the finished file
    // The result the reader must return; for anything but Whole the contents must stay untouched.
    LauncherPackageRead expected;
};

// Builds the package the way the launcher does (flag 0x00, records as files finish, the manifest,
// the flag, the name) in a real launcher folder and reads it back with the shared reader.
class HandoverPackageTest : public testing::Test {
protected:
    // Each test gets a fresh folder, so packages, flags and release files never carry over between
    // tests.
    TempFolder folder_{L"handover"};

    // A fresh builder over the same four paths each time; the package is first written under its
    // name plus ".building".
    LauncherPackageBuilder Builder() const {
        const std::wstring path = LauncherPackagePath(folder_.Path());
        return LauncherPackageBuilder(path, path + L".building", LauncherPackageConfigurationPath(folder_.Path()),
                                      LauncherPackageStatementPath(folder_.Path()));
    }

    // Follows the builder's order: the building flag, one record per file, the manifest, the
    // optional complete flag, then Complete. The cut is made afterwards on the named file.
    std::wstring Build(const RoundTripCase& c) {
        const std::wstring path = LauncherPackagePath(folder_.Path());
        const LauncherPackageBuilder builder = Builder();
        // Writing the building flag first means a package whose complete flag is never written
        // reads as Incomplete.
        EXPECT_TRUE(builder.WriteFlag(kLauncherPackageBuilding));
        for (const PackedFile& file : c.files) {
            std::string record;
            EXPECT_TRUE(MakeLauncherPackageRecord(file.name, file.content, &record)) << c.what;
            EXPECT_TRUE(builder.Write(record, true));
        }
        std::string manifest;
        EXPECT_TRUE(MakeLauncherManifestRecord(c.manifest, &manifest));
        // The raw tail goes out in the same write as the manifest, so a hand-made record sits
        // directly after it.
        EXPECT_TRUE(builder.Write(manifest + c.rawTail, true));
        if (c.complete) {
            EXPECT_TRUE(builder.WriteFlag(kLauncherPackageComplete));
        }
        // Complete runs even without the complete flag, so the reader sees a named file whose flag
        // still says building.
        EXPECT_TRUE(builder.Complete(LauncherPackageRelease()));
        if (c.cut > 0) {
            const std::string whole = ReadAll(path);
            EXPECT_TRUE(WriteBytes(path, whole.substr(0, whole.size() - c.cut)));
        }
        return path;
    }
};

TEST_F(HandoverPackageTest, WhatTheBuilderWritesTheReaderGivesBack) {
    const std::wstring inCodePage = testsupport::NameInsideCodePage() + L"\\data.bin";
    const std::vector<PackedFile> three = {
        {L"plugins\\video.dll", PseudoRandomBytes(1, 70000, 2)},
        {L"launcher.exe", std::string("MZ\0\xFF launcher", 13)},
        {inCodePage, ""},
    };
    const std::wstring manifest = L"launcher.exe=1\r\nplugins\\video.dll=2\r\n\u4E2D.dll=3\r\n";
    // For "cut inside a length", the 14-byte raw tail loses 11 bytes, leaving only 3 bytes of its
    // name length.
    const std::vector<RoundTripCase> cases = {
        {"three files, the manifest last", three, manifest, true, "", 0, LauncherPackageRead::Whole},
        {"only the manifest", {}, L"a.dll=1\r\n", true, "", 0, LauncherPackageRead::Whole},
        {"an empty manifest text", {{L"a.dll", "a"}}, L"", true, "", 0, LauncherPackageRead::Whole},
        {"records in the order they finished", {{L"z.dll", "z"}, {L"a.dll", "a"}}, manifest, true, "", 0,
         LauncherPackageRead::Whole},
        {"the flag never set", three, manifest, false, "", 0, LauncherPackageRead::Incomplete},
        {"the manifest's last byte cut", three, manifest, true, "", 1, LauncherPackageRead::Truncated},
        {"cut inside a length", {{L"a.dll", "a"}}, manifest, true, RawRecord("b.dll", "b"), 11,
         LauncherPackageRead::Truncated},
        {"a name holding a zero byte", {{L"a.dll", "a"}}, manifest, true, RawRecord(std::string("b\0.dll", 6), "b"),
         0, LauncherPackageRead::BadName},
        {"a name of no bytes", {}, manifest, true, RawRecord("", "b"), 0, LauncherPackageRead::BadName},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = Build(c);
        LauncherPackageContents contents;
        contents.manifest = "untouched";
        // The manifest is preset so the test can check that a failed read writes nothing into the
        // contents.
        ASSERT_EQ(ReadLauncherPackageFile(path, &contents), c.expected);
        if (c.expected != LauncherPackageRead::Whole) {
            EXPECT_TRUE(contents.records.empty());
            EXPECT_EQ(contents.manifest, "untouched");
            continue;
        }
        const std::string bytes = ReadAll(path);
        // The flag occupies the file's first byte.
        EXPECT_EQ(static_cast<unsigned char>(bytes[0]), kLauncherPackageComplete);
        // One record per packed file, in the order written, plus the manifest record last.
        ASSERT_EQ(contents.records.size(), c.files.size() + 1);
        for (size_t i = 0; i < c.files.size(); ++i) {
            const LauncherPackageRecord& record = contents.records[i];
            EXPECT_EQ(record.name, c.files[i].name);
            // Offset and length locate each record's content inside the whole file's bytes.
            EXPECT_EQ(bytes.substr(static_cast<size_t>(record.offset), record.length), c.files[i].content);
            EXPECT_EQ(record.md5, Md5Hex(c.files[i].content));
        }
        std::string manifestBytes;
        ASSERT_TRUE(WideToUtf8(c.manifest, &manifestBytes));
        const LauncherPackageRecord& last = contents.records.back();
        EXPECT_EQ(last.name, kLauncherManifestFileName);
        EXPECT_EQ(bytes.substr(static_cast<size_t>(last.offset), last.length), manifestBytes);
        EXPECT_EQ(contents.manifest, manifestBytes);
        // The digest is the MD5 of the entire package file, flag byte included.
        EXPECT_EQ(contents.digest, Md5Hex(bytes));
        // Nothing is left under the building name once the package has its own.
        EXPECT_FALSE(testsupport::Exists(path + L".building"));
    }
}

// A missing file is Unreadable, but an empty file has no flag byte and reads as Incomplete.
TEST_F(HandoverPackageTest, MissingPackageIsUnreadable) {
    LauncherPackageContents contents;
    EXPECT_EQ(ReadLauncherPackageFile(LauncherPackagePath(folder_.Path()), &contents),
              LauncherPackageRead::Unreadable);
    ASSERT_TRUE(WriteBytes(LauncherPackagePath(folder_.Path()), ""));
    EXPECT_EQ(ReadLauncherPackageFile(LauncherPackagePath(folder_.Path()), &contents),
              LauncherPackageRead::Incomplete);
}

TEST_F(HandoverPackageTest, CompletingReplacesAnOlderPackage) {
    // A pre-existing file at the package's name has to give way to the new package on Complete.
    ASSERT_TRUE(WriteBytes(LauncherPackagePath(folder_.Path()), "\x01stale"));
    const RoundTripCase fresh = {"fresh", {{L"a.dll", "new"}}, L"a.dll=1\r\n", true, "", 0,
                                 LauncherPackageRead::Whole};
    LauncherPackageContents contents;
    ASSERT_EQ(ReadLauncherPackageFile(Build(fresh), &contents), LauncherPackageRead::Whole);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.records[0].md5, Md5Hex("new"));
}

// The release the package was built from lies beside it, whole, before the package takes its
// name: a package whose rename fails (a folder stands at its name) leaves the release written
// and no launcher.tmp; a package of an unsigned release removes the statement of an older one.
TEST_F(HandoverPackageTest, TheReleaseGoesBesideThePackageBeforeItTakesItsName) {
    const std::wstring package = LauncherPackagePath(folder_.Path());
    const std::wstring configuration = LauncherPackageConfigurationPath(folder_.Path());
    const std::wstring statement = LauncherPackageStatementPath(folder_.Path());
    LauncherPackageRelease signed_;
    signed_.configuration = "launcher.exe=0123456789ABCDEF0123456789ABCDEF=1=0=10=launcher\r\n";
    signed_.hasStatement = true;
    signed_.statement = "untrusted comment: x\nRUQ...\n";

    // A folder at the package's name makes the rename in Complete fail, yet the configuration and
    // statement are already on disk.
    ASSERT_TRUE(::CreateDirectoryW(package.c_str(), nullptr));
    const LauncherPackageBuilder builder = Builder();
    ASSERT_TRUE(builder.WriteFlag(kLauncherPackageComplete));
    EXPECT_FALSE(builder.Complete(signed_));
    EXPECT_EQ(ReadAll(configuration), signed_.configuration);
    EXPECT_EQ(ReadAll(statement), signed_.statement);
    ASSERT_TRUE(::RemoveDirectoryW(package.c_str()));

    // With the folder gone, the same builder completes on a second try without rewriting the
    // records.
    ASSERT_TRUE(builder.Complete(signed_));
    EXPECT_TRUE(testsupport::Exists(package));
    EXPECT_EQ(ReadAll(statement), signed_.statement);

    // The unsigned release leaves hasStatement at its default, and Complete removes the statement
    // the signed one left.
    LauncherPackageRelease unsigned_;
    unsigned_.configuration = "a.dll=0123456789ABCDEF0123456789ABCDEF=1=0=10=launcher\r\n";
    ASSERT_TRUE(builder.WriteFlag(kLauncherPackageComplete));
    ASSERT_TRUE(builder.Complete(unsigned_));
    EXPECT_EQ(ReadAll(configuration), unsigned_.configuration);
    EXPECT_FALSE(testsupport::Exists(statement));
    // Nothing is left under a temporary name.
    EXPECT_FALSE(testsupport::Exists(configuration + L".new"));

    // Delete removes the package, its configuration and its statement together.
    builder.Delete();
    for (const std::wstring& path : {package, configuration, statement}) EXPECT_FALSE(testsupport::Exists(path));
}

TEST(HandoverNames, PathsInTheLauncherFolder) {
    // Each path is appended to a folder given with its trailing backslash; the two working folders
    // come back with a backslash of their own.
    EXPECT_EQ(LauncherPackagePath(L"C:\\Zorn\\"), L"C:\\Zorn\\launcher.tmp");
    EXPECT_EQ(LauncherPackageConfigurationPath(L"C:\\Zorn\\"), L"C:\\Zorn\\launcher.tmp.config");
    EXPECT_EQ(LauncherPackageStatementPath(L"C:\\Zorn\\"), L"C:\\Zorn\\launcher.tmp.config.minisig");
    EXPECT_EQ(LauncherStagingDirectory(L"C:\\Zorn\\"), L"C:\\Zorn\\launcher.staging\\");
    EXPECT_EQ(UpdateWorkDirectory(L"C:\\Zorn\\"), L"C:\\Zorn\\launcher.update\\");
}

}  // namespace
