#pragma once

// What the launcher's windows reach outside the process's own state: the free space of a disk,
// the posting of the progress message, the notice request's sending, the launch arguments, the
// taskbar, the process's elevation, the programs it starts outside itself (the App Paths client,
// the home page) and the end of the process. The host window is given one when it is made and hands
// it to the background window, which hands it to the foreground. The defaults are the system's;
// in-process tests hand in their own, so that the test program lives on and sees what the
// launcher would have done.

#include <functional>
#include <string>

#include "app/elevation.h"
#include "app/process_start.h"

#include "app/launch_argument_map.h"
#include "app/launch_arguments.h"
#include "flow/process_end.h"
#include "flow/update_steps.h"
#include "handover/restart_handover.h"
#include "flow/progress_queue.h"
#include "launcher/taskbar_progress.h"
#include "net/notice_request.h"
#include "net/request_timing.h"

// Sends the notice request; 1 when it is on its way, 0 when it could not be started.
using NoticeSender = std::function<int(QXNoticeRequest& request, const NoticeRequestParams& params)>;
int SendNotice(QXNoticeRequest& request, const NoticeRequestParams& params);

// ShellExecuteW with the address itself as what to open, so that the handler the system has for
// its scheme opens it; never a program looked up by name.
void OpenWebAddress(const std::wstring& address);

// The home page this build opens from the foreground's button: TROVAN_HOME_PAGE (empty: none).
const wchar_t* BuiltInHomePage();

struct LauncherWindowEnvironment {
    // Where the foreground measures the free space before a download.
    FreeSpaceQuery freeSpace = QueryVolumeFreeBytes;
    // How the foreground's progress queue posts its message (empty: PostMessageW).
    PostFunction post;
    NoticeSender sendNotice = SendNotice;
    // The login parameters the foreground reads when it is created.
    std::function<void(LaunchArgumentMap*)> readLaunchArguments = ParseLaunchArguments;
    // The shell's taskbar interface for the background window's button (empty: the shell's).
    TaskbarProgress::Factory taskbar;
    ProcessEnd end = EndLauncherProcess;
    // Whether the launcher runs elevated (flow/outside_starts.h decides what it then starts).
    std::function<Elevation()> elevation = QueryProcessElevation;
    // Starts the App Paths client, on the confirmed close.
    std::function<void()> startSiblingClient = StartSiblingClient;
    // Opens a web address with the system's handler for such addresses (the player's browser).
    std::function<void(const std::wstring& address)> openAddress = OpenWebAddress;
    // What the foreground's notice request runs with: the clocks, the pause between attempts and
    // the time-outs. The application hands the downloads the same (launcher/trovan_app.h).
    RequestEnvironment requests;
};
