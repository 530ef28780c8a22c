#pragma once

// The public key and detached signature files of minisign, so that publishers and operators can
// check a published tree with that independent tool, and their verification with libsodium.
//
// Public key file: an "untrusted comment: " line, then base64 of "Ed", an 8-byte key id and the
// 32-byte Ed25519 public key.
// Signature file (CONFIG.minisig): an "untrusted comment: " line; base64 of "ED", the key id and
// the 64-byte Ed25519 signature of the BLAKE2b-512 digest of the file; a "trusted comment: " line;
// base64 of the 64-byte global signature, which signs the file's signature followed by the
// trusted comment's text, so the comment cannot be changed either. Lines end with LF (a CR
// before it is dropped). The legacy algorithm "Ed" (the file's bytes signed directly) is not
// accepted: everything this system signs is prehashed, and a second form would only widen what a
// forged file may try.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trust {

constexpr size_t kKeyIdBytes = 8;
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
// What a signature file may hold at most: four lines, the trusted comment the longest.
constexpr size_t kMaxSignatureFileBytes = 16 * 1024;

extern const char kUntrustedCommentPrefix[];  // "untrusted comment: "
extern const char kTrustedCommentPrefix[];    // "trusted comment: "

using KeyId = std::array<unsigned char, kKeyIdBytes>;

struct PublicKey {
    KeyId keyId{};
    std::array<unsigned char, kPublicKeyBytes> key{};
};

// Reads a public key from its base64 line or from a whole key file's text (comment lines are
// skipped; the first other line is the key). False for anything else.
bool ParsePublicKey(std::string_view text, PublicKey* key);
// The key file's text: the comment line and the key line, each ending with LF.
std::string FormatPublicKeyFile(const PublicKey& key, std::string_view untrustedComment);
// The key line alone (56 characters, starting "RW").
std::string PublicKeyLine(const PublicKey& key);
// The key id as minisign shows it: 16 upper-case hex digits of the id read as a little-endian
// 64-bit number.
std::string KeyIdText(const KeyId& keyId);

struct DetachedSignature {
    KeyId keyId{};
    std::array<unsigned char, kSignatureBytes> signature{};        // of BLAKE2b-512(file)
    std::string trustedComment;                                     // without its prefix
    std::array<unsigned char, kSignatureBytes> globalSignature{};  // of signature || comment
};

enum class SignatureFileParse {
    kOk,
    kMalformed,             // not the four lines of a signature file, or too long
    kUnsupportedAlgorithm,  // well formed, but not the prehashed Ed25519 form "ED"
};
SignatureFileParse ParseSignatureFile(std::string_view bytes, DetachedSignature* signature);
// The signature file's text. The untrusted comment and the trusted comment must not hold a line
// break or a zero byte (false then).
bool FormatSignatureFile(const DetachedSignature& signature, std::string_view untrustedComment, std::string* text);

// The 64-byte BLAKE2b-512 digest the file signature signs.
std::string PrehashForSignature(std::string_view fileBytes);
// The file signature over these bytes holds for this key (the key ids are not compared here).
bool VerifyFileSignature(const PublicKey& key, const DetachedSignature& signature, std::string_view fileBytes);
// The global signature over the file signature and the trusted comment holds for this key.
bool VerifyCommentSignature(const PublicKey& key, const DetachedSignature& signature);

}  // namespace trust
