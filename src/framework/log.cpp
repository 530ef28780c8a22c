/*
 * Turns event text into timestamped lines and appends them to a rotating file from a thread of the
 * writer's own. Write builds and cleans a line on the caller's thread, pushes it into the LogQueue
 * under lock_ and wakes Run. Run takes the whole queue at once, sets writing_, and hands the batch
 * to WriteLines outside the lock, so Flush can wait until the queue is empty and no batch is in
 * hand. Lines the disk refused are counted in unwritten_ and named by a note at the head of a
 * later batch. The process's log is one LogWriter published through an atomic pointer that the
 * free functions read.
 */
#include "framework/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <utility>

#include "framework/file.h"

namespace fw {

namespace {

// Prepended only when the file holds no bytes yet, and counted in its size.
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
const char kLineEnd[] = "\r\n";

// Example: "C:\logs" becomes "C:\logs\", while "C:\logs/" and an empty folder stay as they are.
std::wstring WithBackslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder;
}

// "2024-05-01 13:02:03.456 [1234] "
std::string LinePrefix() {
    SYSTEMTIME time = {};
    ::GetLocalTime(&time);
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", time.wYear, time.wMonth,
                  time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                  static_cast<unsigned long>(::GetCurrentThreadId()));
    return prefix;
}

// Cut to at most `bytes`, never inside a UTF-8 sequence.
void CutUtf8(std::string* text, size_t bytes) {
    // Example: "ab" followed by one 3-byte sequence (5 bytes) cut to 4: bytes 4 and 3 are
    // continuation bytes, so end steps back to 2 and the result is "ab". Reading [end] is in range
    // because size > bytes here.
    if (text->size() <= bytes) return;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
    text->resize(end);
}

// Null until StartProcessLog publishes a writer, which is never deleted, so a loaded pointer stays
// valid.
std::atomic<LogWriter*> g_processLog{nullptr};

}  // namespace

// --- LogQueue -----------------------------------------------------------------------------------

bool LogQueue::Push(std::string line) {
    // Once full, every push is dropped until TakeAll empties the lines, and dropped_ keeps the
    // count.
    if (lines_.size() >= capacity_) {
        ++dropped_;
        return false;
    }
    lines_.push_back(std::move(line));
    return true;
}

// Because Empty is false while dropped_ is not zero, the writer also wakes for drops alone, and
// the count becomes its note.
uint64_t LogQueue::TakeAll(std::vector<std::string>* out) {
    for (std::string& line : lines_) out->push_back(std::move(line));
    lines_.clear();
    const uint64_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

// --- LogWriter ----------------------------------------------------------------------------------

LogWriter::LogWriter(LogSettings settings)
    : settings_(std::move(settings)),
      folder_(WithBackslash(settings_.folder)),
      path_(folder_ + settings_.fileName),
      queue_(settings_.queueLines) {
    // Started in the body, after every other member is built, since Run uses them.
    thread_.Start([this] { Run(); });
}

// stopping_ is set under the lock so Run's wait predicate sees it. Run returns only once the queue
// is empty, so lines pushed before the stop are written before Join returns.
LogWriter::~LogWriter() {
    {
        std::lock_guard<OrderedLock> hold(lock_);
        stopping_ = true;
    }
    linesWaiting_.notify_all();
    thread_.Join();
}

void LogWriter::Write(const std::string& text) {
    std::string line = LinePrefix() + text;
    for (char& c : line) {
        // Control bytes such as \r and \n become spaces so that one event is one line; bytes from
        // 0x80 up are untouched, so UTF-8 survives.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    // Cut after the prefix is added, so the limit includes the time and thread id.
    CutUtf8(&line, settings_.lineBytes);
    {
        std::lock_guard<OrderedLock> hold(lock_);
        // Without its writer (a thread that could not be made, or one that has ended) a line
        // has nowhere to go.
        if (!thread_.IsStarted() || stopping_) return;
        queue_.Push(std::move(line));
    }
    linesWaiting_.notify_one();
}

bool LogWriter::Flush(DWORD timeoutMs) {
    std::unique_lock<OrderedLock> hold(lock_);
    if (!thread_.IsStarted()) return true;
    // The predicate includes !writing_: a batch the writer has taken but not yet written still
    // counts as waiting.
    return linesWritten_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                  [this] { return queue_.Empty() && !writing_; });
}

void LogWriter::Run() {
    std::vector<std::string> taken;
    for (;;) {
        uint64_t dropped = 0;
        {
            std::unique_lock<OrderedLock> hold(lock_);
            // The previous batch's WriteLines has returned here, so Flush waiters are woken.
            writing_ = false;
            linesWritten_.notify_all();
            linesWaiting_.wait(hold, [this] { return stopping_ || !queue_.Empty(); });
            // The predicate let it through, so an empty queue means stopping_ is set.
            if (queue_.Empty()) return;  // stopping, and everything written
            taken.clear();
            dropped = queue_.TakeAll(&taken);
            writing_ = true;
        }
        WriteLines(taken, dropped);
    }
}

// A note carries its own line end; event lines get theirs in WriteLines.
std::string LogWriter::NoteLine(const std::string& text) const {
    return LinePrefix() + "log: " + text + kLineEnd;
}

// Example: "launcher.log" with 2 gives "launcher.2.log"; "log" (no dot) or ".log" (dot at 0) get
// ".2" appended.
std::wstring LogWriter::OldFilePath(int number) const {
    std::wstring name = settings_.fileName;
    const size_t dot = name.find_last_of(L'.');
    const std::wstring suffix = L"." + std::to_wstring(number);
    if (dot == std::wstring::npos || dot == 0) {
        name += suffix;
    } else {
        name.insert(dot, suffix);
    }
    return folder_ + name;
}

// With oldFiles 3: delete .3, move .2 to .3 and .1 to .2, then the current file to .1. Only the
// last move decides the result; failed shifts of older files are ignored. With no old files kept,
// the current file is deleted instead.
bool LogWriter::Rotate() {
    if (settings_.oldFiles <= 0) return ::DeleteFileW(path_.c_str()) != FALSE;
    ::DeleteFileW(OldFilePath(settings_.oldFiles).c_str());
    for (int number = settings_.oldFiles - 1; number >= 1; --number) {
        ::MoveFileExW(OldFilePath(number).c_str(), OldFilePath(number + 1).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    return ::MoveFileExW(path_.c_str(), OldFilePath(1).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void LogWriter::WriteLines(const std::vector<std::string>& taken, uint64_t dropped) {
    // What goes to the file, in order: a note of the lines the disk refused before (it names
    // `noteCovers` lines), the lines taken, and a note of the lines the queue dropped after
    // them. Only the lines of events count as lost when the disk refuses them; the notes name
    // those.
    struct Line {
        std::string text;
        bool event;
    };
    std::vector<Line> lines;
    // A snapshot: lose may raise unwritten_ during this call, and only the lines this note names
    // are taken off when it reaches the file.
    const uint64_t noteCovers = unwritten_;
    if (noteCovers > 0) {
        lines.push_back({NoteLine(std::to_string(noteCovers) + " lines could not be written (error " +
                                  std::to_string(unwrittenError_) + ")"),
                         false});
    }
    for (const std::string& line : taken) lines.push_back({line + kLineEnd, true});
    if (dropped > 0) {
        lines.push_back({NoteLine(std::to_string(dropped) + " lines dropped here: the queue was full"), false});
    }

    const auto lose = [this](uint64_t count) {
        if (count == 0) return;
        // The error of the first loss since the last note is kept. It is read right after the
        // failing call.
        if (unwritten_ == 0) unwrittenError_ = ::GetLastError();
        unwritten_ += count;
    };
    const auto eventsFrom = [&lines](size_t first) {
        uint64_t count = 0;
        for (size_t i = first; i < lines.size(); ++i) count += lines[i].event ? 1 : 0;
        return count;
    };
    const auto open = [this](File* file, int64_t* size) {
        ::CreateDirectoryW(folder_.c_str(), nullptr);
        // Shared for deleting too, so that another program's writer can rotate it away.
        return file->Open(path_, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          OPEN_ALWAYS) &&
               file->GetLength(size);
    };

    File file;
    int64_t size = 0;
    // Every event line is lost. Notes are not counted, and the lines an unwritten note names stay
    // in unwritten_.
    if (!open(&file, &size)) {
        lose(eventsFrom(0));
        return;
    }
    std::string buffer;
    uint64_t bufferedEvents = 0;
    bool noteBuffered = false;
    const auto write = [&]() {
        if (buffer.empty()) return;
        if (size == 0) buffer.insert(0, kUtf8ByteOrderMark);
        if (file.Write(buffer.data(), buffer.size())) {
            size += static_cast<int64_t>(buffer.size());
            // The note reached the file: the lines it names are accounted for.
            if (noteBuffered) unwritten_ -= noteCovers;
        } else {
            // Only the buffer's event lines count as lost; a note in it leaves its lines in
            // unwritten_ for the next batch.
            lose(bufferedEvents);
        }
        buffer.clear();
        bufferedEvents = 0;
        noteBuffered = false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].text;
        const uint64_t before = static_cast<uint64_t>(size) + buffer.size();
        // Example: rotateBytes 1000, 900 bytes in the file and 80 buffered, with a 30-byte line:
        // 1010 > 1000, so the 80 bytes are written, the file is rotated and reopened at size 0,
        // and the line starts the new buffer. before > 0 lets a single line longer than
        // rotateBytes into an empty file instead of rotating without end.
        if (before > 0 && before + text.size() > settings_.rotateBytes) {
            write();
            file.Close();
            // A file that cannot be moved away is not written any further: the log stays small.
            if (!Rotate() || !open(&file, &size)) {
                // The buffer has already been written, so only the lines from i on are lost.
                lose(eventsFrom(i));
                return;
            }
        }
        buffer += text;
        bufferedEvents += lines[i].event ? 1 : 0;
        noteBuffered = noteBuffered || (i == 0 && noteCovers > 0);
    }
    write();
}

// --- the process's log --------------------------------------------------------------------------

void StartProcessLog(const LogSettings& settings) {
    // A quick return; compare_exchange settles two starts that race, and the loser's writer is
    // deleted, which ends its thread.
    if (g_processLog.load() != nullptr) return;
    auto* writer = new LogWriter(settings);
    LogWriter* none = nullptr;
    // Kept until the process ends: lines may come from any thread up to the last moment.
    if (!g_processLog.compare_exchange_strong(none, writer)) delete writer;
}

bool ProcessLogStarted() { return g_processLog.load() != nullptr; }

void WriteLogLine(const std::string& text) {
    if (LogWriter* writer = g_processLog.load()) writer->Write(text);
}

bool FlushProcessLog(DWORD timeoutMs) {
    LogWriter* writer = g_processLog.load();
    return writer == nullptr || writer->Flush(timeoutMs);
}

std::string LogUtf8(const std::wstring& text) {
    // An empty text, or a conversion that fails, gives an empty string. The first call only
    // measures, and the second fills.
    if (text.empty()) return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

}  // namespace fw
