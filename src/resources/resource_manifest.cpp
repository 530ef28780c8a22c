/*
 * Reads and writes the name=md5 manifest text, builds package addresses on the CDN and computes
 * the resource hash. ParseResourceList cuts text into lines and then fields with
 * SplitManifestText, reading number fields through ParseManifestInteger; LoadResourceList feeds it
 * a file's text. SerializeResourceList writes back only name and digest, so folder, ranges and
 * category do not survive a round trip through version.txt. ComputeResourceHash reads version.txt
 * afresh rather than taking an in-memory list.
 */
#include "resources/resource_manifest.h"

#include <algorithm>
#include <cwctype>
#include <limits>

#include "app/text_helpers.h"
#include "resources/file_store.h"

const wchar_t kGameManifestFileName[] = L"version.txt";
const wchar_t kPackageDataFileName[] = L"qx_game.qxpkg";

std::vector<std::wstring> SplitManifestText(const std::wstring& text, const wchar_t* delimiters) {
    std::vector<std::wstring> pieces;
    const std::wstring set(delimiters);
    size_t pos = 0;
    while (true) {
        // Skipping delimiters before each piece means leading, trailing and repeated delimiters
        // yield no empty pieces: "a==b" cut at "=" gives "a" and "b".
        pos = text.find_first_not_of(set, pos);
        if (pos == std::wstring::npos) break;
        const size_t end = text.find_first_of(set, pos);
        pieces.push_back(text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos));
        if (end == std::wstring::npos) break;
        pos = end;
    }
    return pieces;
}

int64_t ParseManifestInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // Accumulated as a negative number, whose range holds the most negative value.
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const int digit = text[i] - L'0';
        // After clamping, the remaining digits are still consumed, so parsing stops at the same
        // first non-digit.
        if (clamped) continue;
        // The test keeps value * 10 - digit from going below the minimum. For
        // "-9223372036854775808" the last step has value -922337203685477580 and digit 8; the
        // bound is the same number, so it passes and reaches the minimum exactly.
        if (value < (lowest + digit) / 10) {
            clamped = true;
            value = lowest;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // A positive magnitude of 2^63 cannot be negated, so it clamps: "9223372036854775808" returns
    // the 64-bit maximum.
    if (value == lowest) return std::numeric_limits<int64_t>::max();
    return -value;
}

namespace {

int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::max<int64_t>(std::numeric_limits<int32_t>::min(),
                                                  std::min<int64_t>(std::numeric_limits<int32_t>::max(), value)));
}

}  // namespace

bool ParseResourceList(const std::wstring& text, ResoureConfigList* list) {
    if (list == nullptr) return false;
    for (const std::wstring& line : SplitManifestText(text, L"\r\n")) {
        const std::vector<std::wstring> fields = SplitManifestText(line, L"=");
        // A line with a name but no digest, or made only of "=", adds nothing.
        if (fields.size() < 2) continue;
        ResoureConfigInfo entry;
        entry.name = fields[0];
        entry.md5 = fields[1];
        if (fields.size() > 2) entry.folder = fields[2];
        if (fields.size() > 3) entry.rangeStart = ParseManifestInteger(fields[3]);
        // A length beyond 32 bits clamps: "5000000000" becomes 2147483647.
        if (fields.size() > 4) entry.rangeLength = ClampToInt32(ParseManifestInteger(fields[4]));
        if (fields.size() > 5) entry.category = fields[5];
        list->push_back(std::move(entry));
    }
    return true;
}

bool LoadResourceList(const std::wstring& path, ResoureConfigList* list) {
    std::wstring text;
    if (list == nullptr || !ReadTextFile(path, &text)) return false;
    return ParseResourceList(text, list);
}

bool SerializeResourceList(const ResoureConfigList& list, std::wstring* text) {
    // Appends to whatever `text` already holds; the caller supplies an empty string for a fresh
    // file.
    if (text == nullptr || list.empty()) return false;
    for (const ResoureConfigInfo& entry : list) {
        *text += entry.name;
        *text += L'=';
        *text += entry.md5;
        *text += L"\r\n";
    }
    return true;
}

bool IsLauncherCategory(const std::wstring& category) {
    static const wchar_t kLauncher[] = L"launcher";
    // Length is checked first (8, the literal minus its terminator), then each character
    // lower-cased, so "Launcher" matches and "launchers" does not.
    if (category.size() != sizeof(kLauncher) / sizeof(kLauncher[0]) - 1) return false;
    for (size_t i = 0; i < category.size(); ++i) {
        if (std::towlower(category[i]) != kLauncher[i]) return false;
    }
    return true;
}

std::wstring GetPackageBaseUrl(const std::wstring& packageUrl) {
    // Backslashes become "/" before the cut, so that an address written with backslashes loses
    // its file name and folder like any other instead of being cut back to its scheme.
    std::wstring base = packageUrl;
    std::replace(base.begin(), base.end(), L'\\', L'/');
    for (int level = 0; level < 2; ++level) {  // the file name, then the configuration's folder
        const size_t slash = base.rfind(L'/');
        if (slash != std::wstring::npos) base.erase(slash);
    }
    return base + L'/';
}

std::wstring MakePackageDataUrl(const std::wstring& baseUrl, const std::wstring& folder) {
    std::wstring url = baseUrl;
    if (!folder.empty()) url += folder + L'/';
    return url + kPackageDataFileName;
}

std::wstring ComputeResourceHash(const std::wstring& rootDirectory) {
    ResoureConfigList entries;
    if (!LoadResourceList(rootDirectory + kGameManifestFileName, &entries)) return std::wstring();
    // The stable sort keeps entries of equal name in file order, so their digests join in that
    // order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ResoureConfigInfo& a, const ResoureConfigInfo& b) { return a.name < b.name; });
    std::wstring digests;
    for (const ResoureConfigInfo& entry : entries) digests += entry.md5;
    return Md5Hex(WideToAnsi(digests));
}
