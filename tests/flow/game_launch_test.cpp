#include <gtest/gtest.h>

#include "app/launch_arguments.h"
#include "app/text_helpers.h"
#include "flow/game_launch.h"

namespace {

LaunchArgumentMap Arguments(const std::wstring& text) {
    LaunchArgumentMap map;
    ParseArgumentPairs(text, &map);
    return map;
}

std::wstring LoginDataOf(const std::string& login) { return AnsiToWide(Base64Encode(login)); }

TEST(GameLaunch, CommandLineOfTheGame) {
    const std::wstring device = L"0123456789ABCDEF0123456789ABCDEF";
    const std::wstring hash = L"FEDCBA9876543210FEDCBA9876543210";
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
        const ProcessLaunch launch =
            BuildGameLaunch(L"C:\\Games\\L\\", L"C:\\Games\\L\\run.exe", c.deviceId, hash, Arguments(c.arguments));
        EXPECT_EQ(launch.program, L"C:\\Games\\L\\game\\zorn_game.exe");
        EXPECT_EQ(launch.directory, L"C:\\Games\\L\\game\\");
        EXPECT_EQ(launch.arguments, L"ENTRANCE=C:/Games/L/run.exe DEVICE_ID=" + std::wstring(c.deviceId) +
                                        L" RESOURCE_HASH=" + hash + L" LOGIN_DATA=" + LoginDataOf(c.login));
    }
}

TEST(GameLaunch, LoginTextKeepsEveryValueAsGiven) {
    EXPECT_EQ(MakeLoginText(Arguments(L"source=web token=abc")), L"token=abc,sid=,source=web,fcext=");
    EXPECT_EQ(MakeLoginText(Arguments(L"token=x=y,z sid=1 source=s fcext=f")), L"token=x=y,z,sid=1,source=s,fcext=f");
    EXPECT_EQ(MakeLoginText(Arguments(L"")), L"token=,sid=,source=,fcext=");
}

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
        const RestartPlan plan = PlanRestart(found, entrance);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.launch.program, c.program);
        EXPECT_EQ(plan.launch.directory, c.folder);
        EXPECT_EQ(plan.launch.arguments, c.step == RestartStep::Start ? L"LAUNCHER_REBOOT=TRUE" : L"");
    }
}

}  // namespace
