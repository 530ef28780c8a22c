#include "resources/resource_name.h"

#include <windows.h>

#include <cwctype>
#include <map>

namespace {

bool IsForbiddenCharacter(wchar_t c) {
    if (c < 0x20) return true;
    switch (c) {
        case L'<': case L'>': case L':': case L'"': case L'/': case L'|': case L'?': case L'*':
            return true;
        default:
            return false;
    }
}

bool EqualsIgnoringCase(const std::wstring& text, const wchar_t* word) {
    size_t i = 0;
    for (; word[i] != L'\0'; ++i) {
        if (i >= text.size() || std::towupper(text[i]) != std::towupper(word[i])) return false;
    }
    return i == text.size();
}

// Windows opens the device for these names whatever extension follows ("nul.txt" is NUL),
// and ignores spaces before the extension.
bool IsReservedDeviceName(const std::wstring& component) {
    std::wstring stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* word : kPlain) {
        if (EqualsIgnoringCase(stem, word)) return true;
    }
    if (stem.size() != 4) return false;
    if (!EqualsIgnoringCase(stem.substr(0, 3), L"COM") && !EqualsIgnoringCase(stem.substr(0, 3), L"LPT")) {
        return false;
    }
    const wchar_t digit = stem[3];
    // Superscript one, two and three count as digits here too.
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
}

bool IsSafeComponent(const std::wstring& component) {
    if (component.empty() || component == L"." || component == L"..") return false;
    for (const wchar_t c : component) {
        if (IsForbiddenCharacter(c)) return false;
    }
    // Windows drops trailing dots and spaces, so "a." would open "a".
    if (component.back() == L'.' || component.back() == L' ') return false;
    return !IsReservedDeviceName(component);
}

}  // namespace

bool IsSafeResourceName(const std::wstring& name) {
    if (name.empty()) return false;
    // A leading backslash (root, UNC, \\?\ and \\.\ prefixes) gives an empty first component, a
    // drive letter a forbidden colon: both fail below.
    size_t start = 0;
    while (true) {
        const size_t end = name.find(L'\\', start);
        const std::wstring component =
            name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!IsSafeComponent(component)) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

std::wstring FoldNameCase(const std::wstring& name) {
    if (name.empty()) return name;
    std::wstring folded(name.size(), L'\0');
    // The invariant upper case, as the file system's own comparison uses (no language rules).
    const int n = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                                 &folded[0], static_cast<int>(folded.size()));
    if (n <= 0) return name;
    folded.resize(static_cast<size_t>(n));
    return folded;
}

bool FindNameConflict(const std::vector<std::wstring>& names, std::wstring* first, std::wstring* second) {
    // Folded name -> the first name written that way, for files and for the folders above them.
    std::map<std::wstring, std::wstring> files;
    std::map<std::wstring, std::wstring> folders;
    auto report = [&](const std::wstring& a, const std::wstring& b) {
        if (first != nullptr) *first = a;
        if (second != nullptr) *second = b;
        return true;
    };
    for (const std::wstring& name : names) {
        const std::wstring folded = FoldNameCase(name);
        auto file = files.emplace(folded, name);
        if (!file.second && file.first->second != name) return report(file.first->second, name);
        auto folder = folders.find(folded);
        if (folder != folders.end()) return report(name, folder->second);
        for (size_t slash = folded.find(L'\\'); slash != std::wstring::npos; slash = folded.find(L'\\', slash + 1)) {
            const std::wstring above = folded.substr(0, slash);
            auto clash = files.find(above);
            if (clash != files.end()) return report(clash->second, name);
            folders.emplace(above, name);
        }
    }
    return false;
}
