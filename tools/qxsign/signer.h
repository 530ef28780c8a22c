#pragma once

// Signing a configuration: the release statement as the trusted comment, an Ed25519 signature
// of the configuration's BLAKE2b-512 digest, and the global signature over that signature and
// the comment, in minisign's signature file (trust/minisign_format.h).

#include <string>
#include <string_view>

#include "secret_key.h"
#include "trust/release_statement.h"

// The CONFIG.minisig text for these configuration bytes; false when the statement cannot be
// written (see FormatReleaseStatement).
bool SignConfiguration(const SecretKey& secret, std::string_view configuration,
                       const trust::ReleaseStatement& statement, std::string* signatureFile);

// The same for any trusted comment text (one line), for tests that need a signed comment that
// is not a release statement.
bool SignWithComment(const SecretKey& secret, std::string_view bytes, const std::string& trustedComment,
                     std::string* signatureFile);
