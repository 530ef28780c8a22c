#pragma once

// Where things lie relative to the launcher's folder D (with its trailing backslash):
// D\game\ is the game's working directory and D\game\zorn_game.exe the game; D\logs\ holds
// the programs' logs, launcher.log and entrance.log (framework/log.h).

#include <string>

std::wstring GameDirectoryIn(const std::wstring& launcherDirectory);
std::wstring GameExecutableIn(const std::wstring& launcherDirectory);

std::wstring LogFolderIn(const std::wstring& launcherDirectory);
extern const wchar_t kLauncherLogFileName[];  // "launcher.log"
extern const wchar_t kEntranceLogFileName[];  // "entrance.log"

// Starts the process's log (framework/log.h) in the log folder of the launcher's folder, as the
// entry points of launcher.exe and entrance.exe do.
void StartProgramLog(const std::wstring& launcherDirectory, const wchar_t* fileName);

// The same for the running launcher (GetModuleDirectory()).
std::wstring GetGameDirectory();
std::wstring GetGameExecutablePath();
