/*
 * Copies an argument text for the log character by character. Where LoginKeyAt finds a login key
 * with its "=", the key is kept and the mask replaces the value up to ValueEnd. Unmasked text is
 * collected and converted to UTF-8 in runs.
 */
#include "app/log_arguments.h"

#include <cwctype>

#include "app/text_helpers.h"

const char kLogMask[] = "*****";

namespace {

const wchar_t* const kLoginKeys[] = {L"token", L"sid", L"fcext", L"LOGIN_DATA"};

bool IsKeyCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
}

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool IsSpace(wchar_t c) { return std::iswspace(c) != 0; }

// The length of the login key with its "=" that starts at `at`, or 0.
size_t LoginKeyAt(const std::wstring& text, size_t at) {
    // A key character just before `at` means the match would be the tail of a longer word, such as
    // "mytoken=".
    if (at > 0 && IsKeyCharacter(text[at - 1])) return 0;
    for (const wchar_t* key : kLoginKeys) {
        size_t i = 0;
        while (key[i] != L'\0' && at + i < text.size() && LowerAscii(text[at + i]) == LowerAscii(key[i])) ++i;
        // For "TOKEN=abc" at 0, i reaches 5 on "token" and text[5] is "=", so 6 is returned,
        // covering "TOKEN=".
        if (key[i] == L'\0' && at + i < text.size() && text[at + i] == L'=') return i + 1;
    }
    return 0;
}

// Where the value that starts at `from` ends: at white space outside quotation marks that is
// followed by a piece holding "=", or by nothing but white space.
size_t ValueEnd(const std::wstring& text, size_t from) {
    size_t at = from;
    bool quoted = false;
    while (at < text.size()) {
        const wchar_t c = text[at];
        if (c == L'"') quoted = !quoted;
        if (!quoted && IsSpace(c)) {
            size_t piece = at;
            while (piece < text.size() && IsSpace(text[piece])) ++piece;
            if (piece == text.size()) return at;
            size_t pieceEnd = piece;
            while (pieceEnd < text.size() && !IsSpace(text[pieceEnd])) ++pieceEnd;
            // Example: in "token=a b c=d", the piece "b" holds no "=", so scanning moves past it;
            // the next space is followed by "c=d", so the value "a b" is masked whole.
            if (text.find(L'=', piece) < pieceEnd) return at;
            at = pieceEnd;
            continue;
        }
        ++at;
    }
    return at;
}

}  // namespace

std::string ArgumentsForLog(const std::wstring& text) {
    std::wstring kept;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t key = LoginKeyAt(text, at);
        if (key == 0) {
            kept += text[at];
            ++at;
            continue;
        }
        kept.append(text, at, key);
        out += ToUtf8(kept);
        out += kLogMask;
        kept.clear();
        // Scanning resumes at the value's end, so the following space and the next pair are copied
        // as usual.
        at = ValueEnd(text, at + key);
    }
    out += ToUtf8(kept);
    return out;
}
