/*
 * Maps the trust file to and from a TrustState. ReadTrustFile reads at most 1 KiB, parses it and
 * turns every outcome into the state CheckRelease takes, while WriteTrustFile formats a state and
 * replaces the file in one step. Only a missing file gives the default state; an unreadable or
 * unparsable one gives signedAccepted with no known serial.
 */
#include "trust/trust_file.h"

#include <limits>

#include "trust/blake2b.h"
#include "trust/replace_file.h"

namespace trust {

const wchar_t kTrustFileName[] = L"release_trust.txt";

namespace {

// A whole file is at most 107 bytes (7 + 20 digits + LF + 14 + 64 hex + LF), so anything over 1024
// counts as damaged.
const size_t kMaxTrustFileBytes = 1024;
const char kSerialKey[] = "serial=";
const char kDigestKey[] = "configuration=";

bool IsLowerHexDigest(const std::string& text) {
    if (text.size() != 2 * Blake2b256::kDigestBytes) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string FormatTrustFile(const TrustState& state) {
    return std::string(kSerialKey) + std::to_string(state.serial) + "\n" + kDigestKey + state.configurationDigest + "\n";
}

bool ParseTrustFile(const std::string& text, TrustState* state) {
    if (state == nullptr) return false;
    const size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos || text.compare(0, sizeof(kSerialKey) - 1, kSerialKey) != 0) return false;
    const std::string serialText = text.substr(sizeof(kSerialKey) - 1, firstEnd - (sizeof(kSerialKey) - 1));
    const std::string rest = text.substr(firstEnd + 1);
    if (rest.empty() || rest.back() != '\n' || rest.compare(0, sizeof(kDigestKey) - 1, kDigestKey) != 0) return false;
    // sizeof counts the key's terminating zero, so this also drops the final LF: a 79-byte rest
    // leaves 79 - 15 = 64 digest characters, and a third line would stay inside and fail the hex
    // check.
    const std::string digest = rest.substr(sizeof(kDigestKey) - 1, rest.size() - sizeof(kDigestKey));
    if (!IsLowerHexDigest(digest)) return false;

    // The serial follows the same plain-decimal and overflow rules as the release statement's
    // numbers.
    if (serialText.empty() || serialText.size() > 20 || (serialText.size() > 1 && serialText[0] == '0')) return false;
    uint64_t serial = 0;
    for (char c : serialText) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (serial > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        serial = serial * 10 + digit;
    }
    state->signedAccepted = true;
    state->serialKnown = true;
    state->serial = serial;
    state->configurationDigest = digest;
    return true;
}

TrustFileRead ReadTrustFile(const std::wstring& path) {
    TrustFileRead read;
    std::string text;
    switch (ReadSmallFile(path, kMaxTrustFileBytes, &text)) {
        case SmallFileRead::kMissing:
            read.status = TrustFileStatus::kMissing;
            return read;
        case SmallFileRead::kRead:
            if (ParseTrustFile(text, &read.state)) {
                read.status = TrustFileStatus::kRead;
                return read;
            }
            break;
        case SmallFileRead::kUnreadable:
            break;
    }
    read.status = TrustFileStatus::kDamaged;
    // Any partly parsed state is dropped; serialKnown stays false, so WriteTrustFile refuses to
    // write this state back.
    read.state = TrustState();
    read.state.signedAccepted = true;
    return read;
}

bool WriteTrustFile(const std::wstring& path, const TrustState& state) {
    // An unknown serial or a digest that is not 64 lower-case hex digits is never written, so a
    // damaged state cannot be saved as a file that reads as whole.
    if (!state.serialKnown || !IsLowerHexDigest(state.configurationDigest)) return false;
    return ReplaceFileWith(path, FormatTrustFile(state));
}

}  // namespace trust
