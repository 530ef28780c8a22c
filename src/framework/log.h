#pragma once

// The programs' log, for support to read when an update went wrong on a player's machine: one
// line of UTF-8 text per event, each with the local time, the id of the thread it happened on
// and what happened, appended to a file of the program's own in a folder of its own. Writing a
// line never touches the disk on the caller's thread: the line goes into a bounded queue in
// memory, and a writer thread of the log's own appends what waits. A line that finds the queue
// full is dropped and counted, and the next line written says how many went; lines the disk
// refused (a read-only folder, a full disk) are counted the same way and named by the next line
// that reaches the file. Nothing else in the program depends on the log: a log that cannot be
// written costs the program nothing but its lines. The file is kept small: once a write would
// take it past the rotation size it is renamed to NAME.1.log (the older ones move up to
// NAME.2.log ... and the oldest goes) and a new one begins.
//
// Each program's entry point starts the process's log once (StartProcessLog) with its folder
// and file name; every layer then writes with fw::Log(...), a single call at the place where
// the event happens, which does nothing while no log is started (tools and tests that start
// none). A test starts its own log in a folder of its own, or makes a LogWriter of its own.
//
// The login never belongs in a log line: command lines and argument texts are written through
// the one formatting function that masks it (app/log_arguments.h).
//
// The queue's lock is the last of every lock order (kLogLockLevel): a line may be written while
// any other lock is held, and nothing is taken while it is held. The writer thread touches the
// disk holding no lock at all.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/ordered_lock.h"
#include "framework/worker_thread.h"

namespace fw {

// The level of the log's queue lock: above every lock of the written lock order
// (net/downloader_task_dispatcher.h).
constexpr int kLogLockLevel = 100;

struct LogSettings {
    std::wstring folder;    // where the file lies, with or without a trailing backslash; made when missing
    std::wstring fileName;  // "launcher.log"
    // A write that would take the file past this many bytes first moves it to NAME.1.log.
    uint64_t rotateBytes = 1024 * 1024;
    // How many old files are kept (NAME.1.log the newest).
    int oldFiles = 3;
    // Lines waiting for the writer at most; more are dropped and counted.
    size_t queueLines = 1024;
    // A longer line is cut to this many bytes (with its time and thread).
    size_t lineBytes = 2048;
};

// The lines that wait for the writer, at most `capacity`. A line that finds it full is dropped
// and counted; the lines of a take are followed by the count of those dropped after them, so
// the file says where lines are missing (no line is let in again before the next take). Not
// thread-safe: its owner guards it.
class LogQueue {
public:
    explicit LogQueue(size_t capacity) : capacity_(capacity) {}

    // False when the line was dropped.
    bool Push(std::string line);
    // Moves every waiting line to the end of *out; gives the number of lines dropped since the
    // last take and forgets it.
    uint64_t TakeAll(std::vector<std::string>* out);
    bool Empty() const { return lines_.empty() && dropped_ == 0; }

private:
    const size_t capacity_;
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
};

// One log file with its writer thread (see the top of this file). Write is safe on any thread;
// destroying the writer writes what waits and ends its thread.
class LogWriter {
public:
    explicit LogWriter(LogSettings settings);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Adds one line: the local time and the calling thread's id, then `text` (UTF-8; line breaks
    // and other control characters become spaces). Never waits for the disk.
    void Write(const std::string& text);
    // Waits at most timeoutMs until every line handed over so far has been written or given up
    // on; true when none waits any more.
    bool Flush(DWORD timeoutMs);
    // The file's full path.
    const std::wstring& Path() const { return path_; }

private:
    void Run();
    // Appends the lines to the file, rotating it on the way; counts what the disk refused.
    void WriteLines(const std::vector<std::string>& taken, uint64_t dropped);
    std::string NoteLine(const std::string& text) const;
    bool Rotate();
    std::wstring OldFilePath(int number) const;

    const LogSettings settings_;
    const std::wstring folder_;  // with a trailing backslash
    const std::wstring path_;
    // Guards the queue and the two flags; the last lock of every order (see the top).
    mutable OrderedLock lock_{kLogLockLevel, "the log's queue lock"};
    std::condition_variable_any linesWaiting_;  // the writer waits for lines or the stop
    std::condition_variable_any linesWritten_;  // Flush waits for the writer
    LogQueue queue_;
    bool writing_ = false;  // the writer holds lines it has taken out of the queue
    bool stopping_ = false;
    // The writer thread's own: lines the disk refused since the last line it took, and why.
    uint64_t unwritten_ = 0;
    DWORD unwrittenError_ = 0;
    WorkerThread thread_;
};

// The process's log, started once by the program's entry point; a later start does nothing. It
// lives until the process ends.
void StartProcessLog(const LogSettings& settings);
bool ProcessLogStarted();
// One line to the process's log; nothing when none is started.
void WriteLogLine(const std::string& text);
// Waits at most timeoutMs for the process's log to write what waits (see LogWriter::Flush); true
// without a log. The ways a program ends call it, since what ends a process ends its writer.
bool FlushProcessLog(DWORD timeoutMs);

// Text of a log line: UTF-8 and wide text, numbers (bool as "yes"/"no").
std::string LogUtf8(const std::wstring& text);
inline void AppendLogPart(std::string* line, const std::string& part) { *line += part; }
inline void AppendLogPart(std::string* line, const char* part) { *line += part; }
inline void AppendLogPart(std::string* line, const std::wstring& part) { *line += LogUtf8(part); }
inline void AppendLogPart(std::string* line, const wchar_t* part) { *line += LogUtf8(part); }
inline void AppendLogPart(std::string* line, bool part) { *line += part ? "yes" : "no"; }
template <typename Number, typename = std::enable_if_t<std::is_integral<Number>::value || std::is_enum<Number>::value>>
void AppendLogPart(std::string* line, Number part) {
    if constexpr (std::is_enum<Number>::value) {
        *line += std::to_string(static_cast<long long>(part));
    } else {
        *line += std::to_string(part);
    }
}

// One line made of its parts, for example fw::Log("batch ended: code ", code). The parts are
// only put together when a log is started.
template <typename... Parts>
void Log(const Parts&... parts) {
    if (!ProcessLogStarted()) return;
    std::string line;
    (AppendLogPart(&line, parts), ...);
    WriteLogLine(line);
}

}  // namespace fw
