#include "flow/game_launch.h"

#include <algorithm>

#include "app/local_layout.h"
#include "app/text_helpers.h"
#include "flow/flow_texts.h"
#include "flow/text_format.h"
#include "handover/handover.h"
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

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// "X:\" at that place of the text.
bool HasDriveRootAt(const std::wstring& path, size_t at) {
    return path.size() >= at + 3 && IsDriveLetter(path[at]) && path[at + 1] == L':' && path[at + 2] == L'\\';
}

// The drive root ("X:\") of a full path on a drive, or empty for anything else: a network path
// ("\\host\share", "\\?\UNC\", "\\.\" devices and the like), a path relative to the current
// folder or drive.
std::wstring DriveRootOf(const std::wstring& path) {
    if (HasDriveRootAt(path, 0)) return path.substr(0, 3);
    if (path.compare(0, 4, L"\\\\?\\") == 0 && HasDriveRootAt(path, 4)) return path.substr(4, 3);
    return std::wstring();
}

}  // namespace

RestartPlan PlanRestart(bool found, const std::wstring& entrance, const RestartPlaces& places) {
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
    const std::wstring driveRoot = DriveRootOf(program);
    if (driveRoot.empty() || (places.isNetworkDrive && places.isNetworkDrive(driveRoot))) {
        plan.step = RestartStep::Refused;
        return plan;
    }
    plan.step = RestartStep::Start;
    if (places.entranceBeside) {
        plan.launch.program = EntranceProgramIn(places.launcherFolder);
        plan.launch.directory = places.launcherFolder.substr(0, places.launcherFolder.find_last_not_of(L'\\') + 1);
    } else {
        plan.launch.program = program;
        plan.launch.directory = program.substr(0, slash);
    }
    plan.launch.arguments = MakeEntranceArguments();
    return plan;
}
