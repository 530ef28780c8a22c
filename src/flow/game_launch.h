#pragma once

// How the update flow ends: the game started with the launcher's location, the device, the
// resource hash and the player's login on its command line, or, after the launcher's own files
// were updated, the entrance program started to restart the launcher.

#include <functional>
#include <string>

#include "app/launch_argument_map.h"

// The program to start, its working directory and its arguments (StartProcess puts the
// unquoted program path, a space and the arguments on the command line).
struct ProcessLaunch {
    std::wstring program;
    std::wstring directory;
    std::wstring arguments;
};

// "token=…,sid=…,source=…,fcext=…" from the launch arguments, absent keys empty, values as given.
std::wstring MakeLoginText(const LaunchArgumentMap& arguments);

// The game under rootFolder (with its trailing backslash): game\zorn_game.exe started in game\,
// with ENTRANCE (the launcher's path with "/" for "\"), DEVICE_ID, RESOURCE_HASH and LOGIN_DATA
// (the login text's ANSI bytes in base64).
ProcessLaunch BuildGameLaunch(const std::wstring& rootFolder, const std::wstring& modulePath,
                              const std::wstring& deviceId, const std::wstring& resourceHash,
                              const LaunchArgumentMap& arguments);

enum class RestartStep {
    MissingEntrance,  // no ENTRANCE on the command line: say so and end
    NoFolder,         // an entrance without a folder: nothing is started
    Refused,          // not a program on this machine's own disks: say so as a failed start and end
    Start,            // start the entrance in its folder with LAUNCHER_REBOOT=TRUE
};

struct RestartPlan {
    RestartStep step = RestartStep::MissingEntrance;
    ProcessLaunch launch;
};

// What the restart must know of the machine: the launcher's own folder (with its trailing
// backslash), whether entrance.exe lies in it, and whether the drive whose root is given ("N:\")
// is a network drive (GetDriveTypeW == DRIVE_REMOTE).
struct RestartPlaces {
    std::wstring launcherFolder;
    bool entranceBeside = false;
    std::function<bool(const std::wstring& driveRoot)> isNetworkDrive;
};

// The restart after a launcher update, from the ENTRANCE lookup of the command line (found and
// its value, escapes already resolved): "/" stands for "\", and the folder is the text before the
// last backslash. The launcher hands the player's login to what it starts, so ENTRANCE must name
// a program on a local disk by its full path ("C:\...", or "\\?\C:\..."): a network path
// ("\\host\share\...", "\\?\UNC\...", any other "\\" form, a network drive) or a path relative
// to something ("sub\x.exe", "C:x.exe", "\x.exe") is refused. The launcher's own entrance.exe is
// started, in the launcher's folder, whenever it is there.
RestartPlan PlanRestart(bool found, const std::wstring& entrance, const RestartPlaces& places);
