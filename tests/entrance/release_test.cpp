// What an attacker can leave for the entrance: a launcher.tmp and hand-off files of their making
// beside a launcher that verified (and recorded) the genuine signed release. Each is run through
// the shipped entrance.exe as a process on a real launcher folder: refused with exit code 2
// before anything is touched, the old launcher started as for any package that cannot be
// installed, every launcher and game file and the trust file byte for byte as they were. The
// rule that refuses each is read with the entrance's own check on the same files, so that a row
// refused for some other reason shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/text_helpers.h"
#include "entrance/entrance_fixture.h"
#include "entrance/entrance_run.h"
#include "entrance/file_moves.h"
#include "entrance/launcher_package.h"
#include "entrance/package_release.h"
#include "trust/blake2b.h"
#include "trust/built_in_trust.h"

namespace {

using namespace entrancetest;
using namespace testsupport;

using Records = std::vector<std::pair<std::wstring, std::string>>;

const wchar_t kConfigurationName[] = L"launcher.tmp.config";
const wchar_t kStatementName[] = L"launcher.tmp.config.minisig";
const wchar_t kFailureMarker[] = L"launcher.update\\failed.txt";

// The records the launcher downloads for the new version, in the order they might finish.
Records UpdatedRecords(const Files& files) {
    Records records;
    for (const wchar_t* name : {L"c.dll", L"launcher.exe", L"data\\b.dat", L"entrance.exe", L"a.dll"}) {
        records.emplace_back(name, files.at(name));
    }
    return records;
}

// The launcher verified the genuine release, recorded it in the trust file and left it beside
// the package; the attacker then changes what the case says.
void GenuineRelease(LauncherFolder* folder) {
    const SignedRelease release = folder->Release();
    folder->RecordInTrustFile(release);
    folder->WriteHandOff(release.configuration, release.statement);
}

// The new file set with one file's content replaced, its manifest made to match.
Files WithFile(Files files, const std::wstring& name, const std::string& content) {
    files[name] = content;
    files[L"launcher_manifest.txt"] = LauncherFolder::ManifestOf(files);
    return files;
}

// A package consistent in itself (its manifest lists every record with its MD5) carrying `files`.
void PackageOf(LauncherFolder* folder, const Files& files, Records records) {
    for (auto& record : records) record.second = files.at(record.first);
    folder->WritePackageRecords(records, files.at(L"launcher_manifest.txt"));
}

const std::string kEvilProgram = "MZ the attacker's program";

struct Attack {
    const char* what;
    std::function<void(LauncherFolder*)> mount;
    // The entrance's own check on the files the attack left, by name; "installed" when the
    // build's setting lets the package through.
    std::string refusedAs;
};

std::string UnsignedOutcome() {
    // Every case without a statement runs on a machine whose trust file records a signed release:
    // only "off" lets such a package through there.
    return trust::GetBuiltInTrust().policy == trust::UnsignedPolicy::kOff ? "installed" : "not verified";
}

std::vector<Attack> Attacks() {
    return {
        {"an extra DLL the release does not list",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             Files files = WithFile(folder->NewFiles(), L"version.dll", kEvilProgram);
             Records records = UpdatedRecords(files);
             records.emplace(records.begin() + 2, L"version.dll", kEvilProgram);
             PackageOf(folder, files, records);
         },
         "not in the release"},
        {"a changed launcher.exe",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             const Files files = WithFile(folder->NewFiles(), L"launcher.exe", kEvilProgram);
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "other bytes"},
        {"a changed entrance.exe",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             const Files files = WithFile(folder->NewFiles(), L"entrance.exe", kEvilProgram);
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "other bytes"},
        {"a DLL of the release with other bytes, the package's manifest left as the release says",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             Records records = UpdatedRecords(folder->NewFiles());
             records.back().second = kEvilProgram;  // a.dll
             folder->WritePackageRecords(records, folder->NewFiles().at(L"launcher_manifest.txt"));
         },
         "digest mismatch"},
        {"a file whose MD5 is the release's but whose strong digest is not (an MD5 twin)",
         [](LauncherFolder* folder) {
             // The reviewed a.dll is "new a"; its twin has the same MD5. The signed line carries
             // the MD5 both share and the BLAKE2b-256 and size of the reviewed file only.
             const std::string twin = "NEW A";
             std::string configuration = LauncherFolder::ReleaseConfiguration(folder->NewFiles());
             const std::string reviewedLine = ReleaseLine(L"a.dll", "new a", "launcher");
             const std::string twinLine = ReleaseLine(L"a.dll", twin, "launcher");
             const std::string sharedMd5Line =
                 twinLine.substr(0, twinLine.find("=b2:")) + reviewedLine.substr(reviewedLine.find("=b2:"));
             configuration.replace(configuration.find(reviewedLine), reviewedLine.size(), sharedMd5Line);
             SignedRelease release{configuration, SignWithBuildKey(configuration, kReleaseSerial), kReleaseSerial};
             folder->RecordInTrustFile(release);
             folder->WriteHandOff(release.configuration, release.statement);
             const Files files = WithFile(folder->NewFiles(), L"a.dll", twin);
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "other bytes"},
        {"the hand-off configuration changed after signing: one byte",
         [](LauncherFolder* folder) {
             const SignedRelease release = folder->Release();
             folder->RecordInTrustFile(release);
             std::string configuration = release.configuration;
             const size_t at = configuration.find("launcher.exe=") + 13;
             configuration[at] = configuration[at] == 'A' ? 'B' : 'A';
             folder->WriteHandOff(configuration, release.statement);
             PackageOf(folder, folder->NewFiles(), UpdatedRecords(folder->NewFiles()));
         },
         "not verified"},
        {"the hand-off configuration changed after signing: launcher.exe's line made the attacker's",
         [](LauncherFolder* folder) {
             const SignedRelease release = folder->Release();
             folder->RecordInTrustFile(release);
             const Files files = WithFile(folder->NewFiles(), L"launcher.exe", kEvilProgram);
             folder->WriteHandOff(LauncherFolder::ReleaseConfiguration(files), release.statement);
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "not verified"},
        {"the hand-off configuration changed after signing: a line added for the attacker's DLL",
         [](LauncherFolder* folder) {
             const SignedRelease release = folder->Release();
             folder->RecordInTrustFile(release);
             folder->WriteHandOff(release.configuration + ReleaseLine(L"version.dll", kEvilProgram, "launcher"),
                                  release.statement);
             Files files = WithFile(folder->NewFiles(), L"version.dll", kEvilProgram);
             Records records = UpdatedRecords(files);
             records.emplace_back(L"version.dll", kEvilProgram);
             PackageOf(folder, files, records);
         },
         "not verified"},
        {"the release re-made with the attacker's launcher.exe and signed by another key",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             const Files files = WithFile(folder->NewFiles(), L"launcher.exe", kEvilProgram);
             const std::string configuration = LauncherFolder::ReleaseConfiguration(files);
             folder->WriteHandOff(configuration, SignWithStrangerKey(configuration, kReleaseSerial + 1));
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "not verified"},
        {"an older signed release than the trust file records (back to version 1)",
         [](LauncherFolder* folder) {
             // A release the publisher really signed once, whose launcher has a hole since mended.
             GenuineRelease(folder);
             const Files older = WithFile(folder->OldFiles(), L"launcher.exe", "MZ version 0, with a known hole");
             const std::string configuration = LauncherFolder::ReleaseConfiguration(older);
             folder->WriteHandOff(configuration, SignWithBuildKey(configuration, kReleaseSerial - 1));
             PackageOf(folder, older, {{L"launcher.exe", ""}});
         },
         "not verified"},
        {"the recorded serial signed again over other bytes",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             const Files files = WithFile(folder->NewFiles(), L"launcher.exe", kEvilProgram);
             const std::string configuration = LauncherFolder::ReleaseConfiguration(files);
             folder->WriteHandOff(configuration, SignWithBuildKey(configuration, kReleaseSerial));
             PackageOf(folder, files, UpdatedRecords(files));
         },
         "not verified"},
        {"a signed release the launcher did not record",
         [](LauncherFolder* folder) {
             folder->RecordInTrustFile(folder->Release(kReleaseSerial));
             const SignedRelease newer = folder->Release(kReleaseSerial + 1);
             folder->WriteHandOff(newer.configuration, newer.statement);
             PackageOf(folder, folder->NewFiles(), UpdatedRecords(folder->NewFiles()));
         },
         "not verified"},
        {"no statement beside the configuration",
         [](LauncherFolder* folder) {
             const SignedRelease release = folder->Release();
             folder->RecordInTrustFile(release);
             folder->WriteHandOff(release.configuration, "");
             PackageOf(folder, folder->NewFiles(), UpdatedRecords(folder->NewFiles()));
         },
         UnsignedOutcome()},
        {"a statement without its configuration",
         [](LauncherFolder* folder) {
             const SignedRelease release = folder->Release();
             folder->RecordInTrustFile(release);
             folder->WriteHandOff("", release.statement);
             PackageOf(folder, folder->NewFiles(), UpdatedRecords(folder->NewFiles()));
         },
         "not verified"},
        {"neither hand-off file (a launcher.tmp planted, or left by a launcher without them)",
         [](LauncherFolder* folder) {
             folder->RecordInTrustFile(folder->Release());
             PackageOf(folder, folder->NewFiles(), UpdatedRecords(folder->NewFiles()));
         },
         UnsignedOutcome()},
        {"the package's manifest says a file it does not carry is up to date",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             Records records = UpdatedRecords(folder->NewFiles());
             records.pop_back();  // a.dll stays the old one, which the manifest would hide
             folder->WritePackageRecords(records, folder->NewFiles().at(L"launcher_manifest.txt"));
         },
         "manifest disagrees"},
        {"the package's manifest gives a file of the release another digest",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             std::string manifest = folder->NewFiles().at(L"launcher_manifest.txt");
             const std::string kept = "keep.txt=" + ToUtf8(Md5Hex("kept"));
             manifest.replace(manifest.find(kept), kept.size(), "keep.txt=" + ToUtf8(Md5Hex("not kept")));
             folder->WritePackageRecords(UpdatedRecords(folder->NewFiles()), manifest);
         },
         "manifest disagrees"},
        {"the package's manifest lists a file neither the release nor the folder has",
         [](LauncherFolder* folder) {
             GenuineRelease(folder);
             const std::string manifest = folder->NewFiles().at(L"launcher_manifest.txt") + "ghost.dll=" +
                                          ToUtf8(Md5Hex("ghost")) + "\r\n";
             folder->WritePackageRecords(UpdatedRecords(folder->NewFiles()), manifest);
         },
         "manifest disagrees"},
    };
}

// The entrance's own verdict on the files in the folder, without running it.
std::string CheckedAs(const LauncherFolder& folder) {
    LauncherPackage package;
    PackageProblem problem = ReadLauncherPackage(folder.PackagePath(), folder.Directory(), &package);
    if (problem == PackageProblem::None) {
        problem = CheckPackageRelease(folder.PackagePath(), folder.Directory(), package, trust::CurrentUnixTime()).problem;
    }
    return problem == PackageProblem::None ? "installed" : PackageProblemName(problem);
}

// The shipped entrance.exe, started as the launcher starts it, but from the build folder: it
// then does the work itself instead of in a copy, so its exit code is the verdict.
int RunShippedEntrance(LauncherFolder* folder) {
    EntranceOptions options;
    options.program = ProgramFolder() + L"entrance.exe";
    return folder->RunEntrance(options);
}

TEST(EntranceRelease, EveryPackageAnAttackerLeavesIsRefusedBeforeAnythingIsTouched) {
    for (const Attack& attack : Attacks()) {
        SCOPED_TRACE(attack.what);
        LauncherFolder folder;
        attack.mount(&folder);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(CheckedAs(folder), attack.refusedAs);
        const Files before = folder.Snapshot();
        const std::string trustFile = ReadBytes(folder.TrustFilePath());

        if (attack.refusedAs == "installed") {
            EXPECT_EQ(RunShippedEntrance(&folder), kEntranceDone);
            EXPECT_EQ(folder.State(), "new");
            EXPECT_EQ(ReadBytes(folder.TrustFilePath()), trustFile);
            continue;
        }
        EXPECT_EQ(RunShippedEntrance(&folder), kEntranceInvalidPackage);
        // As any package that cannot be installed: it and what came with it deleted, the failure
        // noted for the next run, and nothing else changed.
        Files expected = before;
        for (const wchar_t* gone : {L"launcher.tmp", kConfigurationName, kStatementName}) expected.erase(gone);
        Files after = folder.Snapshot();
        EXPECT_EQ(after.erase(kFailureMarker), 1u) << "the failure was not noted";
        // The entrance's own log of the refusal, which support reads: written, not tampered with.
        after.erase(L"logs\\entrance.log");
        EXPECT_EQ(after.size(), expected.size());
        for (const auto& file : expected) {
            const auto found = after.find(file.first);
            EXPECT_TRUE(found != after.end() && found->second == file.second) << ToUtf8(file.first) << " changed";
        }
        EXPECT_EQ(folder.State(), "old");
        EXPECT_TRUE(folder.GameUnchanged());
        EXPECT_EQ(ReadBytes(folder.TrustFilePath()), trustFile);
        // The only program started is the old launcher, from its own unchanged files.
        ASSERT_TRUE(folder.WaitForLauncherStarts(1));
        const std::vector<LauncherStart> starts = folder.LauncherStarts();
        EXPECT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts.back()["version"], "v1");
    }
}

TEST(EntranceRelease, TheSignedReleaseInstallsAndTheTrustFileStaysAsTheLauncherWroteIt) {
    LauncherFolder folder;
    folder.WritePackage();
    ASSERT_EQ(CheckedAs(folder), "installed");
    const std::string trustFile = ReadBytes(folder.TrustFilePath());
    EXPECT_EQ(RunShippedEntrance(&folder), kEntranceDone);
    ASSERT_TRUE(folder.WaitForLauncherStarts(1));
    EXPECT_EQ(folder.LauncherStarts().back()["version"], "v2");
    EXPECT_EQ(folder.State(), "new");
    EXPECT_EQ(ReadBytes(folder.TrustFilePath()), trustFile);
    // The hand-off files went with launcher.tmp.
    EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());
}

// Where no hand-off files come and no signed release was ever accepted on the machine (a player
// whose publisher is only moving to signing), the build's setting decides as for the launcher.
TEST(EntranceRelease, APackageWithoutHandOffFilesOnAMachineThatNeverAcceptedASignedReleaseFollowsTheSetting) {
    LauncherFolder folder;
    PackageOf(&folder, folder.NewFiles(), UpdatedRecords(folder.NewFiles()));
    const bool passes = trust::GetBuiltInTrust().policy != trust::UnsignedPolicy::kRequire;
    EXPECT_EQ(CheckedAs(folder), passes ? "installed" : "not verified");
    EXPECT_EQ(RunShippedEntrance(&folder), passes ? kEntranceDone : kEntranceInvalidPackage);
    EXPECT_EQ(folder.State(), passes ? "new" : "old");
    EXPECT_FALSE(Exists(folder.TrustFilePath()));
}

// The copy staged for the swap is read back from the disk against the release's strong digest:
// bytes that differ from the signed ones never reach the swap, whatever their MD5.
TEST(EntranceRelease, AStagedFileIsReadBackAgainstTheStrongDigest) {
    TempFolder folder(L"staging");
    const std::string content = PseudoRandomBytes(3, 100000, 1);
    std::string record;
    ASSERT_TRUE(MakeLauncherPackageRecord(L"a.dll", content, &record));
    ASSERT_TRUE(WriteBytes(folder / L"launcher.tmp", "\x01" + record));
    LauncherPackageRecord read;
    read.name = L"a.dll";
    read.offset = 1 + 4 + 5 + 4;
    read.length = static_cast<uint32_t>(content.size());
    read.md5 = Md5Hex(content);
    const std::wstring staged = folder / L"staged\\a.dll";

    EXPECT_FALSE(StageRecord(folder / L"launcher.tmp", read, staged, trust::Blake2b256Hex("other bytes")));
    EXPECT_FALSE(Exists(staged));
    EXPECT_TRUE(StageRecord(folder / L"launcher.tmp", read, staged, trust::Blake2b256Hex(content)));
    EXPECT_EQ(ReadBytes(staged), content);
}

}  // namespace
