#pragma once

// The one way the launcher ends itself: TerminateProcess on its own process with exit code 0,
// at once, without destroying windows or running destructors (the downloads stop with it, and
// the system releases the instance mutex). Every place that ends the launcher names its reason.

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

// A short name of the reason ("GameStarted").
const char* EndReasonName(LauncherEndReason reason);

// Ends the process with exit code 0. When the environment variable TROVAN_END_REASON_FILE names
// a file, the reason's name is written to it first, so that tests can tell which path ended the
// launcher; without it nothing is written anywhere. Returns only while a test has replaced the
// ending (below): callers return at once after it.
void EndLauncherProcess(LauncherEndReason reason);

// In-process tests replace the ending (an empty function restores it), so that the test
// program lives on and sees the reason.
void SetProcessEndForTesting(std::function<void(LauncherEndReason)> end);
