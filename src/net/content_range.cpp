/*
 * Parses a Content-Range value of the form "bytes FIRST-LAST/TOTAL" by moving one index through
 * the string and failing at the first character that does not fit. ContentRangeMatches then uses
 * that parse to check that an answer holds exactly the bytes that were asked for.
 */
#include "net/content_range.h"

#include <cwctype>
#include <limits>

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// Decimal digits at *at (at least one) into a non-negative 64-bit value; false on overflow.
bool ReadNumber(const std::wstring& text, size_t* at, int64_t* value) {
    const int64_t limit = std::numeric_limits<int64_t>::max();
    size_t i = *at;
    int64_t result = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // This is the same test as result * 10 + digit <= limit, done without overflowing. With
        // result 922337203685477580, digit 7 gives exactly the maximum and passes, while digit 8
        // fails.
        if (result > (limit - digit) / 10) return false;
        result = result * 10 + digit;
    }
    if (i == *at) return false;
    *at = i;
    *value = result;
    return true;
}

}  // namespace

bool ParseContentRange(const std::wstring& value, ContentRange* range) {
    size_t at = 0;
    while (at < value.size() && IsSpace(value[at])) ++at;
    static const wchar_t kUnit[] = L"bytes";
    // The unit is compared case-insensitively against lowercase "bytes", so "BYTES 0-9/10" parses.
    for (const wchar_t* unit = kUnit; *unit != L'\0'; ++unit, ++at) {
        if (at >= value.size() || std::towlower(value[at]) != *unit) return false;
    }
    if (at >= value.size() || !IsSpace(value[at])) return false;
    while (at < value.size() && IsSpace(value[at])) ++at;

    ContentRange parsed;
    if (!ReadNumber(value, &at, &parsed.first)) return false;
    if (at >= value.size() || value[at] != L'-') return false;
    ++at;
    if (!ReadNumber(value, &at, &parsed.last)) return false;
    if (at >= value.size() || value[at] != L'/') return false;
    ++at;
    // A "*" leaves total at its default of -1, which turns off the check against TOTAL further
    // down.
    if (at < value.size() && value[at] == L'*') {
        ++at;
    } else if (!ReadNumber(value, &at, &parsed.total)) {
        return false;
    }
    while (at < value.size() && IsSpace(value[at])) ++at;
    if (at != value.size()) return false;
    if (parsed.last < parsed.first) return false;
    // With a total of 100, "bytes 0-99/100" passes and "bytes 0-100/100" fails.
    if (parsed.total >= 0 && parsed.last >= parsed.total) return false;
    if (range != nullptr) *range = parsed;
    return true;
}

bool ContentRangeMatches(const std::wstring& value, int64_t start, uint32_t length) {
    ContentRange range;
    if (length == 0 || !ParseContentRange(value, &range)) return false;
    // Returning early for a length of 0 keeps length - 1 from being -1. For start 100 and length
    // 50, only "bytes 100-149/..." matches.
    return range.first == start && range.last - range.first == static_cast<int64_t>(length) - 1;
}
