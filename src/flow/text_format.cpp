/*
 * Builds display texts. It fills placeholders one value after another in a single left-to-right
 * pass, scales byte counts to the largest binary unit below them, and splits seconds into seconds,
 * minutes and seconds, or fractional hours.
 */
#include "flow/text_format.h"

#include <cwchar>

#include "flow/flow_texts.h"

namespace {

constexpr uint64_t kKibibyte = 1024;
constexpr uint64_t kMebibyte = 1024 * kKibibyte;
constexpr uint64_t kGibibyte = 1024 * kMebibyte;
constexpr int32_t kSecondsPerMinute = 60;
constexpr int32_t kSecondsPerHour = 3600;

// A number with two decimals, rounded as printf rounds ("%.2f").
std::wstring TwoDecimals(double value) {
    wchar_t text[64];
    // The buffer size is given in wide characters, not bytes.
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%.2f", value);
    return text;
}

}  // namespace

std::wstring FillPlaceholders(const std::wstring& format, std::initializer_list<std::wstring> values) {
    std::wstring out;
    out.reserve(format.size() + 32);
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        const wchar_t following = i + 1 < format.size() ? format[i + 1] : L'\0';
        if (c == L'%' && (following == L's' || following == L'd')) {
            // Once the values run out, further placeholders are dropped but still skipped.
            if (next != values.end()) out += *next++;
            ++i;
        } else if (c == L'%' && following == L'%') {
            out += L'%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring FormatSize(uint64_t bytes) {
    if (bytes < kKibibyte) return kSizeBelowOneKilobyte;
    // Whole kibibytes plus one: 1024 gives 1 + 1 = 2, and 1500 gives 1 + 1 = 2.
    if (bytes < kMebibyte) return std::to_wstring((bytes >> 10) + 1) + kKilobyteUnit;
    // Example: 1572864 bytes / 1048576 gives "1.50" before the unit.
    if (bytes < kGibibyte) return TwoDecimals(static_cast<double>(bytes) / static_cast<double>(kMebibyte)) + kMegabyteUnit;
    return TwoDecimals(static_cast<double>(bytes) / static_cast<double>(kGibibyte)) + kGigabyteUnit;
}

std::wstring FormatSizeSigned(int64_t bytes) {
    if (bytes < 0) return kSizeBelowOneKilobyte;
    return FormatSize(static_cast<uint64_t>(bytes));
}

std::wstring FormatDuration(int32_t seconds) {
    // Negative counts also take this branch, since they are below sixty.
    if (seconds < kSecondsPerMinute) return FillPlaceholders(kSecondsFormat, {std::to_wstring(seconds)});
    if (seconds >= kSecondsPerHour) {
        // Example: 5400 / 3600 gives "1.50".
        return TwoDecimals(static_cast<double>(seconds) / static_cast<double>(kSecondsPerHour)) + kHoursUnit;
    }
    // Example: 125 seconds fill the format with "2" and "5".
    return FillPlaceholders(kMinutesSecondsFormat,
                            {std::to_wstring(seconds / kSecondsPerMinute), std::to_wstring(seconds % kSecondsPerMinute)});
}
