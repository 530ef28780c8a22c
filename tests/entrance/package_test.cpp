// launcher.tmp as the launcher writes it and as the entrance reads it, every way a package can
// be refused, and the restart command line read back by the launcher's own readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/launch_arguments.h"
#include "handover/restart_handover.h"
#include "app/text_helpers.h"
#include "entrance/launcher_package.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/resource_manager.h"
#include "resources/resource_manifest.h"
#include "support/files.h"

namespace {

using namespace testsupport;

// Packs the value as four little-endian bytes, the width every length field in launcher.tmp has,
// so Length(5) gives 05 00 00 00; the cast drops any bits above 32.
std::string Length(size_t value) {
    std::string bytes;
    PackUInt32LE(static_cast<uint32_t>(value), &bytes);
    return bytes;
}

// A record is a name length, the name bytes, a content length and the content bytes, with no
// padding. Record("a.dll", "a") is 4 + 5 + 4 + 1 = 14 bytes. After the one-byte flag, that
// record's content starts at offset 1 + 4 + 5 + 4.
std::string Record(const std::string& name, const std::string& content) {
    return Length(name.size()) + name + Length(content.size()) + content;
}

// The digest goes to UTF-8 so that it can be joined into manifest text, which is byte text here.
std::string Md5(const std::string& content) { return ToUtf8(Md5Hex(content)); }

// Each line is name=md5 ending in CR LF. The result is wrapped in a record with the exact name the
// reader looks for; the same text under LAUNCHER_MANIFEST.TXT counts as no manifest.
std::string Manifest(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.first + "=" + line.second + "\r\n";
    return Record("launcher_manifest.txt", text);
}

// A complete package of a.dll and lib\b.dll.
std::string GoodRecords() {
    // There is no flag byte here; callers prepend it. The manifest also lists other.dll, which the
    // package does not carry, and the "two files" case accepts that: a listed file without a
    // record passes, while a record the manifest does not list is refused as Unlisted.
    return Record("a.dll", "new a") + Record("lib\\b.dll", "new b") +
           Manifest({{"a.dll", Md5("new a")}, {"lib\\b.dll", Md5("new b")}, {"other.dll", Md5("x")}});
}

// Each test gets its own temporary folder, and every Read overwrites launcher.tmp in it, so the
// cases in a loop never see each other's bytes.
class LauncherPackageTest : public testing::Test {
protected:
    // The folder holding launcher.tmp is also passed as the launcher directory, so the on-disk
    // checks look beside the package. The package pointer may stay null when only the verdict
    // matters.
    PackageProblem Read(const std::string& bytes, LauncherPackage* package = nullptr) {
        EXPECT_TRUE(WriteBytes(folder_ / L"launcher.tmp", bytes));
        return ReadLauncherPackage(folder_ / L"launcher.tmp", folder_.Path(), package);
    }
    // Slices the file on disk by the record's offset and length, which checks that the reader's
    // offsets point at the right bytes of launcher.tmp.
    std::string Content(const LauncherPackageRecord& record) {
        return ReadAll(folder_ / L"launcher.tmp").substr(static_cast<size_t>(record.offset), record.length);
    }

    TempFolder folder_{L"package"};
};

// Builds launcher.tmp through the launcher's own writer, one record per downloaded file, so that
// the format of both sides is tested together.
TEST_F(LauncherPackageTest, ReadsWhatTheLaunchersWriterWrote) {
    struct File {
        std::wstring name;
        std::string content;
    };
    // In the order downloads finished; a name in the code page, an empty file, a subfolder.
    const std::vector<File> files = {
        {L"plugins\\video.dll", PseudoRandomBytes(1, 70000, 2)},
        {L"launcher.exe", "MZ launcher"},
        {L"启动器.dat", ""},
    };
    // The downloader is reached through its owner, and its launcher directory is pointed at the
    // temporary folder before anything is written.
    CResourceManager owner;  // the downloader's owner, which builds launcher.tmp through it
    CCDNResourceDownloader& writer = owner.Downloader();
    writer.m_launcherDirectory = folder_.Path();
    // The file is marked as building before the first record is appended and as complete only
    // after the manifest record, so a file read midway carries the building flag.
    writer.WriteLauncherPackageFlag(kLauncherPackageBuilding);
    ResoureConfigList manifest;
    for (const File& file : files) {
        std::string record;
        ASSERT_TRUE(MakeLauncherPackageRecord(file.name, file.content, &record));
        writer.WriteLauncherPackage(record, true);
        ResoureConfigInfo entry;
        entry.name = file.name;
        entry.md5 = Md5Hex(file.content);
        manifest.push_back(entry);
    }
    std::wstring manifestText;
    // The manifest is produced by the same serializer the launcher uses; its wide text is compared
    // below as UTF-8, the form it takes inside the record.
    SerializeResourceList(manifest, &manifestText);
    std::string record;
    ASSERT_TRUE(MakeLauncherManifestRecord(manifestText, &record));
    writer.WriteLauncherPackage(record, true);
    writer.WriteLauncherPackageFlag(kLauncherPackageComplete);
    ASSERT_TRUE(writer.CompleteLauncherPackage());

    LauncherPackage package;
    // Reading through the writer's own path checks that GetLauncherPackagePath names the file the
    // reader expects in that folder.
    ASSERT_EQ(ReadLauncherPackage(writer.GetLauncherPackagePath(), folder_.Path(), &package), PackageProblem::None);
    // The reader keeps the records in file order, which is the order the downloads finished, not
    // sorted by name. The manifest is one record more, and it is last.
    ASSERT_EQ(package.records.size(), files.size() + 1);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(package.records[i].name, files[i].name);
        EXPECT_EQ(Content(package.records[i]), files[i].content);
        EXPECT_EQ(package.records[i].md5, Md5Hex(files[i].content));
    }
    EXPECT_EQ(package.records.back().name, L"launcher_manifest.txt");
    EXPECT_EQ(Content(package.records.back()), ToUtf8(manifestText));
    // The digest is the MD5 of the whole file, the flag byte included, not of any one record.
    EXPECT_EQ(package.digest, Md5Hex(ReadAll(writer.GetLauncherPackagePath())));
}

TEST_F(LauncherPackageTest, RefusesEveryPackageThatCannotBeInstalledAsItIs) {
    // A valid package with its flag byte, used below as the base that the trailing-bytes case
    // extends.
    const std::string good = "\x01" + GoodRecords();
    const std::string manifestOfA = Manifest({{"a.dll", Md5("a")}});
    struct Case {
        const char* what;
        std::string bytes;
        PackageProblem problem;
    };
    const Case cases[] = {
        {"empty file", "", PackageProblem::Incomplete},
        {"flag 0x00", std::string(1, '\0') + GoodRecords(), PackageProblem::Incomplete},
        {"flag 0x02", "\x02" + GoodRecords(), PackageProblem::Incomplete},
        {"short header", "\x01" + Record("a.dll", "a") + manifestOfA + "\x05\x00", PackageProblem::Truncated},
        {"name length past the end", "\x01" + Length(100) + "a.dll", PackageProblem::Truncated},
        {"content length past the end", "\x01" + Length(5) + "a.dll" + Length(9) + "abc", PackageProblem::Truncated},
        {"trailing bytes", good + "xyzzy", PackageProblem::Truncated},
        {"flag only", "\x01", PackageProblem::NoManifest},
        {"no manifest", "\x01" + Record("a.dll", "a"), PackageProblem::NoManifest},
        {"manifest in capitals", "\x01" + Record("a.dll", "a") + Record("LAUNCHER_MANIFEST.TXT", "a.dll=" + Md5("a")),
         PackageProblem::NoManifest},
        {"manifest not last", "\x01" + manifestOfA + Record("a.dll", "a"), PackageProblem::ManifestNotLast},
        {"two manifests", "\x01" + Record("a.dll", "a") + manifestOfA + manifestOfA, PackageProblem::TwoManifests},
        {"empty name", "\x01" + Record("", "a") + manifestOfA, PackageProblem::BadName},
        {"zero byte in a name", "\x01" + Record(std::string("a\0b", 3), "a") + manifestOfA, PackageProblem::BadName},
        {"parent folder", "\x01" + Record("..\\a.dll", "a") + manifestOfA, PackageProblem::BadName},
        {"drive", "\x01" + Record("C:\\a.dll", "a") + manifestOfA, PackageProblem::BadName},
        {"root", "\x01" + Record("\\a.dll", "a") + manifestOfA, PackageProblem::BadName},
        {"forward slash", "\x01" + Record("lib/a.dll", "a") + manifestOfA, PackageProblem::BadName},
        {"device name", "\x01" + Record("con.dll", "a") + manifestOfA, PackageProblem::BadName},
        {"trailing dot", "\x01" + Record("a.", "a") + manifestOfA, PackageProblem::BadName},
        {"under game", "\x01" + Record("game\\zorn_game.exe", "a") + manifestOfA, PackageProblem::ReservedName},
        {"under GAME", "\x01" + Record("GAME\\x.dll", "a") + manifestOfA, PackageProblem::ReservedName},
        {"launcher.tmp", "\x01" + Record("Launcher.tmp", "a") + manifestOfA, PackageProblem::ReservedName},
        {"version.txt", "\x01" + Record("version.txt", "a") + manifestOfA, PackageProblem::ReservedName},
        {"the trust file", "\x01" + Record("Release_Trust.txt", "a") + manifestOfA, PackageProblem::ReservedName},
        {"the hand-off configuration", "\x01" + Record("launcher.tmp.config", "a") + manifestOfA,
         PackageProblem::ReservedName},
        {"the hand-off statement", "\x01" + Record("launcher.tmp.config.minisig", "a") + manifestOfA,
         PackageProblem::ReservedName},
        {"working folder", "\x01" + Record("launcher.update\\journal.txt", "a") + manifestOfA,
         PackageProblem::ReservedName},
        {"A.dll with a.dll",
         "\x01" + Record("A.dll", "a") + Record("a.dll", "a") + Manifest({{"A.dll", Md5("a")}, {"a.dll", Md5("a")}}),
         PackageProblem::NameClash},
        {"a file where another has its folder",
         "\x01" + Record("lib", "a") + Record("LIB\\b.dll", "b") +
             Manifest({{"lib", Md5("a")}, {"LIB\\b.dll", Md5("b")}}),
         PackageProblem::NameClash},
        {"digest mismatch", "\x01" + Record("a.dll", "a") + Manifest({{"a.dll", Md5("b")}}),
         PackageProblem::DigestMismatch},
        {"record the manifest does not list", "\x01" + Record("b.dll", "b") + manifestOfA, PackageProblem::Unlisted},
        {"listed in another letter case", "\x01" + Record("a.dll", "a") + Manifest({{"A.dll", Md5("a")}}),
         PackageProblem::Unlisted},
    };
    // The digest is preset so that a refusal can be seen to leave the caller's package untouched.
    // Verdicts are compared as names so that a failure prints something readable.
    for (const Case& c : cases) {
        LauncherPackage package;
        package.digest = L"untouched";
        EXPECT_EQ(PackageProblemName(Read(c.bytes, &package)), std::string(PackageProblemName(c.problem))) << c.what;
        EXPECT_EQ(package.digest, L"untouched") << c.what;
    }
}

TEST_F(LauncherPackageTest, AcceptsWhatTheLauncherMayWrite) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Besides the plain package, these cases cover a package holding only a manifest, a
    // hand-written lower-case digest, a manifest that starts with a UTF-8 byte order mark, and
    // entrance.exe itself as one of the files, none of which is refused.
    const Case cases[] = {
        {"two files", "\x01" + GoodRecords()},
        {"only the manifest", "\x01" + Manifest({{"a.dll", Md5("a")}})},
        {"digest in lower case", "\x01" + Record("a.dll", "a") + Manifest({{"a.dll", ToUtf8(L"0cc175b9c0f1b6a831c399e269772661")}})},
        {"manifest with a byte order mark", "\x01" + Record("a.dll", "a") +
                                                Record("launcher_manifest.txt", "\xEF\xBB\xBF" "a.dll=" + Md5("a"))},
        {"the entrance among the files", "\x01" + Record("entrance.exe", "e") + Manifest({{"entrance.exe", Md5("e")}})},
    };
    // No package pointer is given, so acceptance is checked with a null output as well.
    for (const Case& c : cases) {
        EXPECT_EQ(PackageProblemName(Read(c.bytes)), std::string("none")) << c.what;
    }
}

// Each blocker is left on disk alone: first a folder where the file a.dll goes, then, after that
// folder is removed, a file named lib where lib\b.dll needs a folder.
TEST_F(LauncherPackageTest, RefusesAPackageThatAFolderOnDiskWouldBlock) {
    ASSERT_TRUE(WriteBytes(folder_ / L"a.dll\\inside.txt", "a folder stands where the file goes"));
    EXPECT_EQ(Read("\x01" + GoodRecords()), PackageProblem::BlockedOnDisk);
    RemoveTree(folder_ / L"a.dll");
    ASSERT_TRUE(WriteBytes(folder_ / L"lib", "a file stands where the folder goes"));
    EXPECT_EQ(Read("\x01" + GoodRecords()), PackageProblem::BlockedOnDisk);
}

// The restarted launcher's command line, read back by the launcher's own readers over exactly
// the text its process would have.
TEST(RestartCommandLine, GivesBackTheLoginPairsAndTheEntrance) {
    struct Case {
        std::string token, source, sid, fcext;
        std::wstring launcher, entrance;
    };
    // The values hold +, /, =, % escapes, spaces, empty values and non-ASCII paths, all things a
    // command-line or key=value parser could split, decode or drop.
    const Case cases[] = {
        {"abc", "web", "7", "x", L"C:\\Games\\Zorn\\launcher.exe", L"C:\\Games\\Zorn\\entrance.exe"},
        {"a+b/c=d", "w%20e", "", "", L"C:\\Program Files\\Zorn 100%\\launcher.exe",
         L"C:\\Program Files\\Zorn 100%\\entrance.exe"},
        {"%41%", "+", "s=1", "f/g", L"D:\\a+b\\c=d\\run.exe", L"D:\\a+b\\c=d\\e f+g%h.exe"},
        {"x==", "==", "", "", L"C:\\启动器 目录\\launcher.exe", L"C:\\启动器 目录\\entrance.exe"},
    };
    for (const Case& c : cases) {
        LaunchArgumentMap login;
        login.Insert("token", c.token);
        login.Insert("source", c.source);
        login.Insert("sid", c.sid);
        login.Insert("fcext", c.fcext);
        RestartHandover handover;
        handover.launcherPath = c.launcher;
        // The login pairs are turned into the restart form by MakeRestartLogin and widened, as the
        // hand-over holds them as wide text.
        handover.login = AnsiToWide(MakeRestartLogin(login));
        const std::wstring commandLine = MakeRestartCommandLine(handover, c.entrance);
        // Only the argument part is kept, with the launcher path as the program name, since that
        // is the text the launcher's readers get from their process.
        const std::wstring arguments = ArgumentTextOf(commandLine, c.launcher);
        const std::string shown = ToUtf8(commandLine);

        EXPECT_TRUE(IsLauncherRebootIn(arguments)) << shown;
        std::wstring entrance;
        ASSERT_TRUE(FindLaunchArgumentIn(arguments, L"ENTRANCE", &entrance)) << shown;
        EXPECT_EQ(entrance, c.entrance) << shown;
        LaunchArgumentMap map;
        ParseLaunchArgumentsIn(arguments, &map);
        // Exactly the four inserted pairs come back, so the reboot marker and ENTRANCE are not
        // read as login pairs.
        EXPECT_EQ(map.Size(), 4u) << shown;
        EXPECT_EQ(map.Value("token"), c.token) << shown;
        EXPECT_EQ(map.Value("source"), c.source) << shown;
        // Has is checked on its own because sid and fcext are empty in some cases, and an empty
        // value must be told apart from a missing key.
        EXPECT_TRUE(map.Has("sid") && map.Has("fcext")) << shown;
        EXPECT_EQ(map.Value("sid"), c.sid) << shown;
        EXPECT_EQ(map.Value("fcext"), c.fcext) << shown;
    }
}

TEST(RestartHandoverTest, TakingItRemovesBothVariables) {
    LaunchArgumentMap login;
    login.Insert("token", "t");
    login.Insert("source", "s");
    // The hand-over travels in two environment variables of this process, one for the login and
    // one for the launcher path.
    ASSERT_TRUE(PutRestartHandover(login, L"C:\\Zorn\\launcher.exe"));
    RestartHandover handover;
    ASSERT_TRUE(TakeRestartHandover(&handover));
    EXPECT_EQ(handover.launcherPath, L"C:\\Zorn\\launcher.exe");
    // The decoded login shows that keys never inserted are still written, as empty pairs, in a
    // fixed order.
    EXPECT_EQ(Base64DecodeToText(ToUtf8(handover.login)), L"token=t source=s sid= fcext=");
    // Called with a null buffer, GetEnvironmentVariableW returns 0 only when the variable is
    // absent, so both variables are gone after one take and a second take finds nothing.
    EXPECT_EQ(::GetEnvironmentVariableW(kRestartLoginVariable, nullptr, 0), 0u);
    EXPECT_EQ(::GetEnvironmentVariableW(kRestartLauncherVariable, nullptr, 0), 0u);
    EXPECT_FALSE(TakeRestartHandover(&handover));

    // Half a hand-over is none, and is removed all the same.
    ::SetEnvironmentVariableW(kRestartLoginVariable, L"dG9rZW49dA==");
    // Only the login variable is set and the launcher path is missing, so the take fails, yet the
    // login variable is still cleared.
    EXPECT_FALSE(TakeRestartHandover(&handover));
    EXPECT_EQ(::GetEnvironmentVariableW(kRestartLoginVariable, nullptr, 0), 0u);
}

}  // namespace
