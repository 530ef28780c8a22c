#pragma once

// What the test build of the launcher (launcher-test-hooks.exe, which only the tests use) reads
// from its environment, so that a test walks every attempt of a failing request without waiting
// five seconds between them:
//   LAUNCHER_TEST_ATTEMPT_PAUSE_MS   the pause between attempts of the notice request and of
//                                    every download, in milliseconds (unset: the system's pause)
// The shipped launcher.exe is built without TROVAN_LAUNCHER_TEST_HOOKS: there the function below
// gives the system's environment and nothing reads that variable.

#include "net/request_timing.h"

#ifdef TROVAN_LAUNCHER_TEST_HOOKS
RequestEnvironment LauncherRequestEnvironment();
#else
inline RequestEnvironment LauncherRequestEnvironment() { return RequestEnvironment(); }
#endif
