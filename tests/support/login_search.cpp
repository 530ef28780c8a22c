/*
 * Looks for a login in files and registry values by plain substring search over raw bytes.
 * LoginNeedles turns the login map into byte strings: the token, the restart's base64 login text
 * and its command-line form, and the token's percent-encoded forms, then each of those again as
 * UTF-16 bytes. LoginFoundInFolder walks a folder tree and LoginFoundInRegistry walks two registry
 * trees, both with those needles. Both add each hit to one growing text as "place; ".
 */
#include "support/login_search.h"

#include <windows.h>

#include <cstdint>

#include "handover/restart_handover.h"
#include "app/text_helpers.h"
#include "support/files.h"

namespace testsupport {

namespace {

// Larger files are skipped without being read; 64 * 1024 * 1024 is 67,108,864 bytes.
constexpr int64_t kLargestScannedFile = 64 * 1024 * 1024;

// True as soon as any needle occurs anywhere in the bytes; an empty needle list gives false.
bool HoldsLogin(const std::string& bytes, const std::vector<std::string>& needles) {
    for (const std::string& needle : needles) {
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

// `folder` must end in a backslash for `folder + leaf` to form a path, which is why each subfolder
// is passed on with one appended. Files whose attributes cannot be read are passed over.
void ScanFolder(const std::wstring& folder, const std::vector<std::string>& needles, std::string* found) {
    for (const std::wstring& leaf : ListFolder(folder)) {
        const std::wstring path = folder + leaf;
        if (IsFolderOnDisk(path)) {
            ScanFolder(path + L"\\", needles, found);
            continue;
        }
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) continue;
        // Joins the two 32-bit halves: high 1 and low 0 give 4,294,967,296 bytes, far over the
        // limit.
        const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (size > kLargestScannedFile) continue;
        std::string bytes;
        // A failed read counts as no hit; each hit adds its UTF-8 path followed by "; ".
        if (ReadBytes(path, &bytes) && HoldsLogin(bytes, needles)) *found += ToUtf8(path) + "; ";
    }
}

// Links are opened as themselves, never followed: the registry has links that lead in circles.
void ScanKey(HKEY parent, const std::wstring& name, const std::wstring& shown, const std::vector<std::string>& needles,
             std::string* found) {
    // A key that cannot be opened for reading is skipped together with everything below it.
    HKEY key = nullptr;
    if (::RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ, &key) != ERROR_SUCCESS) return;
    // Room for 16384 wide characters of value name and 64 KiB of data for each value.
    std::vector<wchar_t> valueName(16384);
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        // Both lengths are in-out, so they are reset to the buffer sizes before every call; the
        // call writes back the real lengths.
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        const LONG result = ::RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, nullptr, data.data(),
                                            &dataLength);
        if (result == ERROR_MORE_DATA) continue;  // larger than any login-bearing value
        if (result != ERROR_SUCCESS) break;  // the end, or a key that lists no more
        // The raw bytes are matched whatever the value's type, so both the ANSI and the UTF-16
        // needles can hit.
        if (HoldsLogin(std::string(reinterpret_cast<const char*>(data.data()), dataLength), needles)) {
            *found += ToUtf8(shown) + "\\" + ToUtf8(std::wstring(valueName.data(), nameLength)) + "; ";
        }
    }
    // Subkey names are gathered first and scanned afterwards, so this key's listing ends before
    // recursion opens its children.
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        wchar_t child[256];
        DWORD childLength = 256;
        // Any failure, including the end of the list, stops the listing.
        if (::RegEnumKeyExW(key, i, child, &childLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(child, childLength);
    }
    // Each child is opened relative to this key, while `shown` builds the readable path, e.g.
    // "HKCU\Software\X".
    for (const std::wstring& child : children) ScanKey(key, child, shown + L"\\" + child, needles, found);
    ::RegCloseKey(key);
}

// Every byte but a letter or a digit as "%XX", as an address would carry the text.
std::string PercentEncodeAll(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken unsigned, so c >> 4 stays within 0..15 for bytes above 127.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            out += static_cast<char>(c);
        } else {
            // The high nibble comes first: '-' (0x2D) gives "%2D", so "a-b" becomes "a%2Db".
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Builds the narrow needles first, then appends a UTF-16 copy of each, so the result has twice as
// many entries as `narrow`.
std::vector<std::string> LoginNeedles(const LaunchArgumentMap& login) {
    const std::string base64 = MakeRestartLogin(login);
    const std::string& token = login.Value("token");
    std::vector<std::string> narrow = {token, base64, ToUtf8(EncodeLaunchArgumentValue(AnsiToWide(base64)))};
    // The token percent-encoded, as the launcher's reader would decode it, and wholly, as an
    // address would carry it (each only where it differs from the plain token).
    for (const std::string& encoded : {ToUtf8(EncodeLaunchArgumentValue(AnsiToWide(token))), PercentEncodeAll(token)})
        if (encoded != token) narrow.push_back(encoded);
    std::vector<std::string> needles = narrow;
    for (const std::string& text : narrow) {
        const std::wstring wide = AnsiToWide(text);
        // The UTF-16 form is the wide string's raw bytes, sizeof(wchar_t) per character, matching
        // text written through wide APIs.
        needles.push_back(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)));
    }
    return needles;
}

std::string LoginFoundInFolder(const std::wstring& folder, const LaunchArgumentMap& login) {
    std::string found;
    // An empty folder gives an empty result instead of a scan starting from "\".
    if (folder.empty()) return found;
    // Adds the trailing backslash that ScanFolder relies on when it is missing.
    ScanFolder(folder.back() == L'\\' ? folder : folder + L"\\", LoginNeedles(login), &found);
    return found;
}

std::string LoginFoundInRegistry(const LaunchArgumentMap& login) {
    const std::vector<std::string> needles = LoginNeedles(login);
    std::string found;
    // The empty subkey name opens HKEY_CURRENT_USER itself; of HKEY_LOCAL_MACHINE, only the
    // Software branch is walked.
    ScanKey(HKEY_CURRENT_USER, L"", L"HKCU", needles, &found);
    ScanKey(HKEY_LOCAL_MACHINE, L"Software", L"HKLM\\Software", needles, &found);
    return found;
}

}  // namespace testsupport
