/*
 * Builds the test build's request environment, in which only the pause between attempts changes,
 * read from LAUNCHER_TEST_ATTEMPT_PAUSE_MS.
 */
#include "launcher/test_hooks.h"

#include <windows.h>

#include <cwchar>

RequestEnvironment LauncherRequestEnvironment() {
    RequestEnvironment environment;
    wchar_t value[32] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"LAUNCHER_TEST_ATTEMPT_PAUSE_MS", value, 32);
    // If the variable is unset or too long for the buffer, or wcstoul does not consume its whole
    // text, the default environment is returned unchanged.
    if (length == 0 || length >= 32) return environment;
    wchar_t* end = nullptr;
    const unsigned long pauseMs = std::wcstoul(value, &end, 10);
    if (end == value || *end != L'\0') return environment;
    environment.pause = [pauseMs](uint32_t) { SystemPause(static_cast<uint32_t>(pauseMs)); };
    return environment;
}
