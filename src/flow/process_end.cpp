#include "flow/process_end.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/file.h"

namespace {

constexpr UINT kExitCode = 0;
constexpr wchar_t kReasonFileVariable[] = L"TROVAN_END_REASON_FILE";

std::function<void(LauncherEndReason)>& TestEnding() {
    static std::function<void(LauncherEndReason)> end;
    return end;
}

void WriteReasonForTests(LauncherEndReason reason) {
    const DWORD length = ::GetEnvironmentVariableW(kReasonFileVariable, nullptr, 0);
    if (length == 0) return;
    std::vector<wchar_t> path(length, L'\0');
    if (::GetEnvironmentVariableW(kReasonFileVariable, path.data(), length) + 1 != length) return;
    const char* name = EndReasonName(reason);
    fw::File file;
    if (file.Open(path.data(), GENERIC_WRITE, 0, CREATE_ALWAYS)) file.Write(name, std::strlen(name));
}

}  // namespace

const char* EndReasonName(LauncherEndReason reason) {
    switch (reason) {
    case LauncherEndReason::NoLoginToken: return "NoLoginToken";
    case LauncherEndReason::NoticeQuit: return "NoticeQuit";
    case LauncherEndReason::UpdateErrorQuit: return "UpdateErrorQuit";
    case LauncherEndReason::DiskSpaceUnknown: return "DiskSpaceUnknown";
    case LauncherEndReason::DiskSpaceDeclined: return "DiskSpaceDeclined";
    case LauncherEndReason::GameStarted: return "GameStarted";
    case LauncherEndReason::GameStartFailed: return "GameStartFailed";
    case LauncherEndReason::LauncherRestarted: return "LauncherRestarted";
    case LauncherEndReason::RestartFailed: return "RestartFailed";
    case LauncherEndReason::PlayerClosed: return "PlayerClosed";
    }
    return "Unknown";
}

void EndLauncherProcess(LauncherEndReason reason) {
    if (TestEnding()) {
        TestEnding()(reason);
        return;
    }
    WriteReasonForTests(reason);
    ::TerminateProcess(::GetCurrentProcess(), kExitCode);
}

void SetProcessEndForTesting(std::function<void(LauncherEndReason)> end) { TestEnding() = std::move(end); }
