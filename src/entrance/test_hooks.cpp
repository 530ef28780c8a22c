/*
 * Provides test hooks that are controlled entirely by environment variables. EntranceTrace appends
 * UTF-8 lines to the file named by ENTRANCE_TEST_TRACE. EntrancePoint counts the passes of each
 * named point in this process, traces each pass, and on a matching pass can end the process at
 * once or wait for a resume file. The two bound functions let a test replace wait limits. With
 * none of the variables set, the points only count and the bounds return their fallback.
 */
#include "entrance/test_hooks.h"

#include <map>
#include <vector>

#include "app/text_helpers.h"
#include "framework/file.h"

namespace {

// What a kill looks like from outside: the process ends at once, without any clean-up.
constexpr UINT kKilledExitCode = 99;
// Delay between checks for the resume file during a pause.
constexpr DWORD kResumePollMs = 50;
// A test that never resumes does not leave the process behind for ever.
constexpr ULONGLONG kLongestPauseMs = 10 * 60 * 1000;

std::wstring Variable(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    // A return of 0 (unset or empty) or of 1024 or more (a value too long for the buffer) is
    // treated as unset.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// "NAME" or "NAME#N" matches the N-th (default first) pass of NAME.
bool Matches(const std::wstring& wanted, const char* name, int count) {
    if (wanted.empty()) return false;
    const size_t hash = wanted.find(L'#');
    const std::wstring wantedName = wanted.substr(0, hash);
    // "copy#2" matches the second pass of copy. A count that does not parse gives 0, which never
    // matches because passes start at 1.
    const int wantedCount = hash == std::wstring::npos ? 1 : _wtoi(wanted.c_str() + hash + 1);
    return wantedName == AnsiToWide(name) && wantedCount == count;
}

}  // namespace

void EntranceTrace(const std::wstring& line) {
    const std::wstring path = Variable(L"ENTRANCE_TEST_TRACE");
    if (path.empty()) return;
    // The file is opened for each line and created if missing; FILE_APPEND_DATA places every write
    // at the end.
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string bytes = ToUtf8(line) + "\n";
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

void EntrancePoint(const char* name) {
    // Counts are kept per process and never reset, so "#N" counts from this process's start.
    static std::map<std::string, int> passes;
    const int count = ++passes[name];
    EntranceTrace(L"point " + AnsiToWide(name) + L" " + std::to_wstring(count));
    if (Matches(Variable(L"ENTRANCE_TEST_KILL_AT"), name, count)) {
        EntranceTrace(L"killed " + AnsiToWide(name));
        ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode);
    }
    if (Matches(Variable(L"ENTRANCE_TEST_PAUSE_AT"), name, count)) {
        EntranceTrace(L"paused " + AnsiToWide(name));
        const std::wstring resume = Variable(L"ENTRANCE_TEST_RESUME");
        const ULONGLONG start = ::GetTickCount64();
        // With no ENTRANCE_TEST_RESUME set, the pause returns at once. Otherwise it polls every 50
        // ms until the file appears or ten minutes pass.
        while (!resume.empty() && !fw::PathPresent(resume) &&
               ::GetTickCount64() - start < kLongestPauseMs) {
            ::Sleep(kResumePollMs);
        }
    }
}

DWORD EntranceHeldFileBound(DWORD fallback) {
    const std::wstring value = Variable(L"ENTRANCE_TEST_HELD_FILE_BOUND_MS");
    // A value that is not a number reads as 0, which gives a bound of zero rather than the
    // fallback.
    return value.empty() ? fallback : static_cast<DWORD>(_wtoi(value.c_str()));
}

DWORD EntranceWaitBound(DWORD fallback) {
    const std::wstring value = Variable(L"ENTRANCE_TEST_WAIT_BOUND_MS");
    return value.empty() ? fallback : static_cast<DWORD>(_wtoi(value.c_str()));
}
