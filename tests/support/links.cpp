#include "support/links.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/files.h"
#include "support/processes.h"

namespace testsupport {

namespace {

// The mount-point form of a reparse point's data (the system's headers keep it for drivers).
struct MountPointHeader {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};

bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    HANDLE folder = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (folder != INVALID_HANDLE_VALUE) {
        std::wstring printName = target;
        while (!printName.empty() && printName.back() == L'\\') printName.pop_back();
        const std::wstring substitute = L"\\??\\" + printName;
        const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
        const size_t printBytes = printName.size() * sizeof(wchar_t);
        // Both names end with a zero character.
        const size_t pathBytes = substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
        std::vector<unsigned char> buffer(sizeof(MountPointHeader) + pathBytes, 0);
        auto* header = reinterpret_cast<MountPointHeader*>(buffer.data());
        header->tag = IO_REPARSE_TAG_MOUNT_POINT;
        header->dataLength = static_cast<WORD>(8 + pathBytes);
        header->substituteOffset = 0;
        header->substituteLength = static_cast<WORD>(substituteBytes);
        header->printOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
        header->printLength = static_cast<WORD>(printBytes);
        unsigned char* paths = buffer.data() + sizeof(MountPointHeader);
        std::memcpy(paths, substitute.data(), substituteBytes);
        std::memcpy(paths + header->printOffset, printName.data(), printBytes);
        DWORD returned = 0;
        made = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                 nullptr, 0, &returned, nullptr) != FALSE;
        ::CloseHandle(folder);
    }
    if (!made || !IsReparsePoint(link)) {
        ::RemoveDirectoryW(link.c_str());
        return false;
    }
    return true;
}

// The Linux path of a Windows path under Wine, empty elsewhere.
std::string UnixPath(const std::wstring& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) return std::string();
    char* name = unixName(path.c_str());
    if (name == nullptr) return std::string();
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

std::wstring Widen(const std::string& utf8) {
    std::wstring wide(static_cast<size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(wide.empty() ? 0 : wide.size() - 1);
    return wide;
}

}  // namespace

bool IsReparsePoint(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// Starts a Linux program through Wine's own start of Linux programs (a Windows path names it;
// the Linux root is drive Z:) and waits until `done` holds. Wine gives no handle of a Linux
// process to wait for, so what it was run for is looked at instead.
bool RunLinuxProgram(const std::wstring& program, std::wstring commandLine, const std::function<bool()>& done) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info)) {
        return false;
    }
    if (info.hThread != nullptr) ::CloseHandle(info.hThread);
    if (info.hProcess != nullptr) ::CloseHandle(info.hProcess);
    return WaitUntil(done);
}

std::wstring WithoutBackslash(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

}  // namespace

bool MakeLinuxSymbolicLink(const std::wstring& link, const std::wstring& target) {
    const std::wstring linkPath = WithoutBackslash(link);
    const std::string unixTarget = UnixPath(target);
    const std::string unixLink = UnixPath(linkPath);
    if (unixTarget.empty() || unixLink.empty()) return false;
    const std::wstring program = L"Z:\\bin\\ln";
    // -T: the link is made at exactly that name, never inside a folder that stands there.
    return RunLinuxProgram(program,
                           program + L" -s -T -- " + Quote(Widen(unixTarget)) + L" " + Quote(Widen(unixLink)),
                           [&] { return ::GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

bool RemoveLink(const std::wstring& path) {
    const std::wstring bare = WithoutBackslash(path);
    if (!IsReparsePoint(bare)) return false;
    // A junction goes with RemoveDirectoryW. Wine follows a Linux symbolic link there and finds
    // the folder it leads to not empty, so that one is removed on the Linux side.
    if (::RemoveDirectoryW(bare.c_str()) || ::DeleteFileW(bare.c_str())) return true;
    const std::string unixLink = UnixPath(bare);
    if (unixLink.empty()) return false;
    const std::wstring program = L"Z:\\bin\\rm";
    return RunLinuxProgram(program, program + L" -f -- " + Quote(Widen(unixLink)),
                           [&] { return ::GetFileAttributesW(bare.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

LinkKind MakeFolderLink(const std::wstring& link, const std::wstring& target) {
    if (MakeJunction(link, target)) return LinkKind::Junction;
    if (MakeLinuxSymbolicLink(link, target) && IsReparsePoint(link)) return LinkKind::LinuxSymbolicLink;
    return LinkKind::None;
}

const char* LinkKindName(LinkKind kind) {
    switch (kind) {
        case LinkKind::None: return "none";
        case LinkKind::Junction: return "junction";
        case LinkKind::LinuxSymbolicLink: return "Linux symbolic link";
    }
    return "?";
}

namespace {

void AddFilesBelow(const std::wstring& folder, const std::wstring& relative, std::map<std::wstring, std::string>* out) {
    for (const std::wstring& leaf : ListFolder(folder + relative)) {
        const std::wstring name = relative + leaf;
        if (IsFolderOnDisk(folder + name) && !IsReparsePoint(folder + name)) {
            AddFilesBelow(folder, name + L"\\", out);
        } else {
            (*out)[name] = ReadAll(folder + name);
        }
    }
}

}  // namespace

std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder) {
    std::map<std::wstring, std::string> files;
    AddFilesBelow(folder, L"", &files);
    return files;
}

}  // namespace testsupport
