#pragma once

// The restart command lines and the login's way through a self-update restart (the exchange as
// a whole: handover/handover.h). The player's login arrives on the launcher's command line, but
// the launcher starts the entrance program with the single argument LAUNCHER_REBOOT=TRUE, and
// the login must never be written to disk. So, just before it starts
// the entrance, the launcher puts the login and its own path into two environment variables of
// its own process. The entrance inherits them, removes both from its environment at once (so
// that neither the new launcher nor the game inherits them) and, once the update is installed,
// starts the launcher again as
//   "<launcher path>" LAUNCHER_REBOOT=TRUE ENTRANCE=<entrance path> LOGIN_DATA=<base64 login>
// written so that the launcher's own readers give back exactly the login pairs and the path.

#include <string>

#include "app/launch_argument_map.h"
#include "handover/handover.h"

// What the launcher starts the entrance with: "LAUNCHER_REBOOT=TRUE".
std::wstring MakeEntranceArguments();

// LAUNCHER_REBOOT is "TRUE" in any letter case: the start that follows a self-update. The
// launcher's lookup (FindLaunchArgument) reads it from the process's own command line, or from
// the given argument text.
bool IsLauncherReboot();
bool IsLauncherRebootIn(const std::wstring& argumentText);
// Clears the map and fills it from LOGIN_DATA after a self-update, otherwise from the argument
// text (ParseArgumentPairs): the process's own command line, or the given argument text.
void ParseLaunchArguments(LaunchArgumentMap* map);
void ParseLaunchArgumentsIn(const std::wstring& argumentText, LaunchArgumentMap* map);

// Base64 of the login text "token=T source=S sid=I fcext=F" (ANSI bytes as the launcher's map
// holds them; an absent key gives an empty value).
extern const wchar_t kRestartLoginVariable[];     // "ZORN_RESTART_LOGIN"
// The full path of the launcher that started the entrance (its GetModulePath()).
extern const wchar_t kRestartLauncherVariable[];  // "ZORN_RESTART_LAUNCHER"

// The login text of the map's token, source, sid and fcext, separated by spaces, as base64. The
// map's values hold no spaces and no "-" (its reader splits at both), so the restarted
// launcher's map reader gives back exactly these four pairs.
std::string MakeRestartLogin(const LaunchArgumentMap& arguments);

// Launcher side: sets both variables in this process, to be inherited by the entrance started
// next. False when either could not be set; neither is left set then.
bool PutRestartHandover(const LaunchArgumentMap& arguments, const std::wstring& launcherPath);

struct RestartHandover {
    std::wstring login;         // base64 text
    std::wstring launcherPath;  // where to start the launcher again
};

// Sets both variables to the hand-over as it is (the entrance passing it on to a copy of itself).
bool SetRestartHandover(const RestartHandover& handover);
// Removes both variables from this process's environment.
void ClearRestartHandover();

// Entrance side: reads both variables and removes both from this process's environment,
// whatever they held. True when both were present and not empty.
bool TakeRestartHandover(RestartHandover* handover);

// The value percent-encoded for the launcher's single-value reader (FindLaunchArgument), which
// cuts at spaces and turns "+" into a space and "%XX" into a byte: "%", "+", spaces and control
// characters become "%XX"; everything else stays.
std::wstring EncodeLaunchArgumentValue(const std::wstring& value);

// "LAUNCHER_REBOOT=TRUE ENTRANCE=<path> LOGIN_DATA=<login>", both values encoded. A path the
// ANSI code page cannot hold (the reader goes through it) is given in its short form when the
// disk has one.
std::wstring MakeRestartArguments(const std::wstring& entrancePath, const std::wstring& login);

// "LAUNCHER_REBOOT=TRUE ENTRANCE=<path>", the path encoded as it stands: what the entrance starts
// a copy of itself with, naming the entrance the launcher is to be given.
std::wstring MakeEntranceCopyArguments(const std::wstring& entrancePath);

// The whole command line of the restarted launcher: its path in quotation marks (exactly the
// text its GetArgumentText removes again), a space and MakeRestartArguments.
std::wstring MakeRestartCommandLine(const RestartHandover& handover, const std::wstring& entrancePath);
