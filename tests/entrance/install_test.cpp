// The real entrance, as a process on a real launcher folder: what it installs, whom it starts
// and with what, how it waits for the launcher and for held files, and what it does with
// packages it cannot install. The launcher it starts is the stand-in, which records the command
// line as the launcher's own readers see it.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/text_helpers.h"
#include "entrance/entrance_fixture.h"
#include "entrance/entrance_run.h"
#include "entrance/entrance_texts.h"
#include "support/message_boxes.h"

namespace {

using namespace entrancetest;
using namespace testsupport;

std::string Md5(const std::string& value) { return ToUtf8(Md5Hex(value)); }

// The launcher was started again after a self-update with exactly the login of the tests.
void ExpectRestartedWithLogin(const LauncherFolder& folder, const LauncherStart& start) {
    const LaunchArgumentMap login = TestLogin();
    EXPECT_EQ(start["module"], ToUtf8(folder.LauncherPath()));
    EXPECT_EQ(start["reboot"], "1");
    EXPECT_EQ(start["entrance"], ToUtf8(folder.EntrancePath()));
    EXPECT_EQ(start["token"], Md5(login.Value("token"))) << "token " << login.Value("token");
    EXPECT_EQ(start["source"], Md5(login.Value("source"))) << "source " << login.Value("source");
    EXPECT_EQ(start["sid"], Md5(""));
    EXPECT_EQ(start["fcext"], Md5(""));
    EXPECT_EQ(start["pairs"], "4");
    EXPECT_EQ(start["handover"], "none") << "the launcher inherited the hand-over variables";
}

void ExpectInstalledCleanly(const LauncherFolder& folder) {
    EXPECT_EQ(folder.State(), "new");
    std::string why;
    EXPECT_TRUE(folder.ManifestMatchesDisk(&why)) << why;
    EXPECT_TRUE(folder.GameUnchanged());
    EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());
    EXPECT_EQ(folder.LoginFoundInFiles(), "");
}

// Waits for the box of the entrance, gives its text and presses its button.
std::wstring AnswerBox(const EntranceRun& entrance) {
    std::wstring text;
    const DWORD worker = entrance.WorkerId();
    EXPECT_TRUE(WaitForMessageBox(worker, &text)) << "no box";
    PressFirstButton(FindMessageBoxOf(worker));
    return text;
}

// An entrance that has staged everything and holds the launcher's mutex, paused before the swap.
void StartPausedBeforeTheSwap(LauncherFolder* folder, EntranceRun* entrance) {
    folder->WritePackage();
    EntranceOptions options;
    options.pauseAt = L"swapping";
    folder->StartEntrance(entrance, options);
    ASSERT_TRUE(folder->WaitForTrace("paused swapping"));
}

TEST(EntranceInstall, TheShippedEntranceInstallsAndRestartsTheLauncherWithTheLogin) {
    LauncherFolder folder(L"entrance.exe");
    folder.WritePackage();
    // The shipped program has no test hooks: asked to end at its first point, it goes on.
    EntranceOptions options;
    options.killAt = L"before-staging";
    EntranceRun entrance;
    folder.StartEntrance(&entrance, options);
    EXPECT_EQ(entrance.Wait(), EntranceRun::kUnknownExitCode);
    ASSERT_TRUE(folder.WaitForLauncherStarts(1));
    entrance.WaitForCopyToEnd();
    const LauncherStart start = folder.LauncherStarts().back();
    EXPECT_EQ(start["version"], "v2");
    EXPECT_EQ(start["ending"], "holding");
    ExpectRestartedWithLogin(folder, start);
    ExpectInstalledCleanly(folder);
    EXPECT_TRUE(folder.Trace().empty());
}

TEST(EntranceInstall, WithoutTheHandOverItTellsThePlayerAndStartsNothing) {
    struct Case {
        bool package;
        const wchar_t* text;
        const char* state;
    };
    const Case cases[] = {
        {true, kTextInstalledStartAgain, "new"},
        {false, kTextStartGameAgain, "old"},
    };
    for (const Case& c : cases) {
        LauncherFolder folder;
        if (c.package) folder.WritePackage();
        EntranceOptions options;
        options.handover = false;
        EntranceRun entrance;
        folder.StartEntrance(&entrance, options);
        EXPECT_EQ(AnswerBox(entrance), c.text);
        EXPECT_EQ(entrance.Wait(), kEntranceDone);
        EXPECT_EQ(folder.State(), c.state);
        EXPECT_TRUE(folder.LauncherStarts().empty());
        EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());
    }
}

TEST(EntranceInstall, AnInvalidPackageIsDeletedAndTheOldLauncherStartedButNotTwiceInARow) {
    LauncherFolder folder;
    const std::string incomplete = std::string(1, '\0') + "\x05\x00\x00\x00" "a.dll";
    folder.WritePackageBytes(incomplete);
    EXPECT_EQ(folder.RunEntrance(EntranceOptions()), kEntranceInvalidPackage);
    EXPECT_FALSE(Exists(folder.PackagePath()));
    EXPECT_EQ(folder.State(), "old");
    ASSERT_TRUE(folder.WaitForLauncherStarts(1));
    EXPECT_EQ(folder.LauncherStarts().back()["version"], "v1");
    ExpectRestartedWithLogin(folder, folder.LauncherStarts().back());
    folder.StopLaunchers();

    // The old launcher updated again and the package is invalid again: the player is told
    // instead of another restart.
    folder.WritePackageBytes(incomplete);
    EntranceRun entrance;
    folder.StartEntrance(&entrance, EntranceOptions());
    EXPECT_EQ(AnswerBox(entrance), kTextUpdateFailed);
    EXPECT_EQ(entrance.Wait(), kEntranceInvalidPackage);
    EXPECT_FALSE(Exists(folder.PackagePath()));
    EXPECT_EQ(folder.State(), "old");
    EXPECT_EQ(folder.LauncherStarts().size(), 1u);

    // A good package installs and ends the row.
    folder.WritePackage();
    EXPECT_EQ(folder.RunEntrance(EntranceOptions()), kEntranceDone);
    ASSERT_TRUE(folder.WaitForLauncherStarts(2));
    EXPECT_EQ(folder.LauncherStarts().back()["version"], "v2");
    ExpectInstalledCleanly(folder);
}

TEST(EntranceInstall, ItWaitsForTheLingeringLauncherWithoutTouchingItsFiles) {
    LauncherFolder folder;
    folder.WritePackage();
    ChildProcess old;
    folder.StartLingeringLauncher(&old);
    EntranceRun entrance;
    folder.StartEntrance(&entrance, EntranceOptions());
    // Staged, then still waiting a few looks later.
    ASSERT_TRUE(folder.WaitForTrace("point staged 1"));
    ASSERT_TRUE(folder.WaitForTrace("point waiting 5"));
    EXPECT_TRUE(entrance.IsRunning());
    EXPECT_TRUE(old.IsRunning());
    EXPECT_EQ(folder.State(), "old");

    folder.StopLingeringLauncher(&old);
    EXPECT_EQ(entrance.Wait(), kEntranceDone);
    ASSERT_TRUE(folder.WaitForLauncherStarts(2));
    EXPECT_EQ(folder.LauncherStarts().back()["version"], "v2");
    ExpectRestartedWithLogin(folder, folder.LauncherStarts().back());
    ExpectInstalledCleanly(folder);
}

TEST(EntranceInstall, ALauncherStartedDuringTheSwapExitsSilently) {
    LauncherFolder folder;
    EntranceRun entrance;
    StartPausedBeforeTheSwap(&folder, &entrance);

    // The real launcher, started by the player meanwhile.
    ChildProcess launcher;
    const std::wstring program = ProgramFolder() + L"launcher.exe";
    ASSERT_TRUE(launcher.Start(program, Quote(program) + L" token=abc source=web", L""));
    bool shown = false;
    EXPECT_TRUE(WaitUntil([&] {
        shown = shown || FindWindowOfProcess(launcher.Id()) != nullptr;
        return !launcher.IsRunning();
    }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(launcher.Wait(0), 0);

    folder.Resume();
    EXPECT_EQ(entrance.Wait(), kEntranceDone);
    ExpectInstalledCleanly(folder);
}

TEST(EntranceInstall, AFileHeldForAMomentIsInstalledAfterARetry) {
    LauncherFolder folder;
    EntranceRun entrance;
    StartPausedBeforeTheSwap(&folder, &entrance);
    const std::wstring held = folder.Directory() + L"a.dll";
    HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    folder.Resume();
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : folder.Trace()) {
            if (line.compare(0, 6, "retry ") == 0 && line.find(ToUtf8(held)) != std::string::npos) return true;
        }
        return false;
    }));
    ::CloseHandle(file);
    EXPECT_EQ(entrance.Wait(), kEntranceDone);
    ExpectInstalledCleanly(folder);
}

TEST(EntranceInstall, AFileHeldLongerThanTheBoundPutsEverythingBack) {
    LauncherFolder folder;
    folder.WritePackage();
    // Swapped after a.dll and c.dll, which go back again.
    const std::wstring held = folder.Directory() + L"data\\b.dat";
    HANDLE file = ::CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EntranceOptions options;
    options.heldFileBoundMs = 1500;
    EntranceRun entrance;
    folder.StartEntrance(&entrance, options);
    std::wstring text;
    ASSERT_TRUE(WaitForMessageBox(entrance.WorkerId(), &text));
    EXPECT_EQ(text, kTextFilesHeld);
    const std::vector<std::string> trace = folder.Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "point swapped-file 2"), trace.end());
    ::CloseHandle(file);
    EXPECT_EQ(folder.State(), "old");
    PressFirstButton(FindMessageBoxOf(entrance.WorkerId()));
    EXPECT_EQ(entrance.Wait(), kEntranceNotApplied);
    EXPECT_EQ(folder.State(), "old");
    EXPECT_TRUE(folder.LauncherStarts().empty());
    EXPECT_FALSE(Exists(folder.PackagePath()));

    // Once the file is free, the next update goes through and leaves nothing behind.
    folder.WritePackage();
    EXPECT_EQ(folder.RunEntrance(EntranceOptions()), kEntranceDone);
    ExpectInstalledCleanly(folder);
}

TEST(EntranceInstall, ANewLauncherThatCrashesAtStartUpGetsTheOldFilesBackAndTheOldLauncherStarted) {
    LauncherFolder folder;
    folder.MakeNewLauncherCrash();
    folder.WritePackage();
    EXPECT_EQ(folder.RunEntrance(EntranceOptions()), kEntranceRolledBack);
    ASSERT_TRUE(folder.WaitForLauncherStarts(2));
    const std::vector<LauncherStart> starts = folder.LauncherStarts();
    EXPECT_EQ(starts[0]["version"], "v2");
    EXPECT_EQ(starts[0]["ending"], "crash");
    EXPECT_EQ(starts[1]["version"], "v1");
    EXPECT_EQ(starts[1]["ending"], "holding");
    ExpectRestartedWithLogin(folder, starts[1]);
    EXPECT_EQ(folder.State(), "old");
    std::string why;
    EXPECT_TRUE(folder.ManifestMatchesDisk(&why)) << why;
    EXPECT_FALSE(Exists(folder.PackagePath()));
    EXPECT_EQ(folder.LoginFoundInFiles(), "");
}

}  // namespace
