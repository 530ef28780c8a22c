#pragma once

// What launcher.exe hands entrance.exe after updating its own files, and what the entrance hands
// back. The launcher unpacks its changed files in launcher.staging\, packs them with the updated
// launcher_manifest.txt into launcher.tmp (launcher_package.h: a flag byte, then records, the
// manifest last, the flag set to complete once the file is whole), puts the player's login and
// its own path into two environment variables (restart_handover.h) and starts the entrance in its
// own folder with LAUNCHER_REBOOT=TRUE. The entrance takes the variables at once, checks and
// installs launcher.tmp, keeping its work in launcher.update\, and starts the launcher again with
// LAUNCHER_REBOOT=TRUE ENTRANCE=<entrance> LOGIN_DATA=<login>, which the launcher reads back into
// the login it was first given. Both programs link this module, so that every file name, folder
// name, argument word and byte of that exchange is written once, and any further file the
// launcher leaves for the entrance beside launcher.tmp is defined here too; the entrance keeps
// only its own rules (which records it accepts and how it installs them) in src/entrance.

#include <string>

// Files in the launcher folder.
extern const wchar_t kLauncherPackageFileName[];   // "launcher.tmp"
extern const wchar_t kLauncherManifestFileName[];  // "launcher_manifest.txt", the package's last record
// The release launcher.tmp was built from, left beside it for the entrance to check the package
// against: the package configuration's bytes exactly as served and verified, and its release
// statement (absent when the build's unsigned setting let an unsigned configuration through).
// Both are whole on the disk before launcher.tmp takes its name; an entrance that does not know
// them ignores them.
extern const wchar_t kLauncherPackageConfigurationFileName[];  // "launcher.tmp.config"
extern const wchar_t kLauncherPackageStatementFileName[];      // "launcher.tmp.config.minisig"
// The entrance program as it ships, beside launcher.exe; the launcher's restart starts this one
// whenever it is there.
extern const wchar_t kEntranceProgramFileName[];  // "entrance.exe"
// Working folders in the launcher folder: the launcher unpacks its downloaded files in the first
// and removes it after each batch; the entrance keeps its journal, staged files, backups and its
// running copy in the second. Neither is ever a launcher file.
extern const wchar_t kLauncherStagingFolderName[];  // "launcher.staging"
extern const wchar_t kLauncherUpdateFolderName[];   // "launcher.update"

// launcher.tmp: byte 0 is the completion flag.
constexpr unsigned char kLauncherPackageBuilding = 0x00;
constexpr unsigned char kLauncherPackageComplete = 0x01;

// The words of the restart command lines, keys matched ignoring case by the launcher's reader.
inline constexpr wchar_t kLauncherRebootArgument[] = L"LAUNCHER_REBOOT";
inline constexpr wchar_t kLauncherRebootValue[] = L"TRUE";
inline constexpr wchar_t kEntranceArgument[] = L"ENTRANCE";
inline constexpr wchar_t kLoginDataArgument[] = L"LOGIN_DATA";

// The paths in a launcher folder (which ends with a backslash); the folders end with one too.
std::wstring LauncherPackagePath(const std::wstring& launcherDirectory);
std::wstring LauncherPackageConfigurationPath(const std::wstring& launcherDirectory);
std::wstring LauncherPackageStatementPath(const std::wstring& launcherDirectory);
std::wstring LauncherStagingDirectory(const std::wstring& launcherDirectory);
std::wstring UpdateWorkDirectory(const std::wstring& launcherDirectory);
std::wstring EntranceProgramIn(const std::wstring& launcherDirectory);
