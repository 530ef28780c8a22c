#pragma once

// The game stub (tools/game-stub, built as zorn_game_stub.exe beside the tests): copied to where
// the launcher expects the game and started by the test or by the code under test, it records
// how it was started and stays alive until told to stop.

#include <windows.h>

#include <string>

#include "support/processes.h"

namespace testsupport {

// build/bin\zorn_game_stub.exe, the stub to copy.
std::wstring StubPath();

// The command line and working directory a stub recorded ("stub_record.txt" beside it).
struct StubRecord {
    std::wstring commandLine;
    std::wstring directory;
};
// Waits for the record of the stub at stubPath; record may be null when only its appearance
// matters.
bool WaitForStubRecord(const std::wstring& stubPath, StubRecord* record, DWORD timeoutMs = kGenerousTimeoutMs);

// Asks every stub running from this path to stop (its stop file) and waits; terminates those
// that do not. Used for stubs started by the code under test, whose handles the test lacks.
void StopStubsAt(const std::wstring& stubPath);

}  // namespace testsupport
