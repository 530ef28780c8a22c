/*
 * Reads and writes secret key files in minisign's layout: a comment line, then one base64 blob
 * holding the signature, key derivation and checksum tags, a scrypt salt, the two scrypt costs and
 * a sealed part made of the key id, the 64-byte secret key and a 32-byte BLAKE2b checksum.
 * FormatSecretKeyFile fills the blob, takes the checksum over the plain key and, given a
 * passphrase, XORs the sealed part with an scrypt stream. ParseSecretKeyFile undoes that XOR using
 * the costs stored in the file and takes a matching checksum as proof of the right passphrase.
 * KeyBlob finds and checks the blob for both parsing and IsEncryptedSecretKeyFile.
 */
#include "secret_key.h"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "trust/sodium_ready.h"

namespace {

const size_t kSaltBytes = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
const size_t kChecksumBytes = 32;
// key id, secret key, checksum: the part the passphrase encrypts.
const size_t kSealedBytes = trust::kKeyIdBytes + 64 + kChecksumBytes;
// Blob layout in order: two bytes each for the signature, derivation and checksum tags, then the
// salt, then eight bytes each of opsLimit and memLimit, then the sealed part. So the salt starts
// at 6 and the sealed part at 6 + kSaltBytes + 16.
const size_t kBlobBytes = 2 + 2 + 2 + kSaltBytes + 8 + 8 + kSealedBytes;
const char kUnencryptedComment[] = "qxsign secret key, not encrypted";
const char kEncryptedComment[] = "qxsign encrypted secret key";

void PutLittleEndian(uint64_t value, unsigned char* out) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Walks from byte 7 down so byte 0 lands lowest, the reverse of PutLittleEndian: bytes 01 00 00 00
// 00 00 00 00 give 1.
uint64_t GetLittleEndian(const unsigned char* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}

// BLAKE2b over the signature tag, the key id and the 64-byte key, 32 bytes long; the temporary
// copy is wiped afterwards.
void Checksum(const SecretKey& secret, unsigned char* out) {
    unsigned char checked[2 + trust::kKeyIdBytes + 64];
    std::memcpy(checked, "Ed", 2);
    std::memcpy(checked + 2, secret.keyId.data(), trust::kKeyIdBytes);
    std::memcpy(checked + 2 + trust::kKeyIdBytes, secret.key.data(), 64);
    crypto_generichash(out, kChecksumBytes, checked, sizeof checked, nullptr, 0);
    sodium_memzero(checked, sizeof checked);
}

// XORs the sealed part with the scrypt stream of the passphrase.
bool Seal(const std::string& passphrase, const unsigned char* salt, uint64_t opsLimit, uint64_t memLimit,
          unsigned char* sealed) {
    // XOR is its own inverse, so the same call seals in FormatSecretKeyFile and unseals in
    // ParseSecretKeyFile; a memLimit read from a file that does not fit size_t is refused rather
    // than cut short.
    std::vector<unsigned char> stream(kSealedBytes);
    if (memLimit > SIZE_MAX ||
        crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), passphrase.data(), passphrase.size(), salt,
                                           opsLimit, static_cast<size_t>(memLimit)) != 0) {
        return false;
    }
    for (size_t i = 0; i < kSealedBytes; ++i) sealed[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
    return true;
}

// The base64 line of a key file (the first line that is not a comment).
bool KeyBlob(const std::string& text, std::vector<unsigned char>* blob) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // CRLF line ends are accepted; blank and comment lines are skipped, and only the first
        // other line is decoded.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.compare(0, std::strlen(trust::kUntrustedCommentPrefix),
                                         trust::kUntrustedCommentPrefix) == 0) {
            continue;
        }
        // Three bytes of slack let a slightly longer decoding finish, so the length test rejects
        // it; stop must reach the line's end, so trailing characters are rejected too.
        blob->assign(kBlobBytes + 3, 0);
        size_t decoded = 0;
        const char* stop = nullptr;
        const bool ok = sodium_base642bin(blob->data(), blob->size(), line.data(), line.size(), nullptr, &decoded,
                                          &stop, sodium_base64_VARIANT_ORIGINAL) == 0 &&
                        stop == line.data() + line.size() && decoded == kBlobBytes;
        blob->resize(decoded);
        // A failed decode short-circuits before the tag comparisons, so a short blob is never read
        // past its end.
        return ok && std::memcmp(blob->data(), "Ed", 2) == 0 && std::memcmp(blob->data() + 4, "B2", 2) == 0;
    }
    return false;
}

}  // namespace

// Only the 64-byte key is wiped; the key id stays as it is.
SecretKey::~SecretKey() { sodium_memzero(key.data(), key.size()); }

trust::PublicKey SecretKey::Public() const {
    trust::PublicKey result;
    result.keyId = keyId;
    crypto_sign_ed25519_sk_to_pk(result.key.data(), key.data());
    return result;
}

bool GenerateKeyPair(SecretKey* secret) {
    if (secret == nullptr || !trust::SodiumReady()) return false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    if (crypto_sign_keypair(publicKey, secret->key.data()) != 0) return false;
    // The key id is random, not derived from the key pair.
    randombytes_buf(secret->keyId.data(), secret->keyId.size());
    return true;
}

KeyDerivationCost SensitiveKeyDerivation() {
    return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE, crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

bool FormatSecretKeyFile(const SecretKey& secret, const std::string& passphrase, std::string* text) {
    if (text == nullptr || !trust::SodiumReady()) return false;
    std::vector<unsigned char> blob(kBlobBytes, 0);
    unsigned char* p = blob.data();
    std::memcpy(p, "Ed", 2);
    // Without a passphrase the derivation tag is two zero bytes, and the cost fields stay zero
    // because the blob starts zeroed.
    std::memcpy(p + 2, passphrase.empty() ? "\0\0" : "Sc", 2);
    std::memcpy(p + 4, "B2", 2);
    unsigned char* salt = p + 6;
    randombytes_buf(salt, kSaltBytes);
    const KeyDerivationCost cost = SensitiveKeyDerivation();
    if (!passphrase.empty()) {
        PutLittleEndian(cost.opsLimit, salt + kSaltBytes);
        PutLittleEndian(cost.memLimit, salt + kSaltBytes + 8);
    }
    unsigned char* sealed = salt + kSaltBytes + 16;
    std::memcpy(sealed, secret.keyId.data(), trust::kKeyIdBytes);
    std::memcpy(sealed + trust::kKeyIdBytes, secret.key.data(), 64);
    // The checksum is taken over the plain key before sealing, so it is sealed along with it.
    Checksum(secret, sealed + trust::kKeyIdBytes + 64);
    if (!passphrase.empty() && !Seal(passphrase, salt, cost.opsLimit, cost.memLimit, sealed)) {
        sodium_memzero(blob.data(), blob.size());
        return false;
    }
    // ENCODED_LEN counts a terminating NUL, which pop_back drops after encoding.
    std::string base64(sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&base64[0], base64.size(), blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
    base64.pop_back();
    sodium_memzero(blob.data(), blob.size());
    *text = std::string(trust::kUntrustedCommentPrefix) + (passphrase.empty() ? kUnencryptedComment : kEncryptedComment) +
            "\n" + base64 + "\n";
    return true;
}

bool IsEncryptedSecretKeyFile(const std::string& text) {
    std::vector<unsigned char> blob;
    return KeyBlob(text, &blob) && std::memcmp(blob.data() + 2, "Sc", 2) == 0;
}

SecretKeyRead ParseSecretKeyFile(const std::string& text, const std::string& passphrase, SecretKey* secret) {
    if (secret == nullptr || !trust::SodiumReady()) return SecretKeyRead::kMalformed;
    std::vector<unsigned char> blob;
    if (!KeyBlob(text, &blob)) return SecretKeyRead::kMalformed;
    const bool encrypted = std::memcmp(blob.data() + 2, "Sc", 2) == 0;
    // Only the Sc tag or two zero bytes are accepted as the derivation tag.
    if (!encrypted && std::memcmp(blob.data() + 2, "\0\0", 2) != 0) return SecretKeyRead::kMalformed;
    const unsigned char* salt = blob.data() + 6;
    unsigned char* sealed = blob.data() + 6 + kSaltBytes + 16;
    if (encrypted) {
        // Kept apart from a wrong passphrase so Sign can say that an empty one was given.
        if (passphrase.empty()) return SecretKeyRead::kNeedsPassphrase;
        // The costs come from the file, not from SensitiveKeyDerivation, so keys made with other
        // costs still open.
        if (!Seal(passphrase, salt, GetLittleEndian(salt + kSaltBytes), GetLittleEndian(salt + kSaltBytes + 8), sealed)) {
            sodium_memzero(blob.data(), blob.size());
            return SecretKeyRead::kDerivationFailed;
        }
    }
    SecretKey read;
    std::memcpy(read.keyId.data(), sealed, trust::kKeyIdBytes);
    std::memcpy(read.key.data(), sealed + trust::kKeyIdBytes, 64);
    unsigned char expected[kChecksumBytes];
    Checksum(read, expected);
    const unsigned char* stored = sealed + trust::kKeyIdBytes + 64;
    // A wrong passphrase unseals to bytes whose checksum does not match.
    bool holds = sodium_memcmp(expected, stored, kChecksumBytes) == 0;
    if (!encrypted && !holds && sodium_is_zero(stored, kChecksumBytes)) {
        // minisign leaves the checksum of a key it does not encrypt at zero; such a key holds
        // when its public half is the one its seed gives.
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char again[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(publicKey, again, read.key.data());
        // The first 32 bytes of the read key are the seed, and all 64 bytes are rebuilt from it;
        // they match only when the stored second half is the public key that seed gives.
        holds = sodium_memcmp(again, read.key.data(), sizeof again) == 0;
        sodium_memzero(again, sizeof again);
    }
    sodium_memzero(blob.data(), blob.size());
    // An encrypted key that fails the checksum reads as a wrong passphrase, since a damaged file
    // looks the same; an unencrypted one reads as malformed.
    if (!holds) return encrypted ? SecretKeyRead::kWrongPassphrase : SecretKeyRead::kMalformed;
    // The caller's key is set only on success.
    secret->keyId = read.keyId;
    secret->key = read.key;
    return SecretKeyRead::kOk;
}
