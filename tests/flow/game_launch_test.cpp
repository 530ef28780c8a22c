/*
 * Checks the planning functions the launcher runs before starting another program. BuildGameLaunch
 * turns the install folder, the entrance path, the device id, the resource hash and the parsed
 * argument map into the game's program, folder and command line. MakeLoginText fixes the order of
 * the four login fields. PlanRestart decides whether the entrance is started again, and from
 * where, using a RestartPlaces that supplies the launcher folder, a network-drive test and whether
 * entrance.exe sits beside the launcher. Every test runs table rows through these functions and
 * compares each field of the result.
 */
#include <gtest/gtest.h>

#include "app/launch_arguments.h"
#include "app/text_helpers.h"
#include "flow/game_launch.h"

namespace {

// Parses a space-separated key=value text with the same ParseArgumentPairs the launcher applies to
// its command line, so each case states its input as it would appear there.
LaunchArgumentMap Arguments(const std::wstring& text) {
    LaunchArgumentMap map;
    ParseArgumentPairs(text, &map);
    return map;
}

// Builds the expected LOGIN_DATA value: the login text is Base64-encoded and then widened, so the
// test compares the game's argument without decoding it.
std::wstring LoginDataOf(const std::string& login) { return AnsiToWide(Base64Encode(login)); }

TEST(GameLaunch, CommandLineOfTheGame) {
    // Both are 32 hex digits and appear verbatim in the game's command line.
    const std::wstring device = L"0123456789ABCDEF0123456789ABCDEF";
    const std::wstring hash = L"FEDCBA9876543210FEDCBA9876543210";
    // Each case gives the raw argument text, the device id and the login text the game must
    // receive. Missing keys appear with empty values, and a leading "--" on a key is accepted.
    const struct {
        const wchar_t* arguments;
        const wchar_t* deviceId;
        std::string login;
    } cases[] = {
        {L"token=abc source=web", device.c_str(), "token=abc,sid=,source=web,fcext="},
        {L"--token=abc --source=web --sid=7 --fcext=x", device.c_str(), "token=abc,sid=7,source=web,fcext=x"},
        // The map cuts a value at a hyphen; what it kept goes on unchanged.
        {L"token=a1-b2 source=we+b%20", L"", "token=a1,sid=,source=we+b%20,fcext="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // The install folder ends in a backslash. The game is expected in its "game" subfolder,
        // and ENTRANCE is rewritten with forward slashes, so C:\Games\L\run.exe becomes
        // C:/Games/L/run.exe.
        const ProcessLaunch launch =
            BuildGameLaunch(L"C:\\Games\\L\\", L"C:\\Games\\L\\run.exe", c.deviceId, hash, Arguments(c.arguments));
        EXPECT_EQ(launch.program, L"C:\\Games\\L\\game\\zorn_game.exe");
        EXPECT_EQ(launch.directory, L"C:\\Games\\L\\game\\");
        // The arguments come in the fixed order ENTRANCE, DEVICE_ID, RESOURCE_HASH, LOGIN_DATA.
        // With the empty device id of the third case, "DEVICE_ID=" is followed directly by the
        // space.
        EXPECT_EQ(launch.arguments, L"ENTRANCE=C:/Games/L/run.exe DEVICE_ID=" + std::wstring(c.deviceId) +
                                        L" RESOURCE_HASH=" + hash + L" LOGIN_DATA=" + LoginDataOf(c.login));
    }
}

// Token, sid, source and fcext are always written in that order, whatever order the arguments came
// in. Values holding '=' or ',' are copied as they are, and an empty map still yields all four
// keys with empty values.
TEST(GameLaunch, LoginTextKeepsEveryValueAsGiven) {
    EXPECT_EQ(MakeLoginText(Arguments(L"source=web token=abc")), L"token=abc,sid=,source=web,fcext=");
    EXPECT_EQ(MakeLoginText(Arguments(L"token=x=y,z sid=1 source=s fcext=f")), L"token=x=y,z,sid=1,source=s,fcext=f");
    EXPECT_EQ(MakeLoginText(Arguments(L"")), L"token=,sid=,source=,fcext=");
}

// A launcher in C:\Games\L\ without entrance.exe beside it; N: is a network drive.
RestartPlaces LocalMachine() {
    RestartPlaces places;
    places.launcherFolder = L"C:\\Games\\L\\";
    // Only the N: root counts as a network drive, in either letter case, so paths on N: are
    // refused while paths on C: and D: are local.
    places.isNetworkDrive = [](const std::wstring& root) { return root == L"N:\\" || root == L"n:\\"; };
    return places;
}

// Runs the command-line lookup and PlanRestart together. The key is matched whatever its letter
// case, and the value is percent-decoded, so "%2F" becomes "/". Slashes become backslashes, and
// the folder is the program's folder without a trailing backslash. A bare file name gives NoFolder
// and a missing key gives MissingEntrance. Only Start carries LAUNCHER_REBOOT=TRUE; every other
// step leaves the launch empty.
TEST(Restart, TheEntranceIsStartedInItsFolder) {
    const struct {
        const wchar_t* argumentText;
        RestartStep step;
        const wchar_t* program;
        const wchar_t* folder;
    } cases[] = {
        {L"ENTRANCE=C:/Games/L/entry.exe", RestartStep::Start, L"C:\\Games\\L\\entry.exe", L"C:\\Games\\L"},
        {L"entrance=C:%2FGames%2FL%2Fentry.exe", RestartStep::Start, L"C:\\Games\\L\\entry.exe", L"C:\\Games\\L"},
        {L"ENTRANCE=C:\\Games\\L\\entry.exe", RestartStep::Start, L"C:\\Games\\L\\entry.exe", L"C:\\Games\\L"},
        {L"ENTRANCE=entry.exe", RestartStep::NoFolder, L"", L""},
        {L"token=a source=b", RestartStep::MissingEntrance, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.argumentText));
        std::wstring entrance;
        const bool found = FindLaunchArgumentIn(c.argumentText, L"ENTRANCE", &entrance);
        const RestartPlan plan = PlanRestart(found, entrance, LocalMachine());
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.launch.program, c.program);
        EXPECT_EQ(plan.launch.directory, c.folder);
        EXPECT_EQ(plan.launch.arguments, c.step == RestartStep::Start ? L"LAUNCHER_REBOOT=TRUE" : L"");
    }
}

// The entrance receives the player's login through the environment: only a program on this
// machine's own disks, named by its full path, is started; the launcher's own entrance.exe first.
TEST(Restart, OnlyALocalProgramNamedByItsFullPathIsStarted) {
    // Rows give the decoded ENTRANCE value directly. PlanRestart is called with found set to true,
    // so only the path rules and entranceBeside decide. When entranceBeside is set and the named
    // path is local and full, the launcher's own entrance.exe is started instead:
    // D:/Elsewhere/entry.exe still yields C:\Games\L\entrance.exe.
    const struct {
        const wchar_t* entrance;  // the ENTRANCE value as the command line gives it, decoded
        bool entranceBeside;
        RestartStep step;
        const wchar_t* program;
        const wchar_t* folder;
    } cases[] = {
        {L"C:/Games/L/entry.exe", false, RestartStep::Start, L"C:\\Games\\L\\entry.exe", L"C:\\Games\\L"},
        {L"D:\\Other\\entry.exe", false, RestartStep::Start, L"D:\\Other\\entry.exe", L"D:\\Other"},
        {L"\\\\?\\C:\\Games\\L\\entry.exe", false, RestartStep::Start, L"\\\\?\\C:\\Games\\L\\entry.exe",
         L"\\\\?\\C:\\Games\\L"},
        // The launcher's own entrance whenever it is there, whatever local program is named.
        {L"C:/Games/L/entrance.exe", true, RestartStep::Start, L"C:\\Games\\L\\entrance.exe", L"C:\\Games\\L"},
        {L"D:/Elsewhere/entry.exe", true, RestartStep::Start, L"C:\\Games\\L\\entrance.exe", L"C:\\Games\\L"},
        // Network paths, in every spelling.
        {L"\\\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"//host/share/entry.exe", false, RestartStep::Refused, L"", L""},
        {L"\\\\?\\UNC\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"\\\\?\\unc\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"\\\\.\\UNC\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"\\\\?\\GLOBALROOT\\Device\\Mup\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"N:/Games/entry.exe", false, RestartStep::Refused, L"", L""},
        {L"n:\\Games\\entry.exe", false, RestartStep::Refused, L"", L""},
        // Relative to the current folder, drive or root.
        {L"sub\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"..\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L".\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"C:entry\\x.exe", false, RestartStep::Refused, L"", L""},
        {L"\\Games\\entry.exe", false, RestartStep::Refused, L"", L""},
        {L"\\??\\UNC\\host\\share\\entry.exe", false, RestartStep::Refused, L"", L""},
        // Refused even with the launcher's own entrance beside it: such a command line is not the
        // launcher's own.
        {L"\\\\host\\share\\entry.exe", true, RestartStep::Refused, L"", L""},
        {L"sub\\entry.exe", true, RestartStep::Refused, L"", L""},
        // Without a folder nothing is started, as before.
        {L"entry.exe", true, RestartStep::NoFolder, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.entrance));
        RestartPlaces places = LocalMachine();
        places.entranceBeside = c.entranceBeside;
        const RestartPlan plan = PlanRestart(true, c.entrance, places);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.launch.program, c.program);
        EXPECT_EQ(plan.launch.directory, c.folder);
        EXPECT_EQ(plan.launch.arguments, c.step == RestartStep::Start ? L"LAUNCHER_REBOOT=TRUE" : L"");
    }
}

}  // namespace
