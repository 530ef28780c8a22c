#pragma once

// How the CDN's package configuration is read. Publishers write it with all kinds of tools: a
// byte order mark, mixed line ends, blank lines, comments, extra fields, categories in any case
// or none, repeated names, lower-case digests. Every line that is a usable entry is taken; every
// other line is left out and counted, never guessed at:
//   - a blank line, or one of fewer than two fields (a comment, a name alone);
//   - a line whose digest is not 32 hexadecimal digits (no file could ever match it);
//   - a line whose range cannot be asked for: a start of 0 or more needs a length of 1 to
//     2^31 - 1 that ends within 64 bits; a start of -1 is the whole package file (fetched
//     without a Range header) with a length of 0 to 2^31 - 1; any other start is refused.
// Of the fields after the sixth, a well-formed "b2:" (BLAKE2b-256, 64 hex digits) and "n:" (the
// unpacked size in decimal) are read into the entry's strongDigest and size, and the file is
// then checked against them; any other further field, or one of these that is malformed, is
// left as it stands (the file is then checked against its MD5).
// A text in which no line is an entry (an HTML page, an error text), or in which no entry has a
// safe name, is no package configuration. Names that would meet on a disk that ignores letter
// case refuse the whole text: every update would fail on the same file for every player.
// Reading never removes anything itself; the resource manager lets a configuration from which
// a line was left out delete no installed file, since the line may have named it.

#include <cstddef>
#include <string>
#include <vector>

#include "resources/resource_manifest.h"

// Why a line of a configuration was left out.
enum class SkippedLineReason {
    Blank,        // empty, or white space only
    TooFewFields, // fewer than two fields: a comment, a name alone
    NotADigest,   // the second field is not 32 hexadecimal digits
    NoRange,      // the range cannot be asked for
};

// Short lower-case words for a reason ("no range"), for console output and logs.
const char* SkippedLineReasonText(SkippedLineReason reason);

struct SkippedConfigurationLine {
    size_t lineNumber = 0;  // from 1, every CR LF, LF or lone CR ending a line
    SkippedLineReason reason = SkippedLineReason::Blank;
    std::wstring text;      // the line as it stands, cut after kSkippedLineShownChars characters
};

// Lines shown of those left out (the count covers them all), and how much of each.
constexpr size_t kShownSkippedLines = 5;
constexpr size_t kSkippedLineShownChars = 120;

struct PackageConfigurationReading {
    std::vector<ResoureConfigInfo> entries;  // the usable entries, in text order, repeats kept
    size_t skippedLines = 0;
    std::vector<SkippedConfigurationLine> firstSkipped;  // the first kShownSkippedLines of them
};

// Reads a configuration's text (its byte order mark already dropped). False, with *reading
// emptied, when the text is no package configuration (see above).
bool ReadPackageConfiguration(const std::wstring& text, PackageConfigurationReading* reading);

// The entries of ReadPackageConfiguration alone.
bool ParsePackageConfiguration(const std::wstring& text, std::vector<ResoureConfigInfo>* entries);
