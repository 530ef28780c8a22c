/*
 * Reads and writes the one-line release statement that CONFIG.minisig carries as its trusted
 * comment. FormatReleaseStatement builds the line from a ReleaseStatement after checking its
 * identifiers and times. ParseReleaseStatement splits a line on single spaces, requires the seven
 * known keys in fixed order, tolerates unknown keys after them, and converts the values with the
 * same digit and identifier rules. A line that Format gives back therefore parses to the same
 * fields, and nothing reaches the output unless every check passes.
 */
#include "trust/release_statement.h"

#include <limits>
#include <vector>

namespace trust {

namespace {

const char kFormat[] = "1";
const size_t kMaxIdentifier = 128;

bool ParseUnsigned(std::string_view text, uint64_t* value) {
    // Only plain decimal is read: empty text, more than 20 digits (the most a uint64_t needs) or a
    // leading zero is refused, so "0" is read but "007" is not and each number has one spelling.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Refuses before result * 10 + digit could pass the maximum: with result at
        // 1844674407370955161, a last digit above 5 fails here and 5 gives exactly UINT64_MAX.
        if (result > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

bool ParseTime(std::string_view text, int64_t* value) {
    uint64_t result = 0;
    // The times are signed in the struct, so a value above INT64_MAX is refused rather than
    // wrapped to a negative time.
    if (!ParseUnsigned(text, &result) || result > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return false;
    }
    *value = static_cast<int64_t>(result);
    return true;
}

}  // namespace

bool IsStatementIdentifier(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdentifier) return false;
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

bool FormatReleaseStatement(const ReleaseStatement& statement, std::string* text) {
    if (text == nullptr || !IsStatementIdentifier(statement.package) || !IsStatementIdentifier(statement.channel) ||
        statement.issued < 0 || statement.expires <= statement.issued) {
        return false;
    }
    *text = std::string("release=") + kFormat + " package=" + statement.package + " channel=" + statement.channel +
            " serial=" + std::to_string(statement.serial) + " issued=" + std::to_string(statement.issued) +
            " expires=" + std::to_string(statement.expires) + " length=" + std::to_string(statement.length);
    return true;
}

bool ParseReleaseStatement(std::string_view text, ReleaseStatement* statement) {
    if (statement == nullptr) return false;
    std::vector<std::string_view> words;
    size_t start = 0;
    // The <= makes a trailing space yield a final empty word, and two spaces yield an empty word
    // between; such words have no '=' and are refused below, while empty text gives one word and
    // fails the count.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    static const char* const kKeys[] = {"release", "package", "channel", "serial", "issued", "expires", "length"};
    const size_t keyCount = sizeof(kKeys) / sizeof(kKeys[0]);
    if (words.size() < keyCount) return false;

    std::string_view values[keyCount];
    for (size_t i = 0; i < words.size(); ++i) {
        const size_t equals = words[i].find('=');
        if (equals == std::string_view::npos || equals == 0) return false;
        const std::string_view key = words[i].substr(0, equals);
        // The first seven words must carry exactly these keys in this order; a missing, renamed or
        // moved key refuses the whole line.
        if (i < keyCount) {
            if (key != kKeys[i]) return false;
            values[i] = words[i].substr(equals + 1);
        } else {
            // A later word may not repeat a key this format reads: a reader that took the last
            // of two values would see another statement than one that took the first.
            for (const char* known : kKeys) {
                if (key == known) return false;
            }
        }
    }

    ReleaseStatement parsed;
    // values[] only views into text; parsed receives the fields and is copied out only after every
    // value passed, so *statement is untouched on failure.
    if (values[0] != kFormat || !IsStatementIdentifier(values[1]) || !IsStatementIdentifier(values[2]) ||
        !ParseUnsigned(values[3], &parsed.serial) || !ParseTime(values[4], &parsed.issued) ||
        !ParseTime(values[5], &parsed.expires) || !ParseUnsigned(values[6], &parsed.length) ||
        parsed.expires <= parsed.issued) {
        return false;
    }
    parsed.package.assign(values[1].data(), values[1].size());
    parsed.channel.assign(values[2].data(), values[2].size());
    *statement = parsed;
    return true;
}

}  // namespace trust
