/*
 * Decides whether the client or the home page may be started. Any elevation other than Normal
 * refuses both, and the home page also needs an address that IsWebAddress accepts. IsWebAddress
 * moves one index through the scheme, the host, an optional port and the tail, in that order, and
 * each part starts where the previous one ended.
 */
#include "flow/outside_starts.h"

namespace {

// Only the text's letters are lowered, so the prefix must be lowercase. length is written only on
// a match.
bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix, size_t* length) {
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size()) return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != prefix[i]) return false;
    }
    *length = i;
    return true;
}

bool IsHostCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
}

bool IsHexOrColon(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F') || c == L':' || c == L'.';
}

// A character an address may carry after its host (RFC 3986's unreserved, reserved and "%").
bool IsAddressCharacter(wchar_t c) {
    if (c <= L' ' || c >= 0x7F) return false;
    switch (c) {
        case L'"': case L'<': case L'>': case L'\\': case L'^': case L'`': case L'{': case L'|': case L'}':
            return false;
        default:
            return true;
    }
}

}  // namespace

bool IsWebAddress(const std::wstring& address) {
    size_t at = 0;
    if (!StartsWithIgnoringCase(address, L"https://", &at) && !StartsWithIgnoringCase(address, L"http://", &at))
        return false;
    // The host.
    const size_t hostStart = at;
    if (at < address.size() && address[at] == L'[') {
        ++at;
        while (at < address.size() && IsHexOrColon(address[at])) ++at;
        if (at >= address.size() || address[at] != L']' || at == hostStart + 1) return false;
        ++at;
    } else {
        while (at < address.size() && IsHostCharacter(address[at])) ++at;
        if (at == hostStart || address[hostStart] == L'.' || address[hostStart] == L'-') return false;
    }
    // The port.
    if (at < address.size() && address[at] == L':') {
        const size_t portStart = ++at;
        while (at < address.size() && address[at] >= L'0' && address[at] <= L'9') ++at;
        if (at == portStart || at - portStart > 5) return false;
    }
    if (at == address.size()) return true;
    if (address[at] != L'/' && address[at] != L'?' && address[at] != L'#') return false;
    for (; at < address.size(); ++at)
        if (!IsAddressCharacter(address[at])) return false;
    return true;
}

OutsideStart DecideOutsideStart(OutsideProgram program, Elevation elevation, const std::wstring& homePage) {
    // Elevation is checked before the address, so an elevated launcher refuses even a valid home
    // page.
    if (elevation != Elevation::Normal) return OutsideStart::RefusedElevated;
    if (program == OutsideProgram::HomePage && !IsWebAddress(homePage)) return OutsideStart::NoAddress;
    return OutsideStart::Start;
}
