#pragma once

// The lines of a package configuration as qxpack writes and reads them:
//   name=md5=folder=rangeStart=rangeLength=category[=further fields]
// The launcher reads the first six fields and ignores the rest, so a release can carry further
// digest fields (each "prefix:value") that newer tools check. FormatConfigLine is the one place
// a line is written; DigestFields is the one place a new line's further fields are made, and
// CheckDigestFields the one place a line's fields are checked against content.

#include <cstdint>
#include <string>
#include <vector>

#include "app/digest.h"
#include "trust/blake2b.h"

struct ConfigLine {
    std::wstring name;  // relative, backslash-separated
    std::wstring md5;   // 32 upper-case hex digits
    std::wstring folder;
    int64_t rangeStart = 0;
    int64_t rangeLength = 0;
    std::wstring category;
    // Fields after the category, as they stand: a reused line keeps them unchanged.
    std::vector<std::wstring> extra;
};

// What is known of a file's content once every byte went through a ContentDigester.
struct ContentDigests {
    std::wstring md5;
    std::wstring blake2b;  // BLAKE2b-256, 64 lower-case hex digits
    int64_t size = 0;
};

// Digests a file's content as it streams past (packing reads it, verifying inflates it).
class ContentDigester {
public:
    ContentDigester();
    void Update(const void* data, size_t count);
    ContentDigests Finish();

private:
    Md5Digest md5_;
    trust::Blake2b256 blake2b_;
    int64_t size_ = 0;
};

// The further fields a new line carries for its content: "b2:" and its BLAKE2b-256, "n:" and its
// unpacked size. A launcher that knows them checks the file against them instead of the MD5.
std::vector<std::wstring> DigestFields(const ContentDigests& digests);

// Compares a line's digest and its further digest fields with the content's: empty text when
// they agree, otherwise what differs. A further field of an unknown kind is a difference: the
// content cannot be shown to match it.
std::wstring CheckDigestFields(const ConfigLine& line, const ContentDigests& content);

// The line in its written form, ending with CR LF.
std::wstring FormatConfigLine(const ConfigLine& line);

// Parses configuration text (UTF-8 decoded by the caller). Lines are separated by any run of CR
// and LF. A line that the launcher would read differently from qxpack (fewer than six fields,
// an empty field, a range that is not a decimal number) is an error naming its line number.
bool ParseConfigText(const std::wstring& text, std::vector<ConfigLine>* lines, std::vector<std::wstring>* errors);

// Reads and parses a configuration file; false with a reason when it cannot be read or parsed.
bool ReadConfigFile(const std::wstring& path, std::vector<ConfigLine>* lines, std::vector<std::wstring>* errors);
