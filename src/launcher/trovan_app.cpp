#include "launcher/trovan_app.h"

#include <commctrl.h>

#include "app/folder_access.h"
#include "app/instance_mutex.h"
#include "app/launch_arguments.h"
#include "app/local_layout.h"
#include "app/process_query.h"
#include "handover/restart_handover.h"
#include "framework/log.h"
#include "launcher/flash_dialog.h"
#include "resources/resource_manager.h"

CTrovanApp::CTrovanApp(RequestEnvironment requests) : m_requests(std::move(requests)) {
    m_dwRestartManagerSupportFlags = kRestartManagerSupportRestart;
}

// Once per start of the launcher that goes on to its window: whether other accounts of the machine
// may write the launcher's folder (README, "Where to install"). This is the line for support's
// log, logs\launcher.log; until that log exists it goes to the debugger's output.
void CTrovanApp::ReportLauncherFolderAccess() {
    const std::wstring folder = GetModuleDirectory();
    const std::wstring line = DescribeFolderAccess(folder, CheckFolderAccess(folder));
    if (!line.empty()) fw::Log(line);
}

bool CTrovanApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = 0xFF;  // the eight classic control class groups
    ::InitCommonControlsEx(&controls);

    fw::Application::InitInstance();

    LaunchArgumentMap arguments;
    ParseLaunchArguments(&arguments);
    // Presence is what counts: an empty token is still a token.
    if (!arguments.Has("token") || !arguments.Has("source")) fw::Log("start: no token or no source given: no window");
    if (arguments.Has("token") && arguments.Has("source")) {
        const bool otherLauncher = !AcquireInstanceMutex(&m_hInstanceMutex);
        const std::wstring game = GetGameExecutablePath();
        const bool reboot = IsLauncherReboot();
        const bool gameRunning = !otherLauncher && !reboot && IsProcessRunning(game);
        fw::Log("start: another launcher running ", otherLauncher, ", after a self-update ", reboot, ", game running ", gameRunning, otherLauncher || gameRunning ? ": no window" : ": window shown");
        // After a self-update the game may still be ending; the host window waits for it.
        if (!otherLauncher && !gameRunning) {
            ReportLauncherFolderAccess();
            // No batch has run yet, so the downloader takes the environment.
            CResourceManager::GetInstance()->Downloader().UseEnvironment(m_requests);
            LauncherWindowEnvironment environment;
            environment.requests = m_requests;
            // The launcher normally ends its process from inside this run (the game or the
            // restart started, "退出", or the confirmed close).
            CFlashDialog host(nullptr, environment);
            host.DoModal();
            SetMainWindow(nullptr);
        }
    }
    arguments.Clear();
    return false;
}
