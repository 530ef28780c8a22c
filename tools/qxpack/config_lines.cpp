/*
 * Reads, writes and checks the name=md5=folder=start=length=category lines of a package
 * configuration. ReadConfigFile loads a file's bytes, drops a UTF-8 byte order mark and decodes
 * the text, then hands it to ParseConfigText. ParseConfigText splits the text into rows and each
 * row into '=' fields, and it records one error per bad row instead of stopping at the first.
 * ContentDigester accumulates MD5, BLAKE2b-256 and a byte count over streamed data, and Finish
 * collects them once the last chunk has gone through Update. DigestFields turns those results into
 * a new line's further fields, and CheckDigestFields compares a line back against them.
 */
#include "config_lines.h"

#include "app/text_helpers.h"
#include "framework/file.h"

namespace {

// Accepts only ASCII digits, with no sign or spaces. It allows at most 18 of them, so result * 10
// + digit cannot overflow: 999999999999999999 is below 2^63. Empty text fails, and on failure
// *value is left unchanged.
bool ParseDecimal(const std::wstring& text, int64_t* value) {
    if (text.empty() || text.size() > 18) return false;
    int64_t result = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        result = result * 10 + (c - L'0');
    }
    *value = result;
    return true;
}

// A further field "prefix:value" split at its first colon; false when it has none.
bool SplitField(const std::wstring& field, std::wstring* prefix, std::wstring* value) {
    // Only the first colon splits, so "b2:a:b" gives prefix "b2" and value "a:b".
    size_t colon = field.find(L':');
    if (colon == std::wstring::npos) return false;
    *prefix = field.substr(0, colon);
    *value = field.substr(colon + 1);
    return true;
}

}  // namespace

ContentDigester::ContentDigester() = default;

// Both digests see the same bytes, and size_ totals the counts over every call.
void ContentDigester::Update(const void* data, size_t count) {
    md5_.Add(data, count);
    blake2b_.Update(data, count);
    size_ += static_cast<int64_t>(count);
}

ContentDigests ContentDigester::Finish() {
    ContentDigests result;
    result.md5 = md5_.Hex();
    result.blake2b = AnsiToWide(blake2b_.FinishHex());
    result.size = size_;
    return result;
}

std::vector<std::wstring> DigestFields(const ContentDigests& digests) {
    // The size is written in decimal so that ParseDecimal in CheckDigestFields can read it back;
    // for example, a 1536-byte file gives "n:1536".
    return {L"b2:" + digests.blake2b, L"n:" + std::to_wstring(digests.size)};
}

// Reports only the first difference. The MD5 is checked first, then the further fields in line
// order, so a line with no further fields is judged by its MD5 alone.
std::wstring CheckDigestFields(const ConfigLine& line, const ContentDigests& content) {
    // This is an exact text comparison, so letter case counts.
    if (line.md5 != content.md5) return L"content digest " + content.md5 + L", the line says " + line.md5;
    for (const std::wstring& field : line.extra) {
        std::wstring prefix;
        std::wstring value;
        if (!SplitField(field, &prefix, &value)) return L"further field \"" + field + L"\" has no kind";
        if (prefix == L"n") {
            int64_t size = 0;
            // A size that is not plain decimal, or that has more than 18 digits, counts as a
            // mismatch and is reported as written.
            if (!ParseDecimal(value, &size) || size != content.size) {
                return L"content size " + std::to_wstring(content.size) + L", the line says " + value;
            }
        } else if (prefix == L"b2") {
            if (!trust::SameHexDigest(ToUtf8(value), ToUtf8(content.blake2b))) {
                return L"content BLAKE2b-256 " + content.blake2b + L", the line says " + value;
            }
        } else {
            return L"further field of an unknown kind: " + field;
        }
    }
    return L"";
}

// Writes the fields in the order ParseConfigText reads them. No field may hold '=', CR or LF,
// since any of them would change how the line splits when read back.
std::wstring FormatConfigLine(const ConfigLine& line) {
    std::wstring text = line.name + L"=" + line.md5 + L"=" + line.folder + L"=" + std::to_wstring(line.rangeStart) +
                        L"=" + std::to_wstring(line.rangeLength) + L"=" + line.category;
    for (const std::wstring& field : line.extra) text += L"=" + field;
    return text + L"\r\n";
}

// Keeps going after a bad row so that every error is listed. It returns false if any row failed,
// but the good rows are still appended to *lines.
bool ParseConfigText(const std::wstring& text, std::vector<ConfigLine>* lines, std::vector<std::wstring>* errors) {
    bool ok = true;
    size_t number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(L"\r\n", at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring row = text.substr(at, end - at);
        // A whole run of CR and LF is skipped at once, so blank lines are not counted: in
        // "a\r\n\r\nb" the row "b" is numbered 2.
        ++number;
        at = end;
        while (at < text.size() && (text[at] == L'\r' || text[at] == L'\n')) ++at;
        if (row.empty()) continue;
        std::vector<std::wstring> fields;
        size_t from = 0;
        for (;;) {
            size_t eq = row.find(L'=', from);
            // Splits at every '=', so "a==b" gives "a", "", "b", and the empty middle field fails
            // the check below.
            fields.push_back(row.substr(from, eq == std::wstring::npos ? std::wstring::npos : eq - from));
            if (eq == std::wstring::npos) break;
            from = eq + 1;
        }
        bool empty = false;
        for (const std::wstring& field : fields) empty = empty || field.empty();
        ConfigLine line;
        // Rows with more than six fields pass; the fields after the sixth are kept unchanged as
        // further fields.
        if (fields.size() < 6 || empty || !ParseDecimal(fields[3], &line.rangeStart) ||
            !ParseDecimal(fields[4], &line.rangeLength)) {
            errors->push_back(L"line " + std::to_wstring(number) + L" is not name=md5=folder=start=length=category: " +
                              row);
            ok = false;
            continue;
        }
        line.name = fields[0];
        line.md5 = fields[1];
        line.folder = fields[2];
        line.category = fields[5];
        line.extra.assign(fields.begin() + 6, fields.end());
        lines->push_back(line);
    }
    return ok;
}

// Returns a single reason for a file that cannot be read or is not UTF-8. For bad rows it returns
// one "path: ..." entry per row, and rows parsed before the failure stay in *lines.
bool ReadConfigFile(const std::wstring& path, std::vector<ConfigLine>* lines, std::vector<std::wstring>* errors) {
    fw::File file;
    int64_t length = 0;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.GetLength(&length)) {
        errors->push_back(L"cannot read " + path);
        return false;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    size_t done = 0;
    if (!file.Read(&bytes[0], bytes.size(), &done) || done != bytes.size()) {
        errors->push_back(L"cannot read " + path);
        return false;
    }
    // Without this, a byte order mark would become part of the first line's name.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::wstring text;
    if (!Utf8ToWide(bytes.c_str(), &text)) {
        errors->push_back(path + L" is not UTF-8 text");
        return false;
    }
    std::vector<std::wstring> problems;
    if (!ParseConfigText(text, lines, &problems)) {
        for (const std::wstring& problem : problems) errors->push_back(path + L": " + problem);
        return false;
    }
    return true;
}
