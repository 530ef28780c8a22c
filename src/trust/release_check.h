#pragma once

// Whether a configuration may be used: one decision from data, the same in the launcher, the
// entrance and qxupdate. The caller fetches the release statement (CONFIG.minisig, at most
// kMaxSignatureFileBytes) and the configuration (at most the statement's signed length), reads
// the trust file, and hands the raw bytes over; CheckRelease says accept, with the trust state
// to keep, or which refusal. Any refusal is a configuration failure: the caller never falls back
// to an unverified list.
//
// The order of the checks: the statement is parsed, its key must be one of `keys`, the
// configuration's signature and the comment's signature must hold, the comment must be a release
// statement (trust/release_statement.h) for the build's package and channel, of the
// configuration's exact length, not expired (kClockSkewSeconds allowed), with a serial not below
// the build's minimum nor below the last one accepted, and the same serial as the last one only
// for the same bytes. A statement that is present but fails any of this is refused under every
// policy, or an attacker would downgrade a player by damaging it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trust/minisign_format.h"
#include "trust/release_statement.h"

namespace trust {

// A day: a player's clock may be that far off.
constexpr int64_t kClockSkewSeconds = 24 * 60 * 60;

// What a configuration without a statement gets.
enum class UnsignedPolicy {
    kRequire,   // refused
    kFirstUse,  // accepted until a signed configuration has been accepted once on this machine
    kOff,       // accepted (the old behaviour, for tests of that path)
};
// "require", "first-use", "off".
bool ParseUnsignedPolicy(std::string_view text, UnsignedPolicy* policy);
const char* UnsignedPolicyName(UnsignedPolicy policy);

// What the machine remembers of the configurations it accepted (the trust file).
struct TrustState {
    // A signed configuration has been accepted here; also set when the trust file is damaged
    // (trust/trust_file.h), so a damaged file never opens the first-use window again.
    bool signedAccepted = false;
    // The last accepted serial and the BLAKE2b-256 hex digest of that configuration; unknown
    // only when the trust file is damaged.
    bool serialKnown = false;
    uint64_t serial = 0;
    std::string configurationDigest;
};

enum class ReleaseVerdict {
    kAcceptedSigned,        // the statement holds; keep the result's trust state
    kAcceptedUnsigned,      // no statement, and the policy lets that pass
    kNoStatement,           // no statement, and the policy refuses that
    kMalformedStatement,    // not a signature file
    kUnsupportedAlgorithm,  // a signature file of the legacy, not prehashed, form
    kUnknownKey,            // signed by a key that is not one of `keys`
    kBadSignature,          // the configuration's bytes are not the ones signed
    kBadCommentSignature,   // the trusted comment is not the one signed
    kNotAStatement,         // the signed comment is not a release statement
    kWrongPackage,
    kWrongChannel,
    kLengthMismatch,        // the configuration's size is not the signed length
    kExpired,
    kBelowMinimumSerial,    // below the serial built into the program
    kSerialRolledBack,      // below the last serial accepted here
    kSerialReused,          // the last serial accepted here, with other bytes
};
bool IsAccepted(ReleaseVerdict verdict);
// A short English reason for logs and the tools' output, e.g. "statement expired".
const char* DescribeVerdict(ReleaseVerdict verdict);

struct ReleaseCheckInput {
    std::string_view configuration;  // exactly as served
    bool statementPresent = false;   // the server gave a statement (its absence is a 404)
    std::string_view statement;
    std::vector<PublicKey> keys;     // the keys built into the program (or the operator's)
    std::string package;             // the build's own, as the notice request sends them
    std::string channel;
    int64_t now = 0;                 // seconds since 1970-01-01 UTC
    TrustState trust;
    uint64_t minimumSerial = 0;
    UnsignedPolicy policy = UnsignedPolicy::kRequire;
};

struct ReleaseCheckResult {
    ReleaseVerdict verdict = ReleaseVerdict::kNoStatement;
    // The statement, once its signatures held and it parsed.
    bool hasStatement = false;
    ReleaseStatement statement;
    // The state to keep: the input's, or after a signed acceptance the new serial and digest.
    TrustState trust;
    // True when `trust` differs from the input's and the trust file must be written before the
    // configuration is used.
    bool trustChanged = false;
};

ReleaseCheckResult CheckRelease(const ReleaseCheckInput& input);

// The statement's own checks, without the build's package, channel, time or serial rules: it
// parses, its key is one of `keys`, both signatures hold and the comment is a release statement.
// Gives kAcceptedSigned and the statement, or the refusal. CheckRelease starts with this.
ReleaseVerdict VerifyStatement(std::string_view configuration, std::string_view statement,
                               const std::vector<PublicKey>& keys, ReleaseStatement* parsed);

// The system's clock in seconds since 1970-01-01 UTC, for the callers' `now`.
int64_t CurrentUnixTime();

}  // namespace trust
