// The entrance killed at every phase of an installation, then run again (each run started by
// the launcher's hand-over, as the next update would start it): the launcher folder then holds
// exactly the old or exactly the new files, launcher_manifest.txt names that set, game\ is as it
// was, and the login is in no file and not in the registry. Between the kill and the next run
// the manifest on disk is the old one unless every file is already the new one, so a launcher
// started by hand in between updates again rather than running on files it does not know.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "entrance/entrance_fixture.h"
#include "entrance/entrance_run.h"

namespace {

using namespace entrancetest;
using namespace testsupport;

const int kKilledExitCode = 99;

struct KillCase {
    const char* phase;
    // One run killed at each of these points (NAME or NAME#N, counted within that run), then
    // a run to the end.
    std::vector<std::wstring> kills;
    bool newLauncherCrashes = false;  // the update ends with the old files back
    bool oldLauncherLingers = false;  // still running when the entrance starts
};

const KillCase kCases[] = {
    {"before staging", {L"before-staging"}},
    {"after 1 of 6 files staged", {L"staged-file#1"}},
    {"after 4 of 6 files staged", {L"staged-file#4"}},
    {"after STAGED", {L"staged"}},
    {"while waiting for the launcher", {L"waiting#2"}, false, true},
    {"after SWAPPING", {L"swapping"}},
    {"between the two steps of the first file", {L"between-renames#1"}},
    {"between the two steps of entrance.exe", {L"between-renames#3"}},
    {"between files", {L"swapped-file#2"}},
    {"between later files", {L"swapped-file#5"}},
    {"after the manifest", {L"manifest-swapped"}},
    {"after COMMITTED", {L"committed"}},
    {"at the start of the clean-up", {L"cleaning"}},
    {"after launcher.tmp went", {L"cleaned-package"}},
    {"after the backups went", {L"cleaned-backups"}},
    {"after REVERTING", {L"reverting"}, true},
    {"during a put-back", {L"put-back-file#3"}, true},
    {"during recovery, at its start", {L"swapped-file#2", L"recovery"}},
    {"during recovery, finishing the swap", {L"swapped-file#3", L"swapped-file#1"}},
    {"during recovery, putting back", {L"put-back-file#2", L"put-back-file#2"}, true},
};

// What must hold right after a kill: the old manifest, unless every file is new already.
void ExpectManifestLastInvariant(const LauncherFolder& folder) {
    const std::string manifest = ReadBytes(folder.Directory() + L"launcher_manifest.txt");
    const std::string state = folder.State();
    if (manifest == folder.NewFiles().at(L"launcher_manifest.txt")) {
        EXPECT_EQ(state, "new") << "the new manifest names files that are not all in place";
    } else {
        EXPECT_EQ(manifest, folder.OldFiles().at(L"launcher_manifest.txt"));
        EXPECT_NE(state, "keep.txt changed");
    }
    EXPECT_TRUE(folder.GameUnchanged());
}

TEST(EntranceKill, EveryPhaseLeavesTheOldOrTheNewLauncher) {
    for (const KillCase& c : kCases) {
        SCOPED_TRACE(c.phase);
        LauncherFolder folder;
        if (c.newLauncherCrashes) folder.MakeNewLauncherCrash();
        folder.WritePackage();
        ChildProcess lingering;
        if (c.oldLauncherLingers) folder.StartLingeringLauncher(&lingering);

        for (const std::wstring& point : c.kills) {
            EntranceOptions options;
            options.killAt = point;
            EXPECT_EQ(folder.RunEntrance(options), kKilledExitCode) << ToUtf8(point);
            const std::vector<std::string> trace = folder.Trace();
            const std::string name = ToUtf8(point.substr(0, point.find(L'#')));
            EXPECT_EQ(trace.empty() ? std::string() : trace.back(), "killed " + name);
            ExpectManifestLastInvariant(folder);
            if (c.oldLauncherLingers) folder.StopLingeringLauncher(&lingering);
        }

        const int expectedCode = c.newLauncherCrashes ? kEntranceRolledBack : kEntranceDone;
        EXPECT_EQ(folder.RunEntrance(EntranceOptions()), expectedCode);
        EXPECT_EQ(folder.State(), c.newLauncherCrashes ? "old" : "new");
        std::string why;
        EXPECT_TRUE(folder.ManifestMatchesDisk(&why)) << why;
        EXPECT_TRUE(folder.GameUnchanged());
        EXPECT_FALSE(Exists(folder.PackagePath()));
        if (c.newLauncherCrashes) {
            // The failed update is remembered, so that a second one ends with a box.
            const std::wstring marker = folder.Directory() + L"launcher.update\\failed.txt";
            EXPECT_TRUE(Exists(marker));
            ::DeleteFileW(marker.c_str());
            // The marker kept the working folder; without it the folder is empty, or is emptied
            // and removed by the removal of the entrance's copy if that is still at work.
            ::RemoveDirectoryW((folder.Directory() + L"launcher.update").c_str());
        }
        EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());

        // The launcher running now is the one the folder holds, with the login. After a rolled
        // back update the old launcher is started as the entrance ends, and records its start a
        // moment later: the records of the crashed ones before it do not count.
        ASSERT_TRUE(folder.WaitForLauncherStarts(1));
        ASSERT_TRUE(WaitUntil([&] {
            for (const LauncherStart& start : folder.LauncherStarts()) {
                if (start["ending"] == "holding") return true;
            }
            return false;
        }));
        // A start during an earlier run may still hold the mutex; a later one then ended.
        LauncherStart last;
        for (const LauncherStart& start : folder.LauncherStarts()) {
            if (start["ending"] == "holding") last = start;
        }
        EXPECT_EQ(last["version"], c.newLauncherCrashes ? "v1" : "v2");
        EXPECT_EQ(last["ending"], "holding");
        EXPECT_EQ(last["reboot"], "1");
        EXPECT_EQ(last["entrance"], ToUtf8(folder.EntrancePath()));
        EXPECT_EQ(last["token"], ToUtf8(Md5Hex(TestLogin().Value("token"))));
        EXPECT_EQ(last["handover"], "none");
        EXPECT_EQ(folder.LoginFoundInFiles(), "");
    }
    EXPECT_EQ(LoginFoundInRegistry(), "");
}

// The working copy killed while a second entrance, started meanwhile, waits in its own copy for
// the folder's lock: the second takes the lock its predecessor left abandoned, finishes what the
// journal says, and nothing is left behind, the killed copy included.
const std::vector<std::wstring> kKillsWhileASecondWaits = {
    L"staged", L"swapping", L"between-renames#3", L"swapped-file#4", L"committed", L"cleaned-package",
};

TEST(EntranceKill, AKilledWorkingCopyIsFinishedByTheEntranceThatWaited) {
    for (const std::wstring& point : kKillsWhileASecondWaits) {
        SCOPED_TRACE(ToUtf8(point));
        LauncherFolder folder;
        folder.WritePackage();
        EntranceRun first;
        EntranceOptions options;
        options.pauseAt = L"before-staging";
        options.killAt = point;
        folder.StartEntrance(&first, options);
        ASSERT_TRUE(folder.WaitForTrace("paused before-staging"));

        EntranceRun second;
        folder.StartEntrance(&second, EntranceOptions());
        ASSERT_TRUE(folder.WaitForTrace("point locking 1"));
        folder.Resume();
        std::string end;
        EXPECT_TRUE(WaitUntil([&] {
            bool killed = false;
            for (const std::string& line : folder.Trace()) {
                killed = killed || line == "killed " + ToUtf8(point.substr(0, point.find(L'#')));
                if (line.compare(0, 5, "exit ") == 0) end = line;
            }
            return killed && !end.empty();
        }));
        EXPECT_EQ(end, "exit 0");
        EXPECT_EQ(folder.State(), "new");
        std::string why;
        EXPECT_TRUE(folder.ManifestMatchesDisk(&why)) << why;
        EXPECT_TRUE(folder.GameUnchanged());
        EXPECT_FALSE(Exists(folder.PackagePath()));
        EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());
        ASSERT_TRUE(WaitUntil([&] {
            for (const LauncherStart& start : folder.LauncherStarts()) {
                if (start["ending"] == "holding" && start["version"] == "v2") return true;
            }
            return false;
        }));
        folder.StopLaunchers();
        EXPECT_EQ(folder.LoginFoundInFiles(), "");
    }
}

}  // namespace
