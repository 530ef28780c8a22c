#pragma once

// The one way the launcher ends itself: TerminateProcess on its own process with exit code 0,
// at once, without destroying windows or running destructors (the downloads stop with it, and
// the system releases the instance mutex). Every place that ends the launcher names its reason.
// The launcher's windows are given the ending (ProcessEnd) when they are made; the launcher's
// own is EndLauncherProcess.

#include <functional>

enum class LauncherEndReason {
    NoLoginToken,       // the window found no token on the command line
    NoticeQuit,         // "退出" after a failed notice request
    UpdateErrorQuit,    // "退出" after an update error
    DiskSpaceUnknown,   // the free space could not be read
    DiskSpaceDeclined,  // not enough free space, and the player did not measure again
    GameStarted,
    GameStartFailed,
    LauncherRestarted,
    RestartFailed,
    PlayerClosed,       // the close was confirmed
};

// The reason's name, as the log writes it.
const char* LauncherEndReasonName(LauncherEndReason reason);

// The longest the end of the launcher waits for its log to write what waits: a log that cannot
// be written gives up at once, a slow disk holds the end of the process at most this long.
constexpr unsigned long kEndLogFlushMs = 1000;

// Ends the process with exit code 0, whatever the reason: what a player sees of the end (the
// game or the entrance started, the window gone) is all it leaves, besides the log's last line.
void EndLauncherProcess(LauncherEndReason reason);

// How a window ends the launcher. Callers return at once after calling it: an ending handed in
// by a test returns, and the window must then do nothing more.
using ProcessEnd = std::function<void(LauncherEndReason)>;
