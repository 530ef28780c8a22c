// entrance.exe: started by the launcher, in its own folder, with LAUNCHER_REBOOT=TRUE after a
// launcher self-update. It installs launcher.tmp and starts the launcher again with the login
// the launcher handed over in the environment. Command line:
//   entrance.exe [LAUNCHER_REBOOT=TRUE] [ENTRANCE=<path>]
//   entrance.exe REMOVE_COPY=<number> COPY_PROCESS=<process id>
// The second form is started by a copy at the end of its run: it removes that copy
// (RemoveEntranceCopy) from the working folder of its own folder and ends.
// LAUNCHER_REBOOT is accepted and not needed. ENTRANCE (percent-encoded as the launcher reads
// it) names the entrance to hand to the launcher when it differs from this program: the
// entrance passes it to the copy of itself that does the work. Without the hand-over, the
// launcher folder is the folder of that entrance.
#include <windows.h>

#include <commctrl.h>

#include "app/launch_arguments.h"
#include "app/local_layout.h"
#include "app/log_arguments.h"
#include "app/system_dlls.h"
#include "handover/restart_handover.h"
#include "entrance/entrance_run.h"
#include "entrance/file_moves.h"
#include "entrance/test_hooks.h"
#include "framework/gdiplus_session.h"
#include "framework/log.h"
#include "resources/file_store.h"
#include "ui/message_box.h"

namespace {

// The longest the end of the entrance waits for its log to write what waits.
constexpr DWORD kEndLogFlushMs = 1000;

std::string VersionText(const std::wstring& path) {
    int parts[4] = {0, 0, 0, 0};
    GetFileVersion(path, &parts[0], &parts[1], &parts[2], &parts[3]);
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
           std::to_string(parts[3]);
}

// A usable program path names a file in a folder.
bool IsUsableLauncherPath(const std::wstring& path) {
    return !DirectoryOfPath(path).empty() && path.back() != L'\\';
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // DLLs from the system folder only: this program also runs from a working folder.
    RestrictDllSearchToSystem();
    // First of all: nothing this process starts may inherit the login.
    EntranceSettings settings;
    settings.hasHandover = TakeRestartHandover(&settings.handover) &&
                           IsUsableLauncherPath(settings.handover.launcherPath);
    if (!settings.hasHandover) settings.handover = RestartHandover();

    settings.runningImage = GetModulePath();
    // ENTRANCE= names the entrance when this process is its copy in the working folder.
    if (!FindLaunchArgument(kEntranceArgument, &settings.entrancePath) || !IsUsableLauncherPath(settings.entrancePath)) {
        settings.entrancePath = settings.runningImage;
    }
    // The launcher's files lie beside the launcher; an entrance started by hand works on its
    // own folder.
    settings.launcherDirectory = DirectoryOfPath(settings.hasHandover ? settings.handover.launcherPath
                                                                      : settings.entrancePath);
    settings.heldFileBoundMs = EntranceHeldFileBound(kHeldFileBoundMs);
    settings.folderLockBoundMs = EntranceWaitBound(kFolderLockBoundMs);
    settings.instanceMutexBoundMs = EntranceWaitBound(kInstanceMutexBoundMs);
    StartProgramLog(settings.launcherDirectory, kEntranceLogFileName);
    std::wstring copyNumber;
    std::wstring copyProcess;
    if (!settings.hasHandover && FindLaunchArgument(kRemoveCopyArgument, &copyNumber) &&
        FindLaunchArgument(kCopyProcessArgument, &copyProcess)) {
        const DWORD number = CopyNumber(L"entrance-" + copyNumber + L".exe");
        const DWORD id = static_cast<DWORD>(wcstoul(copyProcess.c_str(), nullptr, 10));
        fw::Log("entrance start: removes the copy entrance-", number, ".exe of process ", id);
        const bool removed = number != 0 && RemoveEntranceCopy(settings.launcherDirectory, number, id);
        fw::FlushProcessLog(kEndLogFlushMs);
        return removed ? 0 : 1;
    }
    fw::Log("entrance start: version ", VersionText(settings.runningImage), ", process ", ::GetCurrentProcessId(), ", command line: ", ArgumentsForLog(::GetCommandLineW()), ", hand-over from the launcher ", settings.hasHandover, ", launcher folder ", settings.launcherDirectory);

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    fw::GdiplusSession gdiplus;
    settings.showBox = [](const std::wstring& text) {
        fw::Log("entrance box: ", text);
        RunMessageBox(text, nullptr, std::wstring(), std::wstring(), 0, nullptr, MB_OK);
    };
    const int code = RunEntrance(settings);
    // The copy that goes on reports its own end.
    if (code != kEntranceContinued) EntranceTrace(L"exit " + std::to_wstring(code));
    fw::Log("entrance end: exit code ", code);
    fw::FlushProcessLog(kEndLogFlushMs);
    return code;
}
