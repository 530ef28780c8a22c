/*
 * Wraps libsodium's incremental generic hash as an unkeyed 32-byte BLAKE2b. Construct the object,
 * call Update any number of times, then call Finish or FinishHex once. After that, Update does
 * nothing and Finish returns an empty string. ToHex and SameHexDigest handle the text form of
 * digests.
 */
#include "trust/blake2b.h"

#include "trust/sodium_ready.h"

namespace trust {

Blake2b256::Blake2b256() {
    // libsodium has to be initialised before its hash state is set up.
    SodiumReady();
    crypto_generichash_init(&state_, nullptr, 0, kDigestBytes);
}

void Blake2b256::Update(const void* data, size_t count) {
    if (finished_ || count == 0) return;
    crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), count);
}

std::string Blake2b256::Finish() {
    std::string digest(kDigestBytes, '\0');
    if (finished_) return std::string();
    crypto_generichash_final(&state_, reinterpret_cast<unsigned char*>(&digest[0]), kDigestBytes);
    finished_ = true;
    return digest;
}

std::string Blake2b256::FinishHex() { return ToHex(Finish()); }

std::string Blake2b256Hex(std::string_view bytes) {
    Blake2b256 hash;
    hash.Update(bytes);
    return hash.FinishHex();
}

std::string ToHex(std::string_view bytes) {
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(&hex[0], hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    hex.pop_back();
    return hex;
}

bool SameHexDigest(std::string_view one, std::string_view other) {
    // Two empty strings do not match, so a missing stored digest never equals a computed one.
    // Example: "Ab09" matches "aB09". "zz" does not match "zz", because every position must be a
    // hex digit.
    if (one.size() != other.size() || one.empty()) return false;
    for (size_t i = 0; i < one.size(); ++i) {
        char a = one[i];
        char b = other[i];
        if (a >= 'A' && a <= 'F') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'F') b = static_cast<char>(b - 'A' + 'a');
        const bool hexDigit = (a >= '0' && a <= '9') || (a >= 'a' && a <= 'f');
        if (!hexDigit || a != b) return false;
    }
    return true;
}

}  // namespace trust
