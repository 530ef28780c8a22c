/*
 * Carries the player's login through a self-update restart and builds the command lines that go
 * with it. On the launcher side, PutRestartHandover base64-encodes the login and sets two
 * environment variables through SetRestartHandover. On the entrance side, TakeRestartHandover
 * reads both variables and clears them straight away, and MakeRestartCommandLine then builds the
 * relaunch line with percent-encoded values. The restarted launcher's ParseLaunchArgumentsIn takes
 * its pairs from LOGIN_DATA only when the reboot flag is present.
 */
#include "handover/restart_handover.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "app/launch_arguments.h"
#include "app/text_helpers.h"

const wchar_t kRestartLoginVariable[] = L"ZORN_RESTART_LOGIN";
const wchar_t kRestartLauncherVariable[] = L"ZORN_RESTART_LAUNCHER";

namespace {

// The variable's value; false when it is not set.
bool ReadVariable(const wchar_t* name, std::wstring* value) {
    // With no buffer, the call reports the size needed, counting the terminating zero; a result of
    // 0 is taken as not set.
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return false;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), needed);
    if (length >= needed) return false;  // changed meanwhile; nothing else sets it
    value->assign(buffer.data(), length);
    return true;
}

// The path spelt so that it survives the ANSI code page, which the launcher's reader passes it
// through: as it is when it does, else its short form when that does.
std::wstring AnsiSafePath(const std::wstring& path) {
    // A path made only of characters the code page holds comes back unchanged and is used as it
    // is.
    if (AnsiToWide(WideToAnsi(path)) == path) return path;
    const DWORD needed = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetShortPathNameW(path.c_str(), buffer.data(), needed);
    // Any failure of the short-name lookup gives back the original path.
    if (length == 0 || length >= needed) return path;
    const std::wstring shortPath(buffer.data(), length);
    // The short form is used only if it survives the code page itself.
    return AnsiToWide(WideToAnsi(shortPath)) == shortPath ? shortPath : path;
}

}  // namespace

std::wstring MakeEntranceArguments() {
    return std::wstring(kLauncherRebootArgument) + L"=" + kLauncherRebootValue;
}

bool IsLauncherReboot() { return IsLauncherRebootIn(GetArgumentText()); }

bool IsLauncherRebootIn(const std::wstring& argumentText) {
    std::wstring value;
    return FindLaunchArgumentIn(argumentText, kLauncherRebootArgument, &value) &&
           _wcsicmp(value.c_str(), kLauncherRebootValue) == 0;
}

void ParseLaunchArguments(LaunchArgumentMap* map) { ParseLaunchArgumentsIn(GetArgumentText(), map); }

void ParseLaunchArgumentsIn(const std::wstring& argumentText, LaunchArgumentMap* map) {
    std::wstring loginData;
    // LOGIN_DATA is used only together with the reboot flag. A reboot without LOGIN_DATA falls
    // back to parsing the argument text itself.
    if (IsLauncherRebootIn(argumentText) && FindLaunchArgumentBase64In(argumentText, kLoginDataArgument, &loginData)) {
        ParseArgumentPairs(loginData, map);
    } else {
        ParseArgumentPairs(argumentText, map);
    }
}

std::string MakeRestartLogin(const LaunchArgumentMap& arguments) {
    // The four keys always appear in this fixed order, each followed by its value.
    const std::string text = "token=" + arguments.Value("token") + " source=" + arguments.Value("source") +
                             " sid=" + arguments.Value("sid") + " fcext=" + arguments.Value("fcext");
    return Base64Encode(text);
}

bool PutRestartHandover(const LaunchArgumentMap& arguments, const std::wstring& launcherPath) {
    RestartHandover handover;
    // Base64 output is ASCII, so the conversion to wide text does not alter it.
    handover.login = AnsiToWide(MakeRestartLogin(arguments));
    handover.launcherPath = launcherPath;
    return SetRestartHandover(handover);
}

bool SetRestartHandover(const RestartHandover& handover) {
    // When the second variable fails, the first is cleared again, so a half hand-over is never
    // left behind.
    if (::SetEnvironmentVariableW(kRestartLoginVariable, handover.login.c_str()) &&
        ::SetEnvironmentVariableW(kRestartLauncherVariable, handover.launcherPath.c_str())) {
        return true;
    }
    ClearRestartHandover();
    return false;
}

void ClearRestartHandover() {
    ::SetEnvironmentVariableW(kRestartLoginVariable, nullptr);
    ::SetEnvironmentVariableW(kRestartLauncherVariable, nullptr);
}

bool TakeRestartHandover(RestartHandover* handover) {
    RestartHandover taken;
    // Both variables are read before anything is cleared, even when the first is missing.
    const bool login = ReadVariable(kRestartLoginVariable, &taken.login);
    const bool launcher = ReadVariable(kRestartLauncherVariable, &taken.launcherPath);
    // Gone before anything is started: every program this process starts inherits its
    // environment.
    ClearRestartHandover();
    // On false, *handover is left as it was.
    if (!login || !launcher || taken.login.empty() || taken.launcherPath.empty()) return false;
    if (handover != nullptr) *handover = std::move(taken);
    return true;
}

std::wstring EncodeLaunchArgumentValue(const std::wstring& value) {
    std::wstring encoded;
    for (const wchar_t c : value) {
        // For example, "a b+c%" becomes "a%20b%2Bc%25". Characters above 0x7F are not escaped.
        if (c == L'%' || c == L'+' || c == L' ' || c < 0x20 || c == 0x7F) {
            wchar_t escape[4];
            // The escape has exactly three characters plus the terminating zero, which fills the
            // four-character buffer.
            std::swprintf(escape, sizeof(escape) / sizeof(escape[0]), L"%%%02X", static_cast<unsigned>(c));
            encoded += escape;
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::wstring MakeRestartArguments(const std::wstring& entrancePath, const std::wstring& login) {
    // Only this path is made ANSI-safe; MakeEntranceCopyArguments uses the path as given.
    return MakeEntranceCopyArguments(AnsiSafePath(entrancePath)) + L" " + kLoginDataArgument + L"=" +
           EncodeLaunchArgumentValue(login);
}

std::wstring MakeEntranceCopyArguments(const std::wstring& entrancePath) {
    return MakeEntranceArguments() + L" " + kEntranceArgument + L"=" + EncodeLaunchArgumentValue(entrancePath);
}

std::wstring MakeRestartCommandLine(const RestartHandover& handover, const std::wstring& entrancePath) {
    // The launcher path is quoted but not percent-encoded.
    return L"\"" + handover.launcherPath + L"\" " + MakeRestartArguments(entrancePath, handover.login);
}
