#include <windows.h>

#include "app/launch_arguments.h"
#include "app/local_layout.h"
#include "app/log_arguments.h"
#include "app/system_dlls.h"
#include "flow/notice_flow.h"
#include "flow/process_end.h"
#include "framework/application.h"
#include "framework/gdiplus_session.h"
#include "framework/log.h"
#include "launcher/test_hooks.h"
#include "launcher/trovan_app.h"

// Defined in this order so that the DLL search is restricted to the system folder before
// anything else runs, GDI+ is up before the application object exists and is shut down only
// after it is gone.
const bool g_systemDllsOnly = RestrictDllSearchToSystem();
fw::GdiplusSession g_gdiplus;
CTrovanApp theApp(LauncherRequestEnvironment());

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
    StartProgramLog(GetModuleDirectory(), kLauncherLogFileName);
    fw::Log("launcher start: version ", LauncherVersionText(GetModulePath()), ", process ", ::GetCurrentProcessId(), ", command line: ", ArgumentsForLog(::GetCommandLineW()));
    const int code = fw::RunApplication(instance, commandLine, showCommand);
    // Most runs end in EndLauncherProcess; this is the end of a start that showed no window.
    fw::Log("launcher end: without a window, exit code ", code);
    fw::FlushProcessLog(kEndLogFlushMs);
    return code;
}
