// BLAKE2b-256 as the configuration's b2: field and the trust file carry it.

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "trust/blake2b.h"

namespace {

TEST(Blake2b256, GivesTheKnownDigests) {
    // Reference values of BLAKE2b with a 32-byte output and no key.
    EXPECT_EQ(trust::Blake2b256Hex(""), "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
    EXPECT_EQ(trust::Blake2b256Hex("abc"), "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

TEST(Blake2b256, FedInPiecesGivesTheDigestOfTheWhole) {
    const std::string bytes = testsupport::PseudoRandomBytes(7, 300000, 1);
    const std::string whole = trust::Blake2b256Hex(bytes);
    // Piece sizes around 128, the BLAKE2b block length, cover partial, exact and overflowing
    // blocks; with 128, the 300000 bytes make 2343 full pieces and a 96-byte tail.
    for (size_t piece : {1u, 127u, 128u, 129u, 65536u}) {
        SCOPED_TRACE(piece);
        trust::Blake2b256 hash;
        for (size_t at = 0; at < bytes.size(); at += piece) hash.Update(bytes.substr(at, piece));
        EXPECT_EQ(hash.FinishHex(), whole);
    }
    std::string changed = bytes;
    // Flipping the top bit of one byte in the middle must change the digest.
    changed[150000] = static_cast<char>(changed[150000] ^ 0x80);
    EXPECT_NE(trust::Blake2b256Hex(changed), whole);
}

TEST(Blake2b256, ComparesHexDigestsIgnoringLetterCase) {
    const std::string digest = trust::Blake2b256Hex("abc");
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(trust::SameHexDigest(digest, upper));
    // A digest missing its first character, or the digest of other input, does not match.
    EXPECT_FALSE(trust::SameHexDigest(digest, digest.substr(1)));
    EXPECT_FALSE(trust::SameHexDigest(digest, trust::Blake2b256Hex("abd")));
    // Empty and non-hex text never match, not even themselves, so a blank field passes no
    // comparison.
    EXPECT_FALSE(trust::SameHexDigest("", ""));
    EXPECT_FALSE(trust::SameHexDigest("zz", "zz"));
}

}  // namespace
