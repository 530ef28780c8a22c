/* A DLL an attacker plants beside a program under the name of a system DLL: when loaded it
 * appends "<its name> <the program>" to the file named by TROVAN_PLANTED_DLL_RECORD and ends the
 * process at once with exit code 0xD11 (3345). Every function the program could import from the
 * real DLL is exported (the .def file maps them all to PlantedFunction), so a static import of it
 * resolves and the loader runs this DllMain. */
#include <windows.h>

static void Record(HINSTANCE self) {
    wchar_t path[MAX_PATH];
    wchar_t line[2 * MAX_PATH + 4];
    wchar_t dll[MAX_PATH];
    wchar_t program[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"TROVAN_PLANTED_DLL_RECORD", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    GetModuleFileNameW(self, dll, MAX_PATH);
    GetModuleFileNameW(NULL, program, MAX_PATH);
    wsprintfW(line, L"%s %s\r\n", dll, program);
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)(lstrlenW(line) * sizeof(wchar_t)), &written, NULL);
    CloseHandle(file);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        Record(self);
        TerminateProcess(GetCurrentProcess(), 0xD11);
    }
    return TRUE;
}

int PlantedFunction(void) { return 0; }
