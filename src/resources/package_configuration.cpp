#include "resources/package_configuration.h"

#include <cwctype>
#include <limits>
#include <utility>

#include "resources/resource_name.h"

namespace {

bool IsHexDigest(const std::wstring& text) {
    if (text.size() != 32) return false;
    for (wchar_t c : text) {
        if (!std::iswxdigit(c)) return false;
    }
    return true;
}

bool IsBlank(const std::wstring& line) {
    for (wchar_t c : line) {
        if (!std::iswspace(c)) return false;
    }
    return true;
}

// The fields as they stand, before the manifest parser clamps them into their types: a length
// of -1 or a start near 2^63 is a broken line, not a range to ask for.
bool IsRangeToAskFor(const std::vector<std::wstring>& fields) {
    const int64_t start = fields.size() > 3 ? ParseManifestInteger(fields[3]) : 0;
    const int64_t length = fields.size() > 4 ? ParseManifestInteger(fields[4]) : 0;
    const int64_t longest = std::numeric_limits<int32_t>::max();
    if (start == -1) return length >= 0 && length <= longest;  // the whole package file
    return start >= 0 && length > 0 && length <= longest && start <= std::numeric_limits<int64_t>::max() - length;
}

// The fields after the sixth: the first well-formed "b2:" (64 hex digits) and "n:" (decimal, at
// most 18 digits) are the content's BLAKE2b-256 and size; anything else is left as it stands.
void ReadCheckFields(const std::vector<std::wstring>& fields, std::wstring* digest, int64_t* size) {
    for (size_t i = 6; i < fields.size(); ++i) {
        const std::wstring& field = fields[i];
        if (digest->empty() && field.size() == 3 + 64 && field.compare(0, 3, L"b2:") == 0) {
            bool hex = true;
            for (size_t k = 3; k < field.size(); ++k) hex = hex && std::iswxdigit(field[k]);
            if (hex) *digest = field.substr(3);
        } else if (*size < 0 && field.size() > 2 && field.size() <= 2 + 18 && field.compare(0, 2, L"n:") == 0) {
            int64_t read = 0;
            bool digits = true;
            for (size_t k = 2; k < field.size() && digits; ++k) {
                digits = field[k] >= L'0' && field[k] <= L'9';
                read = read * 10 + (field[k] - L'0');
            }
            if (digits) *size = read;
        }
    }
}

// Why the line is no usable entry; false when it is one.
bool WhySkipped(const std::wstring& line, SkippedLineReason* reason) {
    if (IsBlank(line)) {
        *reason = SkippedLineReason::Blank;
        return true;
    }
    const std::vector<std::wstring> fields = SplitManifestText(line, L"=");
    if (fields.size() < 2) {
        *reason = SkippedLineReason::TooFewFields;
    } else if (!IsHexDigest(fields[1])) {
        *reason = SkippedLineReason::NotADigest;
    } else if (!IsRangeToAskFor(fields)) {
        *reason = SkippedLineReason::NoRange;
    } else {
        return false;
    }
    return true;
}

// The lines of the text, each with its number: a line ends at CR LF, LF or a lone CR; an end of
// the text right after a line end starts no line.
template <typename Visit>
void ForEachLine(const std::wstring& text, Visit visit) {
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(L"\r\n", at);
        const size_t stop = end == std::wstring::npos ? text.size() : end;
        visit(++number, text.substr(at, stop - at));
        if (end == std::wstring::npos) break;
        at = end + (text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n' ? 2 : 1);
    }
}

}  // namespace

const char* SkippedLineReasonText(SkippedLineReason reason) {
    switch (reason) {
    case SkippedLineReason::Blank: return "blank";
    case SkippedLineReason::TooFewFields: return "fewer than two fields";
    case SkippedLineReason::NotADigest: return "no digest";
    case SkippedLineReason::NoRange: return "no range to ask for";
    }
    return "unknown";
}

bool ReadPackageConfiguration(const std::wstring& text, PackageConfigurationReading* reading) {
    PackageConfigurationReading read;
    // A byte order mark that survived decoding (written twice, or in the ANSI code page) would
    // become part of the first name.
    const size_t begin = !text.empty() && text[0] == L'\uFEFF' ? 1 : 0;
    ForEachLine(text.substr(begin), [&read](size_t number, const std::wstring& line) {
        SkippedLineReason reason;
        if (!WhySkipped(line, &reason)) {
            const size_t before = read.entries.size();
            ParseResourceList(line, &read.entries);
            if (read.entries.size() == before + 1) {
                ResoureConfigInfo& entry = read.entries.back();
                ReadCheckFields(SplitManifestText(line, L"="), &entry.strongDigest, &entry.size);
            }
            return;
        }
        ++read.skippedLines;
        if (read.firstSkipped.size() < kShownSkippedLines) {
            SkippedConfigurationLine skipped;
            skipped.lineNumber = number;
            skipped.reason = reason;
            skipped.text = line.substr(0, kSkippedLineShownChars);
            read.firstSkipped.push_back(std::move(skipped));
        }
    });
    *reading = PackageConfigurationReading();
    bool usable = false;
    std::vector<std::wstring> gameNames;
    std::vector<std::wstring> launcherNames;
    for (const ResoureConfigInfo& entry : read.entries) {
        usable = usable || IsSafeResourceName(entry.name);
        (IsLauncherCategory(entry.category) ? launcherNames : gameNames).push_back(entry.name);
    }
    if (!usable) return false;
    if (FindNameConflict(gameNames, nullptr, nullptr) || FindNameConflict(launcherNames, nullptr, nullptr))
        return false;
    *reading = std::move(read);
    return true;
}

bool ParsePackageConfiguration(const std::wstring& text, std::vector<ResoureConfigInfo>* entries) {
    PackageConfigurationReading reading;
    const bool ok = ReadPackageConfiguration(text, &reading);
    *entries = std::move(reading.entries);
    return ok;
}
