/*
 * Starts processes under test, waits for them and ends them. ChildProcess keeps the handle and id
 * of one process from Start until its destructor, which terminates the process if it is still
 * running, closes the handle and deletes the output file. Both Start overloads go through Launch,
 * which retries starts refused with ERROR_INTERNAL_ERROR. The free functions find processes not
 * started here by checking the image path the system recorded for every process id.
 */
#include "support/processes.h"

#include <psapi.h>

#include <atomic>
#include <cwchar>
#include <vector>

#include "support/files.h"

namespace testsupport {

namespace {

// Pause between two checks of WaitUntil's condition.
const DWORD kPollMs = 50;
// Room for the process ids of a busy machine.
const size_t kMostProcesses = 1024;
// The exit code of a child ended by its owner.
const UINT kTerminatedExitCode = 1;
// Starts refused with an internal error are tried this often, this far apart.
const int kStartAttempts = 3;
const DWORD kStartRetryPauseMs = 200;

// The image path the system recorded when it created the process. Unlike the module list read
// from inside the process, it is there from the moment CreateProcess returns.
bool ImagePathIs(HANDLE process, const std::wstring& path) {
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // An image path longer than MAX_PATH fails the query and counts as no match.
    return ::QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, path.c_str()) == 0;
}

// Processes whose image is at this path (compared ignoring case), opened for ending them.
std::vector<HANDLE> OpenProcessesAt(const std::wstring& path) {
    std::vector<HANDLE> found;
    std::vector<DWORD> ids(kMostProcesses);
    DWORD bytes = 0;
    // At most kMostProcesses ids come back; `bytes` says how many were written.
    if (!::K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return found;
    for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
        // Processes that cannot be opened with these rights are skipped. The caller owns the
        // returned handles and must close them.
        HANDLE process =
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ids[i]);
        if (process == nullptr) continue;
        if (ImagePathIs(process, path)) {
            found.push_back(process);
        } else {
            ::CloseHandle(process);
        }
    }
    return found;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    // GetTickCount64 does not wrap, so the deadline comparison holds however long the machine has
    // run.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (true) {
        // The condition is checked before the deadline, so a zero time-out still tests it once.
        if (condition()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(kPollMs);
    }
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, n);
    // Keeps everything up to and including the last backslash: C:\bin\t.exe gives C:\bin\.
    return program.substr(0, program.rfind(L'\\') + 1);
}

std::wstring Env(const wchar_t* name) {
    // Called with no buffer, this returns the size needed including the terminating null, or zero
    // when the variable is unset.
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return std::wstring();
    std::wstring value(needed, L'\0');
    const DWORD n = ::GetEnvironmentVariableW(name, &value[0], needed);
    // On success the second call returns the length without the null, so n < needed; if the value
    // grew in between, the call returns a larger size and the result is emptied.
    value.resize(n < needed ? n : 0);
    return value;
}

std::wstring Quote(const std::wstring& text) {
    std::wstring inner = text;
    while (!inner.empty() && inner.back() == L'\\') inner.pop_back();
    return L"\"" + inner + L"\"";
}

ChildProcess::~ChildProcess() {
    // The child is ended before its handle is closed, and the output file it wrote is deleted only
    // after that.
    Terminate();
    if (process_ != nullptr) ::CloseHandle(process_);
    if (!outputPath_.empty()) ::DeleteFileW(outputPath_.c_str());
}

bool ChildProcess::Launch(const wchar_t* executable, std::wstring commandLine, const wchar_t* directory,
                          HANDLE output, DWORD flags) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // Standard output and error are redirected only when an output file is given; standard input
    // stays this process's own.
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info = {};
    // Handles are inherited only where the child gets the output file. Wine under a heavy load
    // now and then refuses a start with an internal error that the next attempt does not meet:
    // a test is about the program, not about that, so such a start is tried again a few times.
    bool started = false;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
        if (attempt > 0) ::Sleep(kStartRetryPauseMs);
        // `commandLine` is taken by value because CreateProcessW may write into the buffer it
        // gets.
        started = ::CreateProcessW(executable, &commandLine[0], nullptr, nullptr, output != nullptr, flags, nullptr,
                                   directory, &startup, &info) != FALSE;
        // Keeps the error of the latest attempt, or 0 on success; only ERROR_INTERNAL_ERROR leads
        // to another try.
        startError_ = started ? 0 : ::GetLastError();
        if (!started && startError_ != ERROR_INTERNAL_ERROR) break;
    }
    if (!started) return false;
    ::CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

bool ChildProcess::Start(const std::wstring& executable, const std::wstring& commandLine,
                         const std::wstring& directory) {
    return Launch(executable.c_str(), commandLine, directory.empty() ? nullptr : directory.c_str(), nullptr, 0);
}

bool ChildProcess::Start(const std::wstring& commandLine, bool newConsole) {
    // The process id and this counter together make each output file name distinct, both within
    // this program and across test programs running at the same time.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    outputPath_ = std::wstring(temp) + L"trovan_child_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                  std::to_wstring(++counter) + L".txt";
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    // The inheritable handle is the one the child writes to; FILE_SHARE_READ lets Output read the
    // file while it is still open.
    HANDLE output = ::CreateFileW(outputPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        startError_ = ::GetLastError();
        return false;
    }
    const bool started = Launch(nullptr, commandLine, nullptr, output, newConsole ? CREATE_NEW_CONSOLE : 0);
    ::CloseHandle(output);
    return started;
}

bool ChildProcess::IsRunning() const {
    // A zero-length wait that times out means the process is still alive.
    return process_ != nullptr && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
    if (process_ == nullptr || ::WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
    // A time-out or a failed wait gives false and leaves *exitCode untouched.
    if (exitCode != nullptr) ::GetExitCodeProcess(process_, exitCode);
    return true;
}

int ChildProcess::Wait(DWORD timeoutMs) {
    DWORD code = 0;
    return WaitForExit(timeoutMs, &code) ? static_cast<int>(code) : -1;
}

void ChildProcess::Terminate() {
    // A child that has already ended, or was never started, is left as it is, so its real exit
    // code stays readable.
    if (!IsRunning()) return;
    ::TerminateProcess(process_, kTerminatedExitCode);
    ::WaitForSingleObject(process_, kGenerousTimeoutMs);
}

// Reads whatever has been written so far; empty when the child was started without collected
// output.
std::string ChildProcess::Output() const { return outputPath_.empty() ? std::string() : ReadAll(outputPath_); }

int RunProcess(const std::wstring& commandLine, std::string* output, DWORD timeoutMs) {
    ChildProcess child;
    if (!child.Start(commandLine, false)) {
        if (output != nullptr) *output = "could not start the program: error " + std::to_string(child.StartError());
        return -1;
    }
    // On a time-out the child is still running here; the output is read before the destructor
    // terminates it and deletes the file.
    const int code = child.Wait(timeoutMs);
    if (output != nullptr) *output = child.Output();
    return code;
}

bool IsImageRunningNow(const std::wstring& path) {
    bool running = false;
    for (HANDLE process : OpenProcessesAt(path)) {
        // Matching processes that have already ended are not counted; each handle is closed either
        // way.
        if (::WaitForSingleObject(process, 0) == WAIT_TIMEOUT) running = true;
        ::CloseHandle(process);
    }
    return running;
}

void EndProcessesAt(const std::wstring& path, const std::function<void()>& beforeWaiting, DWORD timeoutMs) {
    std::vector<HANDLE> running = OpenProcessesAt(path);
    if (running.empty()) return;
    // Runs after the processes are opened, so their handles exist before they are asked to end.
    if (beforeWaiting) beforeWaiting();
    for (HANDLE process : running) {
        // Each process gets its own full time-out, so several slow processes can take several
        // time-outs in total.
        if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process, kTerminatedExitCode);
            ::WaitForSingleObject(process, kGenerousTimeoutMs);
        }
        ::CloseHandle(process);
    }
}

HWND FindWindowOfProcess(DWORD processId) {
    // The same search as FindMessageBoxOf without the content check: the first visible top-level
    // window of the process, in enumeration order.
    struct Search {
        DWORD processId;
        HWND found;
    } search = {processId, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            Search* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->processId && ::IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace testsupport
