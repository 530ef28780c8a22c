/*
 * Turns request addresses into what WinINet needs. ParseRequestUrl canonicalises an address and
 * splits it into server, object, port and scheme. RequestFlagsFor derives the open flags from
 * those parts, and HostOfAddress derives the log's server name from them. AddTimeParameter works
 * on the address text alone.
 */
#include "net/request_url.h"

#include <vector>

// With stamp 5: "h/p" gives "h/p?t=5", "h/p?a=1" gives "h/p?a=1&t=5", and "h/p?" gives "h/p?t=5".
std::wstring AddTimeParameter(const std::wstring& url, const std::wstring& stamp) {
    if (url.find(L'?') == std::wstring::npos) return url + L"?t=" + stamp;
    if (url.find(L'=') != std::wstring::npos) return url + L"&t=" + stamp;
    return url + L"t=" + stamp;
}

bool ParseRequestUrl(const std::wstring& url, RequestUrlParts* out) {
    if (out == nullptr || url.empty()) return false;
    // This leaves room for every character to become a three-character escape. If it is still too
    // small, the call fails with ERROR_INSUFFICIENT_BUFFER and sets size to the length it needs,
    // and one retry is made with that length plus one.
    DWORD size = static_cast<DWORD>(url.size() * 3 + 16);
    std::vector<wchar_t> canonical(size);
    if (!::InternetCanonicalizeUrlW(url.c_str(), canonical.data(), &size, ICU_BROWSER_MODE)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        canonical.assign(size + 1, L'\0');
        size = static_cast<DWORD>(canonical.size());
        if (!::InternetCanonicalizeUrlW(url.c_str(), canonical.data(), &size, ICU_BROWSER_MODE)) return false;
    }

    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = 1;  // nonzero lengths with null pointers: point into the text
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    // A length of 0 means the canonical text is read up to its terminating null. The returned
    // parts point into canonical and are copied out before it goes.
    if (!::InternetCrackUrlW(canonical.data(), 0, 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    if (parts.lpszHostName == nullptr || parts.dwHostNameLength == 0) return false;

    RequestUrlParts result;
    result.server.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (parts.lpszUrlPath != nullptr) result.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) result.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (result.object.empty() || result.object[0] != L'/') result.object.insert(0, L"/");
    result.port = parts.nPort;
    result.secureScheme = parts.nScheme == INTERNET_SCHEME_HTTPS;
    *out = result;
    return true;
}

DWORD RequestFlagsFor(const RequestUrlParts& parts) {
    // An http address that names port 443 is still opened with TLS.
    const DWORD connection = (parts.secureScheme || parts.port == INTERNET_DEFAULT_HTTPS_PORT)
                                 ? INTERNET_FLAG_SECURE
                                 : INTERNET_FLAG_EXISTING_CONNECT;
    // No automatic logon (an address a server names could otherwise draw the player's Windows
    // credentials through NTLM or Negotiate), no cookies kept or sent, and never a dialog.
    return connection | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_NO_COOKIES |
           INTERNET_FLAG_NO_UI;
}

std::wstring HostOfAddress(const std::wstring& url) {
    RequestUrlParts parts;
    if (!ParseRequestUrl(url, &parts)) return L"(no address)";
    return parts.server + L":" + std::to_wstring(parts.port);
}
