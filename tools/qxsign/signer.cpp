/*
 * Signs bytes in minisign's prehashed form. The bytes' digest from trust::PrehashForSignature is
 * signed with the secret key. Then that 64-byte signature followed by the trusted comment is
 * signed again as the global signature, and both go into the signature file text.
 * SignConfiguration only turns the release statement into that comment first.
 */
#include "signer.h"

#include <sodium.h>

#include "trust/sodium_ready.h"

bool SignWithComment(const SecretKey& secret, std::string_view bytes, const std::string& trustedComment,
                     std::string* signatureFile) {
    // libsodium has to be initialised before crypto_sign_detached is called.
    if (signatureFile == nullptr || !trust::SodiumReady()) return false;
    trust::DetachedSignature signature;
    signature.keyId = secret.keyId;
    signature.trustedComment = trustedComment;
    const std::string digest = trust::PrehashForSignature(bytes);
    crypto_sign_detached(signature.signature.data(), nullptr, reinterpret_cast<const unsigned char*>(digest.data()),
                         digest.size(), secret.key.data());
    // The global signature covers the raw signature bytes and then the comment bytes, in that
    // order.
    std::string signedText(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    signedText += trustedComment;
    crypto_sign_detached(signature.globalSignature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(),
                         secret.key.data());
    return trust::FormatSignatureFile(signature, "signature from qxsign secret key", signatureFile);
}

bool SignConfiguration(const SecretKey& secret, std::string_view configuration,
                       const trust::ReleaseStatement& statement, std::string* signatureFile) {
    std::string comment;
    if (!trust::FormatReleaseStatement(statement, &comment)) return false;
    return SignWithComment(secret, configuration, comment, signatureFile);
}
