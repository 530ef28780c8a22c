#pragma once

// A publisher's secret key in minisign's secret key format, so keys made by either tool sign
// with the other: an "untrusted comment: " line, then base64 of
//   "Ed" | key derivation ("Sc": scrypt, or two zero bytes: not encrypted) | "B2" |
//   32-byte salt | opslimit (8 bytes, little-endian) | memlimit (8 bytes, little-endian) |
//   key id (8) | Ed25519 secret key (64) | checksum (32)
// where the checksum is BLAKE2b-256 of "Ed" | key id | secret key, and under "Sc" the last 104
// bytes are XORed with scrypt(passphrase, salt, opslimit, memlimit) (libsodium's
// crypto_pwhash_scryptsalsa208sha256). A wrong passphrase shows as a checksum that does not hold.
// minisign writes the checksum of an unencrypted key as zeros; such a key is checked by deriving
// its public half from its seed instead.

#include <array>
#include <string>

#include "trust/minisign_format.h"

struct SecretKey {
    trust::KeyId keyId{};
    std::array<unsigned char, 64> key{};  // libsodium's form: seed, then the public key

    ~SecretKey();
    trust::PublicKey Public() const;
};

// A new key pair from the system's random source; false when it gives none.
bool GenerateKeyPair(SecretKey* secret);

// Cost of the key derivation for a new encrypted key: libsodium's "sensitive" limits, what
// minisign uses too (about 1 GiB of memory and a few seconds).
struct KeyDerivationCost {
    unsigned long long opsLimit;
    size_t memLimit;
};
KeyDerivationCost SensitiveKeyDerivation();

// The key file's text; an empty passphrase writes it unencrypted. False when the derivation
// failed (out of memory).
bool FormatSecretKeyFile(const SecretKey& secret, const std::string& passphrase, std::string* text);

enum class SecretKeyRead {
    kOk,
    kMalformed,
    kNeedsPassphrase,  // encrypted, and no passphrase was given
    kWrongPassphrase,  // the checksum does not hold (or the file was damaged)
    kDerivationFailed, // scrypt refused the file's limits or ran out of memory
};
// `passphrase` is used only when the key is encrypted.
SecretKeyRead ParseSecretKeyFile(const std::string& text, const std::string& passphrase, SecretKey* secret);
// True when the file's key is encrypted (false too for a file that is not a secret key).
bool IsEncryptedSecretKeyFile(const std::string& text);
