// Stands in for launcher.exe in the entrance tests. A copy carries its version and behaviour
// in a tail appended to the executable ("\nSTAND-IN|<version>|<mode>\n"), so the old and the
// new launcher of a test are different files that the entrance installs like any other.
// Each start appends one line to the file named by STAND_IN_RECORD: tab-separated key=value
// fields with what the launcher's own readers make of its command line. The login values are
// recorded as digests only, so that the tests can check that the login reached no file.
// Modes:
//   run    takes the launcher instance mutex (ends silently, like the launcher, when another
//          holds it) and keeps it until the file named by STAND_IN_STOP exists, or that name
//          followed by "." and its process id
//   crash  ends with an access-violation code before taking the mutex
#include <windows.h>

#include <string>

#include "app/instance_mutex.h"
#include "app/launch_arguments.h"
#include "handover/restart_handover.h"
#include "app/text_helpers.h"

namespace {

constexpr size_t kTailBytes = 128;
constexpr DWORD kPollMs = 50;
constexpr int kLongestRunPolls = 10 * 60 * 20;  // ten minutes
constexpr UINT kCrashExitCode = 0xC0000005;

std::wstring Variable(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

// The "STAND-IN|version|mode" tail of the running image; empty fields when there is none.
void ReadTail(std::string* version, std::string* mode) {
    const HANDLE file = ::CreateFileW(GetModulePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER size = {};
    ::GetFileSizeEx(file, &size);
    const LONGLONG start = size.QuadPart > static_cast<LONGLONG>(kTailBytes) ? size.QuadPart - kTailBytes : 0;
    LARGE_INTEGER offset = {};
    offset.QuadPart = start;
    ::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
    char buffer[kTailBytes] = {};
    DWORD got = 0;
    ::ReadFile(file, buffer, kTailBytes, &got, nullptr);
    ::CloseHandle(file);
    const std::string tail(buffer, got);
    const size_t marker = tail.rfind("STAND-IN|");
    if (marker == std::string::npos) return;
    const size_t first = marker + 9;
    const size_t bar = tail.find('|', first);
    const size_t end = tail.find('\n', first);
    if (bar == std::string::npos || end == std::string::npos || bar > end) return;
    *version = tail.substr(first, bar - first);
    *mode = tail.substr(bar + 1, end - bar - 1);
}

void AppendRecord(const std::string& line) {
    const std::wstring path = Variable(L"STAND_IN_RECORD");
    if (path.empty()) return;
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string whole = line + "\n";  // one write: a reader sees a whole line or none
    DWORD written = 0;
    ::WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string Field(const char* key, const std::wstring& value) { return std::string("\t") + key + "=" + ToUtf8(value); }

std::string LoginField(const LaunchArgumentMap& map, const char* key) {
    return std::string("\t") + key + "=" + (map.Has(key) ? ToUtf8(Md5Hex(map.Value(key))) : std::string("absent"));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::string version = "none";
    std::string mode = "run";
    ReadTail(&version, &mode);

    LaunchArgumentMap map;
    ParseLaunchArguments(&map);
    std::wstring entrance = L"absent";
    FindLaunchArgument(L"ENTRANCE", &entrance);
    std::string record = "start\tversion=" + version + "\tmode=" + mode;
    record += Field("module", GetModulePath());
    record += Field("reboot", IsLauncherReboot() ? L"1" : L"0");
    record += Field("entrance", entrance);
    record += LoginField(map, "token") + LoginField(map, "source") + LoginField(map, "sid") + LoginField(map, "fcext");
    record += Field("pairs", std::to_wstring(map.Size()));
    record += Field("handover", Variable(kRestartLoginVariable).empty() && Variable(kRestartLauncherVariable).empty()
                                    ? L"none"
                                    : L"inherited");

    if (mode == "crash") {
        AppendRecord(record + "\tending=crash");
        ::ExitProcess(kCrashExitCode);
    }
    fw::UniqueHandle mutex;
    if (!AcquireInstanceMutex(&mutex)) {
        AppendRecord(record + "\tending=mutex-held");
        return 0;
    }
    AppendRecord(record + "\tending=holding");
    const std::wstring stop = Variable(L"STAND_IN_STOP");
    const std::wstring stopThis = stop + L"." + std::to_wstring(::GetCurrentProcessId());
    for (int i = 0; i < kLongestRunPolls && !stop.empty(); ++i) {
        if (::GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES ||
            ::GetFileAttributesW(stopThis.c_str()) != INVALID_FILE_ATTRIBUTES) {
            break;
        }
        ::Sleep(kPollMs);
    }
    return 0;
}
