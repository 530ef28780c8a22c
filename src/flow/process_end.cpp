#include "flow/process_end.h"

#include <windows.h>

namespace {

constexpr UINT kExitCode = 0;

}  // namespace

void EndLauncherProcess(LauncherEndReason /*reason*/) { ::TerminateProcess(::GetCurrentProcess(), kExitCode); }
