// sample-game.exe: stands in for the game where a person watches, in the demo. Started by the
// launcher as game\zorn_game.exe with "ENTRANCE=… DEVICE_ID=… RESOURCE_HASH=… LOGIN_DATA=…", it
// decodes LOGIN_DATA (base64 of "token=…,sid=…,source=…,fcext=…") and shows the login and its
// whole command line in a window, so that one look tells whether the player arrived logged in.
// It ends when its window is closed.
#include <windows.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"

namespace {

const wchar_t kWindowClass[] = L"ZornSampleGame";
const wchar_t kTitle[] = L"Zorn 示例游戏";
const wchar_t kFace[] = L"Microsoft YaHei";
constexpr int kWidth = 760;
constexpr int kHeight = 420;
constexpr int kMargin = 16;
constexpr int kTextHeight = 18;
constexpr int kInfoControlId = 100;

// The value of the first space-separated piece "key=value" of the command line; the game's
// command line carries its values unescaped, so nothing is decoded here.
std::wstring FindValue(const std::wstring& commandLine, const std::wstring& key) {
    const std::wstring prefix = key + L"=";
    size_t start = 0;
    while (start < commandLine.size()) {
        size_t end = commandLine.find(L' ', start);
        if (end == std::wstring::npos) end = commandLine.size();
        if (commandLine.compare(start, prefix.size(), prefix) == 0) {
            return commandLine.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return std::wstring();
}

// The text between "<key>=" and the next of the login's own keys, in the order the launcher
// writes them; a value may hold "," or "=" itself.
std::wstring LoginField(const std::wstring& login, const std::wstring& key, const std::wstring& nextKey) {
    const std::wstring marker = key + L"=";
    const size_t at = login.find(marker);
    if (at == std::wstring::npos) return L"<缺少>";
    const size_t start = at + marker.size();
    const size_t end = nextKey.empty() ? std::wstring::npos : login.find(L"," + nextKey + L"=", start);
    return login.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring DescribeStart() {
    const std::wstring commandLine = ::GetCommandLineW();
    wchar_t directory[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    const std::wstring loginData = FindValue(commandLine, L"LOGIN_DATA");
    const std::wstring login = Base64DecodeToText(WideToAnsi(loginData));
    std::wstring text = L"游戏已启动，登录信息 (LOGIN_DATA 解码后):\r\n";
    text += L"    token  = " + LoginField(login, L"token", L"sid") + L"\r\n";
    text += L"    source = " + LoginField(login, L"source", L"fcext") + L"\r\n";
    text += L"    sid    = " + LoginField(login, L"sid", L"source") + L"\r\n";
    text += L"    fcext  = " + LoginField(login, L"fcext", L"") + L"\r\n\r\n";
    text += L"ENTRANCE      = " + FindValue(commandLine, L"ENTRANCE") + L"\r\n";
    text += L"DEVICE_ID     = " + FindValue(commandLine, L"DEVICE_ID") + L"\r\n";
    text += L"RESOURCE_HASH = " + FindValue(commandLine, L"RESOURCE_HASH") + L"\r\n";
    text += L"工作目录      = " + std::wstring(directory) + L"\r\n\r\n";
    text += L"命令行:\r\n" + commandLine;
    return text;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static HFONT font = nullptr;
    switch (message) {
    case WM_CREATE: {
        font = ::CreateFontW(-kTextHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, kFace);
        RECT client = {};
        ::GetClientRect(window, &client);
        HWND info = ::CreateWindowExW(0, L"EDIT", DescribeStart().c_str(),
                                      WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                                      kMargin, kMargin, client.right - 2 * kMargin, client.bottom - 2 * kMargin, window,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kInfoControlId)), nullptr, nullptr);
        if (font != nullptr) ::SendMessageW(info, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return 0;
    }
    case WM_DESTROY:
        if (font != nullptr) ::DeleteObject(font);
        ::PostQuitMessage(0);
        return 0;
    default: return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass)) return 1;
    RECT frame = {0, 0, kWidth, kHeight};
    ::AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = ::CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                    nullptr);
    if (window == nullptr) return 1;
    ::ShowWindow(window, show);
    ::UpdateWindow(window);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
