#pragma once

// Real key pairs and real signatures for the trust tests, made with the signing tool's own code
// (tools/qxsign): a configuration, a statement about it, and the CONFIG.minisig text.

#include <string>

#include "secret_key.h"
#include "signer.h"
#include "trust/release_check.h"

namespace trusttest {

// The package and channel the launcher sends.
extern const char kPackage[];  // "com.koltra.zorn.pc.flash"
extern const char kChannel[];  // "100008"
// A fixed "now" for the tests of the decision: 2025-06-01 00:00:00 UTC.
constexpr int64_t kNow = 1748736000;
constexpr int64_t kDay = 24 * 60 * 60;

// A fresh key pair from the system's random source.
SecretKey NewKey();

// A small configuration in the launcher's format (six fields a line, CR LF).
std::string SampleConfiguration();

// A statement for the configuration: the build's package and channel, the serial, issued a day
// before kNow, expiring in 30 days, the configuration's length.
trust::ReleaseStatement StatementFor(const std::string& configuration, uint64_t serial);

// The signature file; fails the test when signing fails.
std::string Sign(const SecretKey& key, const std::string& configuration, const trust::ReleaseStatement& statement);

}  // namespace trusttest
