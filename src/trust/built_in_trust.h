#pragma once

// The keys and settings this build carries (chosen when the build is configured: a publisher's
// public key, or a development build's own key pair; the unsigned setting; the minimum serial),
// and the check the launcher, the entrance and qxupdate run with them:
//
//   trust::TrustFileRead trust = trust::ReadTrustFile(folder + trust::kTrustFileName);
//   trust::ReleaseCheckInput input = trust::BuiltInCheckInput(package, channel, trust::CurrentUnixTime(), trust.state);
//   input.configuration = configurationBytes;
//   input.statementPresent = statementFound;
//   input.statement = statementBytes;
//   trust::ReleaseCheckResult result = trust::CheckRelease(input);
//   accepted: IsAccepted(result.verdict), and when result.trustChanged WriteTrustFile(...,
//   result.trust) succeeded, before the configuration is used.

#include <cstdint>
#include <string>
#include <vector>

#include "trust/release_check.h"

namespace trust {

// The package and channel this build serves, as its notice request sends them (the launcher's
// flow texts hold the same two values; a test keeps them equal): a statement for another package
// or channel is refused.
extern const char kBuildPackage[];  // "com.koltra.zorn.pc.flash"
extern const char kBuildChannel[];  // "100008"

struct BuiltInTrust {
    std::vector<PublicKey> keys;  // the publisher's key, then the recovery key if any
    UnsignedPolicy policy = UnsignedPolicy::kRequire;
    uint64_t minimumSerial = 0;
    bool developmentKey = false;  // the build's own key pair, not a publisher's
};

// Read once from the build's settings. A key line that does not parse is left out (the build
// checks them when it is configured), so nothing is ever accepted under a key that is not there.
const BuiltInTrust& GetBuiltInTrust();

// The input of CheckRelease with the built-in keys, policy and minimum serial; the caller adds
// the configuration and the statement.
ReleaseCheckInput BuiltInCheckInput(const std::string& package, const std::string& channel, int64_t now,
                                    const TrustState& trust);

}  // namespace trust
