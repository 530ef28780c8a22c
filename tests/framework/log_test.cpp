#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/log.h"
#include "framework/worker_thread.h"
#include "support/files.h"

using namespace testsupport;

namespace {

constexpr DWORD kFlushMs = 60000;

// The file's lines without the byte order mark and the line ends.
std::vector<std::string> FileLines(const std::wstring& path) {
    std::string bytes = ReadAll(path);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", from)) {
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(from, bytes.size()) << "the file does not end with a whole line";
    return lines;
}

// What a line says after its time and thread; empty when it is not a line of the log.
std::string Said(const std::string& line, unsigned long* thread = nullptr) {
    static const std::regex shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\d+)\] (.*)$)");
    std::smatch match;
    if (!std::regex_match(line, match, shape)) return "";
    if (thread != nullptr) *thread = std::stoul(match[1]);
    return match[2];
}

fw::LogSettings Settings(const std::wstring& folder) {
    fw::LogSettings settings;
    settings.folder = folder;
    settings.fileName = L"test.log";
    return settings;
}

// Ops: a word is a line pushed, "|" a take. The transcript: the lines of each take, "(N
// dropped)" when the take reported drops, then "|".
struct QueueCase {
    size_t capacity;
    std::string ops;
    std::string transcript;
};

TEST(LogQueue, DropsWhenFullAndSaysWhereAfterTheLinesBeforeTheDrop) {
    const QueueCase cases[] = {
        {3, "a b |", "a b |"},
        {2, "a b c d |", "a b (2 dropped) |"},
        {2, "a b c | d |", "a b (1 dropped) | d |"},
        {1, "| a | |", "| a | |"},
        {0, "a b |", "(2 dropped) |"},
        {2, "a b c | d e f g | h |", "a b (1 dropped) | d e (2 dropped) | h |"},
    };
    for (const QueueCase& c : cases) {
        fw::LogQueue queue(c.capacity);
        std::istringstream ops(c.ops);
        std::string transcript;
        for (std::string op; ops >> op;) {
            if (op != "|") {
                queue.Push(op);
                EXPECT_FALSE(queue.Empty()) << c.ops;
                continue;
            }
            std::vector<std::string> taken;
            const uint64_t dropped = queue.TakeAll(&taken);
            for (const std::string& line : taken) transcript += line + " ";
            if (dropped > 0) transcript += "(" + std::to_string(dropped) + " dropped) ";
            transcript += "|";
            if (ops.peek() != EOF) transcript += " ";
            EXPECT_TRUE(queue.Empty()) << c.ops;
        }
        EXPECT_EQ(transcript, c.transcript) << "capacity " << c.capacity << ", " << c.ops;
    }
}

// Lines of two threads: each with the time and the id of the thread that wrote it, in each
// thread's order; a line break inside a text stays inside its line; a long line is cut whole.
TEST(LogWriter, EachLineCarriesTimeAndThreadInOrder) {
    TempFolder temp(L"log");
    fw::LogSettings settings = Settings(temp / L"logs");
    settings.lineBytes = 200;
    fw::LogWriter log(settings);
    DWORD ids[2] = {};
    {
        fw::WorkerThread threads[2];
        for (int t = 0; t < 2; ++t) {
            ASSERT_TRUE(threads[t].Start([&log, &ids, t] {
                ids[t] = ::GetCurrentThreadId();
                for (int i = 0; i < 50; ++i) log.Write("thread " + std::to_string(t) + " line " + std::to_string(i));
            }));
        }
    }
    log.Write("a box said:\r\n\u91cd\u8bd5\tor not");
    const std::string longText(300, 'x');
    log.Write("\u4e2d\u6587" + longText);
    ASSERT_TRUE(log.Flush(kFlushMs));

    EXPECT_EQ(log.Path(), temp / L"logs\\test.log");
    EXPECT_EQ(ReadAll(log.Path()).compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 with its byte order mark";
    const std::vector<std::string> lines = FileLines(log.Path());
    ASSERT_EQ(lines.size(), 102u);
    int next[2] = {0, 0};
    for (size_t i = 0; i < 100; ++i) {
        unsigned long thread = 0;
        const std::string said = Said(lines[i], &thread);
        const int t = said.compare(0, 8, "thread 1") == 0 ? 1 : 0;
        EXPECT_EQ(said, "thread " + std::to_string(t) + " line " + std::to_string(next[t])) << lines[i];
        EXPECT_EQ(thread, ids[t]) << lines[i];
        ++next[t];
    }
    unsigned long thread = 0;
    EXPECT_EQ(Said(lines[100], &thread), "a box said:  \u91cd\u8bd5 or not");
    EXPECT_EQ(thread, ::GetCurrentThreadId());
    // Cut at the size, never inside a character.
    EXPECT_EQ(lines[101].size(), 200u);
    const std::string cut = Said(lines[101]);
    EXPECT_EQ(cut.substr(0, 6), "\u4e2d\u6587");
    EXPECT_EQ(cut.substr(6), std::string(cut.size() - 6, 'x'));
}

struct RotationCase {
    int oldFiles;
    uint64_t rotateBytes;
    int lines;  // of about 100 bytes each
    bool rotates;
};

// Rotated once a write would take the file past its size: the newest lines are in test.log,
// the ones before them in test.1.log and so on, every file within the size, no more old files
// than kept, and nothing lost between the files kept.
TEST(LogWriter, RotatesAtItsSizeAndKeepsAFewOldFiles) {
    const RotationCase cases[] = {{2, 4096, 300, true}, {0, 4096, 300, true}, {3, 64 * 1024, 100, false}};
    for (const RotationCase& c : cases) {
        SCOPED_TRACE("old files " + std::to_string(c.oldFiles) + ", size " + std::to_string(c.rotateBytes));
        TempFolder temp(L"log");
        fw::LogSettings settings = Settings(temp.Path());
        settings.oldFiles = c.oldFiles;
        settings.rotateBytes = c.rotateBytes;
        {
            fw::LogWriter log(settings);
            for (int i = 0; i < c.lines; ++i) log.Write("line " + std::to_string(i) + " " + std::string(60, '-'));
            ASSERT_TRUE(log.Flush(kFlushMs));
        }
        std::vector<std::wstring> files;
        for (int n = c.oldFiles; n >= 1; --n) files.push_back(temp / (L"test." + std::to_wstring(n) + L".log"));
        files.push_back(temp / L"test.log");
        EXPECT_FALSE(Exists(temp / (L"test." + std::to_wstring(c.oldFiles + 1) + L".log")));
        std::vector<int> numbers;
        for (const std::wstring& file : files) {
            const std::string bytes = ReadAll(file);
            EXPECT_EQ(Exists(file), c.rotates || file == files.back());
            EXPECT_LE(bytes.size(), c.rotateBytes);
            for (const std::string& line : FileLines(file)) numbers.push_back(std::stoi(Said(line).substr(5)));
        }
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), c.lines - 1);
        for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
        if (!c.rotates) {
            EXPECT_EQ(numbers.size(), static_cast<size_t>(c.lines));
        }
    }
}

struct ObstacleCase {
    const char* what;
    // Puts the obstacle in the way of the log at folder\logs\test.log; gives what removes it.
    std::function<std::function<void()>(const std::wstring& folder)> place;
};

// A log that cannot be written costs nothing but its lines: writing and flushing return, and
// once the way is free again the next line says how many were lost and why.
TEST(LogWriter, ALogThatCannotBeWrittenLosesOnlyItsLines) {
    const ObstacleCase cases[] = {
        {"a file where the folder belongs",
         [](const std::wstring& folder) -> std::function<void()> {
             EXPECT_TRUE(WriteBytes(folder + L"logs", "not a folder"));
             return [folder] { ::DeleteFileW((folder + L"logs").c_str()); };
         }},
        {"a folder where the file belongs",
         [](const std::wstring& folder) -> std::function<void()> {
             EXPECT_TRUE(::CreateDirectoryW((folder + L"logs").c_str(), nullptr));
             EXPECT_TRUE(::CreateDirectoryW((folder + L"logs\\test.log").c_str(), nullptr));
             return [folder] { ::RemoveDirectoryW((folder + L"logs\\test.log").c_str()); };
         }},
        {"the file held by another program without sharing",
         [](const std::wstring& folder) -> std::function<void()> {
             EXPECT_TRUE(WriteBytes(folder + L"logs\\test.log", ""));
             HANDLE held = ::CreateFileW((folder + L"logs\\test.log").c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
             EXPECT_NE(held, INVALID_HANDLE_VALUE);
             return [held] { ::CloseHandle(held); };
         }},
    };
    for (const ObstacleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp(L"log");
        const std::function<void()> clear = c.place(temp.Path());
        fw::LogWriter log(Settings(temp / L"logs"));
        for (int i = 0; i < 10; ++i) log.Write("lost " + std::to_string(i));
        ASSERT_TRUE(log.Flush(kFlushMs));
        clear();
        log.Write("written");
        ASSERT_TRUE(log.Flush(kFlushMs));
        const std::vector<std::string> lines = FileLines(temp / L"logs\\test.log");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(std::regex_match(Said(lines[0]), std::regex(R"(log: 10 lines could not be written \(error [1-9]\d*\))")))
            << lines[0];
        EXPECT_EQ(Said(lines[1]), "written");
    }
}

// A full disk: the lines are lost and counted, with the system's reason, until there is room.
TEST(LogWriter, AFullDiskLosesOnlyItsLines) {
    ASSERT_FALSE(SmallDisk().empty()) << "run through with_servers.sh --small-disk";
    const std::wstring folder = SmallDisk() + L"full_disk_log\\";
    const std::wstring filler = SmallDisk() + L"filler.bin";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    {
        HANDLE file = ::CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string block(64 * 1024, 'f');
        DWORD written = 0;
        for (size_t size = block.size(); size > 0; size /= 2) {
            while (::WriteFile(file, block.data(), static_cast<DWORD>(size), &written, nullptr) && written == size) {
            }
        }
        ::CloseHandle(file);
    }
    fw::LogWriter log(Settings(folder));
    for (int i = 0; i < 5; ++i) log.Write("lost " + std::to_string(i));
    ASSERT_TRUE(log.Flush(kFlushMs));
    ASSERT_TRUE(::DeleteFileW(filler.c_str()));
    log.Write("written");
    ASSERT_TRUE(log.Flush(kFlushMs));
    const std::vector<std::string> lines = FileLines(folder + L"test.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Said(lines[0]), "log: 5 lines could not be written (error " + std::to_string(ERROR_DISK_FULL) + ")");
    EXPECT_EQ(Said(lines[1]), "written");
    RemoveTree(folder);
}

// A queue of one line, written to as fast as the caller can: whatever the writer keeps up with,
// every line is either in the file or counted by a note where it went missing.
TEST(LogWriter, EveryLineIsWrittenOrCounted) {
    TempFolder temp(L"log");
    fw::LogSettings settings = Settings(temp.Path());
    settings.queueLines = 1;
    fw::LogWriter log(settings);
    constexpr int kLines = 2000;
    for (int i = 0; i < kLines; ++i) log.Write("line " + std::to_string(i));
    ASSERT_TRUE(log.Flush(kFlushMs));
    const std::regex note(R"(log: (\d+) lines dropped here: the queue was full)");
    // Lines come in order, and a gap is exactly what the note before it counted.
    int expected = 0;
    for (const std::string& line : FileLines(temp / L"test.log")) {
        const std::string said = Said(line);
        std::smatch match;
        if (std::regex_match(said, match, note)) {
            EXPECT_GT(std::stoi(match[1]), 0) << line;
            expected += std::stoi(match[1]);
            continue;
        }
        ASSERT_EQ(said, "line " + std::to_string(expected)) << line;
        ++expected;
    }
    EXPECT_EQ(expected, kLines);
}

// The process's log: started once by the program's entry, written to from any layer with
// fw::Log, its parts put together as text.
TEST(ProcessLog, StartedOnceWritesLinesMadeOfParts) {
    TempFolder temp(L"log");
    TempFolder other(L"log");
    EXPECT_FALSE(fw::ProcessLogStarted());
    fw::Log("not written: no log yet");
    fw::StartProcessLog(Settings(temp.Path()));
    fw::StartProcessLog(Settings(other.Path()));
    ASSERT_TRUE(fw::ProcessLogStarted());
    fw::Log("batch ended: code ", -3, ", bytes ", int64_t{5000000000}, ", whole ", false, ", file ",
            std::wstring(L"\u5730\u56fe.bin"), " ", L"wide");
    ASSERT_TRUE(fw::FlushProcessLog(kFlushMs));
    const std::vector<std::string> lines = FileLines(temp / L"test.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Said(lines[0]), "batch ended: code -3, bytes 5000000000, whole no, file \u5730\u56fe.bin wide");
    EXPECT_FALSE(Exists(other / L"test.log"));
}

}  // namespace
