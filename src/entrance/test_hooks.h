#pragma once

// Named points of the installation at which the test build of the entrance can be ended as if
// killed, held until told to go on, or traced; the tests drive it through its environment:
//   ENTRANCE_TEST_TRACE     file that receives one line per point passed ("point NAME N"),
//                           per held-file retry ("retry PATH"), pause ("paused NAME") and kill
//                           ("killed NAME"), when the work goes on in a copy ("continued PID"),
//                           by the process that does the work ("working PID") and at the end
//                           ("exit CODE")
//   ENTRANCE_TEST_KILL_AT   NAME or NAME#N: the process ends (exit code 99) at the N-th pass
//   ENTRANCE_TEST_PAUSE_AT  NAME or NAME#N: there the process waits until the file named by
//   ENTRANCE_TEST_RESUME    exists
//   ENTRANCE_TEST_HELD_FILE_BOUND_MS  how long a held file is retried, instead of a minute
//   ENTRANCE_TEST_WAIT_BOUND_MS  how long the folder lock and the launcher's instance mutex
//                           are waited for, instead of minutes
// The copy removal started at the end of a copy's run traces "removed copy PID" once the
// copy's image is gone (or "copy stays PID" when it could not be removed).
// The shipped entrance.exe is built without TROVAN_ENTRANCE_TEST_HOOKS: there every hook is an
// empty inline function and nothing reads those variables.

#include <windows.h>

#include <string>

#ifdef TROVAN_ENTRANCE_TEST_HOOKS
void EntrancePoint(const char* name);
void EntranceTrace(const std::wstring& line);
// The bound from the environment, or fallback.
DWORD EntranceHeldFileBound(DWORD fallback);
DWORD EntranceWaitBound(DWORD fallback);
#else
inline void EntrancePoint(const char*) {}
inline void EntranceTrace(const std::wstring&) {}
inline DWORD EntranceHeldFileBound(DWORD fallback) { return fallback; }
inline DWORD EntranceWaitBound(DWORD fallback) { return fallback; }
#endif
