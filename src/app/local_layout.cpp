/*
 * Builds game and log paths by appending to a launcher folder that must already end in a
 * backslash, since no helper adds one. The Get... forms use the running launcher's folder, and
 * StartProgramLog passes the log folder and file name to the process log.
 */
#include "app/local_layout.h"

#include "app/launch_arguments.h"
#include "framework/log.h"

const wchar_t kLauncherLogFileName[] = L"launcher.log";
const wchar_t kEntranceLogFileName[] = L"entrance.log";

std::wstring GameDirectoryIn(const std::wstring& launcherDirectory) { return launcherDirectory + L"game\\"; }

std::wstring GameExecutableIn(const std::wstring& launcherDirectory) {
    return GameDirectoryIn(launcherDirectory) + L"zorn_game.exe";
}

std::wstring GetGameDirectory() { return GameDirectoryIn(GetModuleDirectory()); }

std::wstring GetGameExecutablePath() { return GameExecutableIn(GetModuleDirectory()); }

std::wstring LogFolderIn(const std::wstring& launcherDirectory) { return launcherDirectory + L"logs\\"; }

void StartProgramLog(const std::wstring& launcherDirectory, const wchar_t* fileName) {
    fw::LogSettings settings;
    settings.folder = LogFolderIn(launcherDirectory);
    settings.fileName = fileName;
    fw::StartProcessLog(settings);
}
