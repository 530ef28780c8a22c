/*
 * Defines the file and folder names both programs share, and builds their paths by appending them
 * to a launcher folder that must already end with a backslash.
 */
#include "handover/handover.h"

const wchar_t kLauncherPackageFileName[] = L"launcher.tmp";
const wchar_t kLauncherManifestFileName[] = L"launcher_manifest.txt";
const wchar_t kLauncherPackageConfigurationFileName[] = L"launcher.tmp.config";
const wchar_t kLauncherPackageStatementFileName[] = L"launcher.tmp.config.minisig";
const wchar_t kEntranceProgramFileName[] = L"entrance.exe";
const wchar_t kLauncherStagingFolderName[] = L"launcher.staging";
const wchar_t kLauncherUpdateFolderName[] = L"launcher.update";

std::wstring LauncherPackagePath(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherPackageFileName;
}

std::wstring LauncherPackageConfigurationPath(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherPackageConfigurationFileName;
}

std::wstring LauncherPackageStatementPath(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherPackageStatementFileName;
}

// The folder paths end with a backslash, for example "C:\Game\" gives "C:\Game\launcher.staging\",
// so file names can be appended to them directly.
std::wstring LauncherStagingDirectory(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherStagingFolderName + L"\\";
}

std::wstring UpdateWorkDirectory(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherUpdateFolderName + L"\\";
}

std::wstring EntranceProgramIn(const std::wstring& launcherDirectory) {
    return launcherDirectory + kEntranceProgramFileName;
}
