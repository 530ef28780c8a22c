/*
 * Locates the game stub beside the test program, waits for the record file a running stub writes
 * beside itself, and stops stubs through their stop file. The record is read as two
 * newline-separated UTF-8 lines: the command line, then the working directory. StopStubsAt passes
 * the stop-file write to EndProcessesAt and deletes the stop file afterwards, so that a stub
 * started later in the same folder does not stop at once.
 */
#include "support/game_stub.h"

#include "support/files.h"

namespace testsupport {

namespace {

const wchar_t kStubFileName[] = L"zorn_game_stub.exe";
// Written by the stub beside itself; the stub ends when its stop file appears beside it.
const wchar_t kRecordFileName[] = L"stub_record.txt";
const wchar_t kStopFileName[] = L"stub_stop.txt";

std::wstring DirectoryOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    // Keeps the trailing backslash, so a file name can be appended directly.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring FromUtf8(const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    // The length is given explicitly, so no terminating zero is counted and nothing needs
    // trimming.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
    return out;
}

}  // namespace

std::wstring StubPath() { return ProgramFolder() + kStubFileName; }

bool WaitForStubRecord(const std::wstring& stubPath, StubRecord* record, DWORD timeoutMs) {
    const std::wstring recordPath = DirectoryOf(stubPath) + kRecordFileName;
    if (!WaitUntil([&] { return Exists(recordPath); }, timeoutMs)) return false;
    if (record == nullptr) return true;
    const std::string bytes = ReadAll(recordPath);
    // The file may still be being written; with no newline yet, this returns false instead of
    // waiting longer.
    const size_t first = bytes.find('\n');
    if (first == std::string::npos) return false;
    const size_t second = bytes.find('\n', first + 1);
    record->commandLine = FromUtf8(bytes.substr(0, first));
    // Without a second newline, the directory is the rest of the file: "game.exe -x\nC:\g\n" gives
    // command line "game.exe -x" and directory "C:\g".
    record->directory = FromUtf8(bytes.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    return true;
}

void StopStubsAt(const std::wstring& stubPath) {
    const std::wstring stopPath = DirectoryOf(stubPath) + kStopFileName;
    // The empty stop file is written through the callback given to EndProcessesAt.
    EndProcessesAt(stubPath, [&] { WriteBytes(stopPath, ""); });
    ::DeleteFileW(stopPath.c_str());
}

}  // namespace testsupport
