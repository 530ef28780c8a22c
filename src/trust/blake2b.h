#pragma once

// BLAKE2b-256: libsodium's generic hash with a 32-byte output and no key. The configuration's
// `b2:` field and the trust file carry it as 64 lower-case hex digits. Fed in pieces, so a file
// is hashed as it is read or inflated; one object hashes one message (Finish ends it).

#include <sodium.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trust {

class Blake2b256 {
public:
    static constexpr size_t kDigestBytes = 32;

    Blake2b256();
    Blake2b256(const Blake2b256&) = delete;
    Blake2b256& operator=(const Blake2b256&) = delete;

    void Update(const void* data, size_t count);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // The 32 digest bytes; the object takes no more input afterwards.
    std::string Finish();
    // The digest as 64 lower-case hex digits.
    std::string FinishHex();

private:
    crypto_generichash_state state_;
    bool finished_ = false;
};

std::string Blake2b256Hex(std::string_view bytes);

// Lower-case hex of the bytes (libsodium's constant-time encoder).
std::string ToHex(std::string_view bytes);

// True when both are the same hex digits, ignoring letter case (the configuration's digests are
// compared as text; a publisher's tool may write either case).
bool SameHexDigest(std::string_view one, std::string_view other);

}  // namespace trust
