/* Imports one function of each DLL the programs delay-load, the ordinary way: the loader looks
 * for each beside this program before it runs. The test runs it beside the planted DLLs first, to
 * show that they and the Wine settings it uses would catch a program that imports them so. */
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <wininet.h>

int main(void) {
    ULONG size = 0;
    DWORD handle = 0;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    GetAdaptersInfo(NULL, &size);
    GetFileVersionInfoSizeW(L"kernel32.dll", &handle);
    InternetCloseHandle(NULL);
    /* gdiplus: its flat API without the C++ headers. */
    extern int __stdcall GdiplusShutdown(ULONG_PTR token);
    GdiplusShutdown(0);
    return 0;
}
