/*
 * Reads and writes minisign's public key and signature files with libsodium's base64 codec, and
 * checks their Ed25519 signatures. Lines splits the text, and each base64 line must decode to an
 * exact byte count. In each decoded blob, two bytes name the algorithm, followed by the key id and
 * then the key or signature. Verification first reduces the file to its BLAKE2b-512 prehash and
 * checks the file signature over that. It then separately checks the global signature over the
 * file signature and the trusted comment.
 */
#include "trust/minisign_format.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "trust/sodium_ready.h"

namespace trust {

const char kUntrustedCommentPrefix[] = "untrusted comment: ";
const char kTrustedCommentPrefix[] = "trusted comment: ";

namespace {

const char kKeyAlgorithm[] = "Ed";
const char kPrehashedAlgorithm[] = "ED";
// 2 + 8 + 32 = 42 bytes, which is 56 base64 characters.
const size_t kPublicKeyBlobBytes = 2 + kKeyIdBytes + kPublicKeyBytes;
// 2 + 8 + 64 = 74 bytes, which is 100 base64 characters.
const size_t kSignatureBlobBytes = 2 + kKeyIdBytes + kSignatureBytes;
const size_t kPrehashBytes = 64;

// Decodes exactly one base64 text (standard alphabet, padding as it falls) of exactly `size`
// bytes; nothing else may stand on the line.
bool DecodeExactly(std::string_view text, size_t size, std::string* out) {
    // Text longer than the base64 of size bytes could need is refused before decoding. For the
    // 42-byte key blob the cap is 4 * (14 + 2) = 64 characters.
    if (text.empty() || text.size() > 4 * (size / 3 + 2)) return false;
    out->assign(size + 3, '\0');
    size_t decoded = 0;
    const char* end = nullptr;
    // Fails when libsodium rejects the text, when decoding stops before the end of the line, or
    // when it yields any byte count other than size.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(&(*out)[0]), out->size(), text.data(), text.size(),
                          nullptr, &decoded, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || decoded != size) {
        return false;
    }
    out->resize(size);
    return true;
}

std::string Encode(const std::string& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminator
    return text;
}

// Lines at LF, a CR before it dropped; a last line without LF counts too.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Example: "a\r\nb" gives "a" and "b". "a\n" gives only "a", since start then equals the size.
    // "a\n\n" gives "a" and one empty line.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The explicit length 3 keeps the zero byte in the set; built from the literal alone, the view
// would stop before it.
bool HasLineBreakOrZero(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

bool ParsePublicKey(std::string_view text, PublicKey* key) {
    if (key == nullptr || text.size() > kMaxSignatureFileBytes) return false;
    for (std::string_view line : Lines(text)) {
        // Only the first line that is neither empty nor a comment is tried. If it fails to decode
        // or does not start with "Ed", the whole parse fails and later lines are not tried.
        if (line.empty() || StartsWith(line, kUntrustedCommentPrefix)) continue;
        std::string blob;
        if (!DecodeExactly(line, kPublicKeyBlobBytes, &blob) || blob.compare(0, 2, kKeyAlgorithm) != 0) return false;
        std::copy(blob.begin() + 2, blob.begin() + 2 + kKeyIdBytes, key->keyId.begin());
        std::copy(blob.begin() + 2 + kKeyIdBytes, blob.end(), key->key.begin());
        return true;
    }
    return false;
}

std::string PublicKeyLine(const PublicKey& key) {
    std::string blob(kKeyAlgorithm, 2);
    blob.append(reinterpret_cast<const char*>(key.keyId.data()), key.keyId.size());
    blob.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
    return Encode(blob);
}

std::string FormatPublicKeyFile(const PublicKey& key, std::string_view untrustedComment) {
    return std::string(kUntrustedCommentPrefix) + std::string(untrustedComment) + "\n" + PublicKeyLine(key) + "\n";
}

std::string KeyIdText(const KeyId& keyId) {
    std::string text;
    char digits[3];
    // Bytes are printed from last to first, so id bytes 01 02 03 04 05 06 07 08 give
    // "0807060504030201".
    for (size_t i = keyId.size(); i > 0; --i) {
        std::snprintf(digits, sizeof digits, "%02X", keyId[i - 1]);
        text += digits;
    }
    return text;
}

SignatureFileParse ParseSignatureFile(std::string_view bytes, DetachedSignature* signature) {
    if (signature == nullptr || bytes.size() > kMaxSignatureFileBytes) return SignatureFileParse::kMalformed;
    std::vector<std::string_view> lines = Lines(bytes);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() != 4 || !StartsWith(lines[0], kUntrustedCommentPrefix) ||
        !StartsWith(lines[2], kTrustedCommentPrefix)) {
        return SignatureFileParse::kMalformed;
    }
    std::string blob;
    std::string global;
    if (!DecodeExactly(lines[1], kSignatureBlobBytes, &blob) || !DecodeExactly(lines[3], kSignatureBytes, &global)) {
        return SignatureFileParse::kMalformed;
    }
    // sizeof the prefix array includes its terminator, hence the minus one.
    std::string_view comment = lines[2].substr(sizeof(kTrustedCommentPrefix) - 1);
    if (comment.find('\0') != std::string_view::npos) return SignatureFileParse::kMalformed;
    // The legacy "Ed" form is told apart from other garbage so that the caller can report
    // kUnsupportedAlgorithm instead of a malformed file.
    if (blob.compare(0, 2, kPrehashedAlgorithm) != 0) {
        return blob.compare(0, 2, kKeyAlgorithm) == 0 ? SignatureFileParse::kUnsupportedAlgorithm
                                                       : SignatureFileParse::kMalformed;
    }
    std::copy(blob.begin() + 2, blob.begin() + 2 + kKeyIdBytes, signature->keyId.begin());
    std::copy(blob.begin() + 2 + kKeyIdBytes, blob.end(), signature->signature.begin());
    std::copy(global.begin(), global.end(), signature->globalSignature.begin());
    signature->trustedComment.assign(comment.data(), comment.size());
    return SignatureFileParse::kOk;
}

bool FormatSignatureFile(const DetachedSignature& signature, std::string_view untrustedComment, std::string* text) {
    // A line break in either comment would change the number of lines, and the text would no
    // longer parse as four lines.
    if (text == nullptr || HasLineBreakOrZero(untrustedComment) || HasLineBreakOrZero(signature.trustedComment)) {
        return false;
    }
    std::string blob(kPrehashedAlgorithm, 2);
    blob.append(reinterpret_cast<const char*>(signature.keyId.data()), signature.keyId.size());
    blob.append(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    const std::string global(reinterpret_cast<const char*>(signature.globalSignature.data()),
                             signature.globalSignature.size());
    *text = std::string(kUntrustedCommentPrefix) + std::string(untrustedComment) + "\n" + Encode(blob) + "\n" +
            kTrustedCommentPrefix + signature.trustedComment + "\n" + Encode(global) + "\n";
    return true;
}

std::string PrehashForSignature(std::string_view fileBytes) {
    // libsodium has to be initialised before hashing. VerifyCommentSignature does the same, since
    // it hashes nothing through this function.
    SodiumReady();
    std::string digest(kPrehashBytes, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(&digest[0]), digest.size(),
                       reinterpret_cast<const unsigned char*>(fileBytes.data()), fileBytes.size(), nullptr, 0);
    return digest;
}

bool VerifyFileSignature(const PublicKey& key, const DetachedSignature& signature, std::string_view fileBytes) {
    const std::string digest = PrehashForSignature(fileBytes);
    // The Ed25519 check runs over the 64-byte prehash, not over the file bytes, as the "ED" form
    // requires.
    return crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(digest.data()),
                                       digest.size(), key.key.data()) == 0;
}

bool VerifyCommentSignature(const PublicKey& key, const DetachedSignature& signature) {
    SodiumReady();
    // The signed message is the 64 signature bytes followed directly by the comment's bytes, so
    // changing either one breaks the global signature.
    std::string signedText(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    signedText += signature.trustedComment;
    return crypto_sign_verify_detached(signature.globalSignature.data(),
                                       reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(),
                                       key.key.data()) == 0;
}

}  // namespace trust
