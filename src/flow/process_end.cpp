/*
 * Writes the end reason to the log, waits up to kEndLogFlushMs for the log to be written, then
 * terminates its own process with exit code 0.
 */
#include "flow/process_end.h"

#include <windows.h>

#include "framework/log.h"

namespace {

constexpr UINT kExitCode = 0;

}  // namespace

const char* LauncherEndReasonName(LauncherEndReason reason) {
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
    // Reached only for a value that is none of the enumerators, for example an integer cast to the
    // enum.
    return "unknown";
}

void EndLauncherProcess(LauncherEndReason reason) {
    // The log is flushed before TerminateProcess because the termination also stops the log's
    // writer thread, and lines it has not yet written would be lost.
    fw::Log("launcher end: ", LauncherEndReasonName(reason), ", exit code ", kExitCode);
    // Nothing else runs after this: the writer thread ends with the process.
    fw::FlushProcessLog(kEndLogFlushMs);
    ::TerminateProcess(::GetCurrentProcess(), kExitCode);
}
