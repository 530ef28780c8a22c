#include "flow/game_launch.h"

#include <algorithm>

#include "app/local_layout.h"
#include "app/text_helpers.h"
#include "flow/flow_texts.h"
#include "flow/text_format.h"
#include "handover/restart_handover.h"

std::wstring MakeLoginText(const LaunchArgumentMap& arguments) {
    return FillPlaceholders(kLoginTextFormat,
                            {AnsiToWide(arguments.Value("token")), AnsiToWide(arguments.Value("sid")),
                             AnsiToWide(arguments.Value("source")), AnsiToWide(arguments.Value("fcext"))});
}

ProcessLaunch BuildGameLaunch(const std::wstring& rootFolder, const std::wstring& modulePath,
                              const std::wstring& deviceId, const std::wstring& resourceHash,
                              const LaunchArgumentMap& arguments) {
    std::wstring entrance = modulePath;
    std::replace(entrance.begin(), entrance.end(), L'\\', L'/');
    const std::wstring loginData = AnsiToWide(Base64Encode(WideToAnsi(MakeLoginText(arguments))));
    ProcessLaunch launch;
    launch.program = GameExecutableIn(rootFolder);
    launch.directory = GameDirectoryIn(rootFolder);
    // "ENTRANCE=%s DEVICE_ID=%s RESOURCE_HASH=%s LOGIN_DATA=%s": the game hands ENTRANCE and
    // LOGIN_DATA back when it starts the launcher again, so they are the restart's words.
    const std::wstring format = std::wstring(kEntranceArgument) + L"=%s DEVICE_ID=%s RESOURCE_HASH=%s " +
                                kLoginDataArgument + L"=%s";
    launch.arguments = FillPlaceholders(format, {entrance, deviceId, resourceHash, loginData});
    return launch;
}

RestartPlan PlanRestart(bool found, const std::wstring& entrance) {
    RestartPlan plan;
    if (!found) {
        plan.step = RestartStep::MissingEntrance;
        return plan;
    }
    std::wstring program = entrance;
    std::replace(program.begin(), program.end(), L'/', L'\\');
    const size_t slash = program.find_last_of(L'\\');
    if (slash == std::wstring::npos) {
        plan.step = RestartStep::NoFolder;
        return plan;
    }
    plan.step = RestartStep::Start;
    plan.launch.program = program;
    plan.launch.directory = program.substr(0, slash);
    plan.launch.arguments = MakeEntranceArguments();
    return plan;
}
