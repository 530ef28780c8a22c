// entrance.exe: started by the launcher, in its own folder, with LAUNCHER_REBOOT=TRUE after a
// launcher self-update (its arguments are not read). It installs launcher.tmp and starts the
// launcher again with the login the launcher handed over in the environment.
#include <windows.h>

#include <commctrl.h>

#include "app/launch_arguments.h"
#include "app/restart_handover.h"
#include "entrance/entrance_run.h"
#include "entrance/file_moves.h"
#include "entrance/test_hooks.h"
#include "framework/gdiplus_session.h"
#include "ui/message_box.h"

namespace {

// A handed-over launcher path must name a file in a folder; anything else is no hand-over.
bool IsUsableLauncherPath(const std::wstring& path) {
    return !DirectoryOfPath(path).empty() && path.back() != L'\\';
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // First of all: nothing this process starts may inherit the login.
    EntranceSettings settings;
    settings.hasHandover = TakeRestartHandover(&settings.handover) &&
                           IsUsableLauncherPath(settings.handover.launcherPath);
    if (!settings.hasHandover) settings.handover = RestartHandover();

    settings.entrancePath = GetModulePath();
    // The launcher's files lie beside the launcher; an entrance started by hand works on its
    // own folder.
    settings.launcherDirectory =
        settings.hasHandover ? DirectoryOfPath(settings.handover.launcherPath) : GetModuleDirectory();
    settings.heldFileBoundMs = EntranceHeldFileBound(kHeldFileBoundMs);

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    fw::GdiplusSession gdiplus;
    settings.showBox = [](const std::wstring& text) {
        RunMessageBox(text, nullptr, std::wstring(), std::wstring(), 0, nullptr, MB_OK);
    };
    return RunEntrance(settings);
}
