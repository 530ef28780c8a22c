#pragma once

// Real processes for the tests that start programs (launcher.exe, qxpack.exe, qxupdate.exe, the
// game stub): child processes that are ended when their owner goes, a run to the end with the
// output collected, and polling with generous time-outs (Wine starts a process in about a
// second, slower on a busy machine). Tests wait for conditions, never for fixed times.

#include <windows.h>

#include <functional>
#include <string>

namespace testsupport {

const DWORD kGenerousTimeoutMs = 60000;
// How long RunProcess and ChildProcess::Wait give a tool by default.
const DWORD kToolRunTimeoutMs = 300000;

// Polls the condition every 50 ms until it holds or the time-out passes.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kGenerousTimeoutMs);

// The folder of the running test program, with a trailing backslash: build/bin, where
// launcher.exe, the tools and the stubs lie.
std::wstring ProgramFolder();

// An environment variable of this process; empty when unset.
std::wstring Env(const wchar_t* name);

// The text in quotation marks, as one argument of a command line. Trailing backslashes are
// dropped: before the closing quotation mark they would escape it.
std::wstring Quote(const std::wstring& text);

// A process this test started; terminated (if still running) when the object goes.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts exactly this executable with the given command line in the given directory (empty:
    // this program's), inheriting nothing: as a launcher or a game would be started.
    bool Start(const std::wstring& executable, const std::wstring& commandLine, const std::wstring& directory);
    // Starts the command line (its first word names the program) with its standard output and
    // error going to a file that Output() reads, also while it runs. With `newConsole` the child
    // gets a console of its own, as if started from a terminal (for Ctrl+C tests).
    bool Start(const std::wstring& commandLine, bool newConsole);

    // GetLastError of the failed start, for assertion messages.
    DWORD StartError() const { return startError_; }
    bool IsRunning() const;
    // True and the exit code when the process ended within the time-out.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    // The exit code, or -1 when it did not end within the time-out.
    int Wait(DWORD timeoutMs = kToolRunTimeoutMs);
    void Terminate();
    // What the process wrote so far, when started with its output collected.
    std::string Output() const;
    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_; }

private:
    bool Launch(const wchar_t* executable, std::wstring commandLine, const wchar_t* directory, HANDLE output,
                DWORD flags);

    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    DWORD startError_ = 0;
    std::wstring outputPath_;
};

// Runs a command line to its end; its standard output and error go to *output (may be null).
// Gives the exit code, or -1 when it could not start or did not end within the time-out.
int RunProcess(const std::wstring& commandLine, std::string* output, DWORD timeoutMs = kToolRunTimeoutMs);

// True when a process with this image path (ignoring case) exists, including one created a
// moment ago that has not finished starting: the system's record of its image is asked, not the
// module list inside the process, which a just-created process does not have yet.
bool IsImageRunningNow(const std::wstring& path);

// Waits for every process whose image is at this path (compared ignoring case) to end and
// terminates those still running after the time-out; `beforeWaiting` runs once first when there
// are any, to ask them to end by themselves. For processes started by the code under test, whose
// handles the test lacks.
void EndProcessesAt(const std::wstring& path, const std::function<void()>& beforeWaiting,
                    DWORD timeoutMs = kGenerousTimeoutMs);

// A visible top-level window of the process, or null.
HWND FindWindowOfProcess(DWORD processId);

}  // namespace testsupport
