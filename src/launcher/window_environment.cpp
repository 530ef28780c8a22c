#include "launcher/window_environment.h"

#include <windows.h>
#include <shellapi.h>

#ifndef TROVAN_HOME_PAGE
#define TROVAN_HOME_PAGE ""
#endif

int SendNotice(QXNoticeRequest& request, const NoticeRequestParams& params) { return request.Send(params); }

void OpenWebAddress(const std::wstring& address) {
    // Whether the browser starts is not looked at: the button has nothing to say about it.
    ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

const wchar_t* BuiltInHomePage() { return L"" TROVAN_HOME_PAGE; }
