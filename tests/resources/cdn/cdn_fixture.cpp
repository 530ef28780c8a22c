/*
 * Implements the CDN test helpers. PackTree runs qxpack.exe over a game and a launcher folder into
 * the served CDN folder, reads the package address from the program's output, and signs the
 * configuration that address names. SignServedAddress maps such an address back to a file under
 * CdnRoot() before signing. ReadConfiguration parses a packed tree's qx_config.txt into lines
 * keyed by name.
 */
#include "resources/cdn/cdn_fixture.h"

#include "app/md5.h"
#include "app/text_helpers.h"
#include "support/files.h"
#include "support/nginx.h"
#include "support/processes.h"

namespace cdntest {

using namespace testsupport;

std::string Md5OfBytes(const std::string& bytes) { return WideToAnsi(Md5Hex(bytes)); }

std::wstring PackTree(const std::wstring& gameFolder, const std::wstring& launcherFolder, const std::wstring& tree,
                      std::string* log, const std::wstring& extraArguments) {
    std::wstring out = CdnRoot() + tree;
    // Removing the output first means a failed run cannot leave behind an older tree that would
    // pass for a fresh one.
    RemoveTree(out);
    std::wstring command = Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(gameFolder) + L" " +
                           Quote(launcherFolder) + L" " + Quote(out) + L" " + CdnUrl() + tree + L" " + extraArguments;
    std::string output;
    int code = RunProcess(command, &output);
    if (log) *log = output;
    if (code != 0) return L"";
    const std::string marker = "package address: ";
    // The address is the rest of the line after the marker. If no CR or LF follows, end is npos
    // and substr takes everything to the end of the output.
    size_t at = output.find(marker);
    if (at == std::string::npos) return L"";
    size_t end = output.find_first_of("\r\n", at);
    const std::wstring address = AnsiToWide(output.substr(at + marker.size(), end - at - marker.size()));
    if (!SignServedAddress(address)) {
        if (log) *log += "\nsigning the configuration failed";
        return L"";
    }
    return address;
}

bool SignServedAddress(const std::wstring& address, const ReleaseSigning& how) {
    const std::wstring base = CdnUrl();
    // Only addresses under CdnUrl() map to a local file. The rest of the URL is joined to
    // CdnRoot() with '/' turned into '\\': CdnUrl() + "t/config/x.txt" becomes CdnRoot() +
    // "t\\config\\x.txt".
    if (address.compare(0, base.size(), base) != 0) return false;
    std::wstring path = CdnRoot() + address.substr(base.size());
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return SignRelease(path, how);
}

std::map<std::wstring, std::vector<std::wstring>> ReadConfiguration(const std::wstring& tree) {
    std::map<std::wstring, std::vector<std::wstring>> lines;
    std::wstring text;
    Utf8ToWide(ReadAll(CdnRoot() + tree + L"\\config\\qx_config.txt").c_str(), &text);
    std::vector<std::wstring> rows;
    SplitText(text, L"\r\n", &rows);
    for (const std::wstring& row : rows) {
        std::vector<std::wstring> fields;
        SplitText(row, L"=", &fields);
        // The first field is the key and the remaining fields are its values. Rows that split into
        // nothing are skipped, and a later row with the same name replaces the earlier one.
        if (fields.empty()) continue;
        std::wstring name = fields[0];
        fields.erase(fields.begin());
        lines[name] = fields;
    }
    return lines;
}

}  // namespace cdntest
