#include <windows.h>

#include "app/system_dlls.h"
#include "launcher/trovan_app.h"
#include "framework/application.h"
#include "framework/gdiplus_session.h"

// Defined in this order so that the DLL search is restricted to the system folder before
// anything else runs, GDI+ is up before the application object exists and is shut down only
// after it is gone.
const bool g_systemDllsOnly = RestrictDllSearchToSystem();
fw::GdiplusSession g_gdiplus;
CTrovanApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
    return fw::RunApplication(instance, commandLine, showCommand);
}
