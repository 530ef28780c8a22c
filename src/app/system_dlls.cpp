#include "app/system_dlls.h"

#include <windows.h>

#include <delayimp.h>

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// The system folder's copy of a DLL named by the delay-load descriptor (ASCII).
HMODULE LoadFromSystemFolder(const char* name) {
    const std::wstring dll(name, name + std::char_traits<char>::length(name));
    if (RestrictDllSearchToSystem()) return ::LoadLibraryExW(dll.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    // The DLL's own dependencies are then looked for in its folder, not in the program's.
    const std::wstring path = std::wstring(folder, length) + L"\\" + dll;
    return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC WINAPI DelayLoadNotification(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || info == nullptr || info->szDll == nullptr) return nullptr;
    return reinterpret_cast<FARPROC>(LoadFromSystemFolder(info->szDll));
}

}  // namespace

// The runtime's delay-load helper asks this hook before it loads a delay-loaded DLL itself.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = DelayLoadNotification;
}

bool RestrictDllSearchToSystem() {
    static const bool restricted = [] {
        const FARPROC found =
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
        const auto setDefault =
            reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found));
        if (setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
        ::SetDllDirectoryW(L"");
        return false;
    }();
    return restricted;
}
