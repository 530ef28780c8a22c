/*
 * Decides whether a downloaded configuration may be used. With no statement, CheckRelease applies
 * the build's unsigned policy. Otherwise VerifyStatement checks the signature file against the
 * built-in keys and reads the trusted comment as a release statement. Package, channel, length,
 * expiry and serial are then compared with the build and with the stored trust state. On
 * acceptance, CheckRelease returns the new trust state and whether it changed, and leaves writing
 * it to the caller.
 */
#include "trust/release_check.h"

#include <windows.h>

#include "trust/blake2b.h"

namespace trust {

bool ParseUnsignedPolicy(std::string_view text, UnsignedPolicy* policy) {
    if (policy == nullptr) return false;
    // Matching is exact and case-sensitive. On unknown text, *policy is left as it was.
    if (text == "require") {
        *policy = UnsignedPolicy::kRequire;
    } else if (text == "first-use") {
        *policy = UnsignedPolicy::kFirstUse;
    } else if (text == "off") {
        *policy = UnsignedPolicy::kOff;
    } else {
        return false;
    }
    return true;
}

const char* UnsignedPolicyName(UnsignedPolicy policy) {
    switch (policy) {
        case UnsignedPolicy::kRequire: return "require";
        case UnsignedPolicy::kFirstUse: return "first-use";
        case UnsignedPolicy::kOff: return "off";
    }
    // Reached only for a value outside the enum, which is named as the strictest policy.
    return "require";
}

bool IsAccepted(ReleaseVerdict verdict) {
    return verdict == ReleaseVerdict::kAcceptedSigned || verdict == ReleaseVerdict::kAcceptedUnsigned;
}

const char* DescribeVerdict(ReleaseVerdict verdict) {
    switch (verdict) {
        case ReleaseVerdict::kAcceptedSigned: return "signed release accepted";
        case ReleaseVerdict::kAcceptedUnsigned: return "unsigned configuration accepted by the build's setting";
        case ReleaseVerdict::kNoStatement: return "no release statement, and this build requires one";
        case ReleaseVerdict::kMalformedStatement: return "release statement is not a signature file";
        case ReleaseVerdict::kUnsupportedAlgorithm: return "release statement uses the legacy signature form";
        case ReleaseVerdict::kUnknownKey: return "release statement signed by an unknown key";
        case ReleaseVerdict::kBadSignature: return "configuration does not match its signature";
        case ReleaseVerdict::kBadCommentSignature: return "trusted comment does not match its signature";
        case ReleaseVerdict::kNotAStatement: return "trusted comment is not a release statement";
        case ReleaseVerdict::kWrongPackage: return "release statement is for another package";
        case ReleaseVerdict::kWrongChannel: return "release statement is for another channel";
        case ReleaseVerdict::kLengthMismatch: return "configuration length differs from the signed length";
        case ReleaseVerdict::kExpired: return "release statement expired";
        case ReleaseVerdict::kBelowMinimumSerial: return "serial below the build's minimum";
        case ReleaseVerdict::kSerialRolledBack: return "serial below the last one accepted";
        case ReleaseVerdict::kSerialReused: return "serial already accepted for another configuration";
    }
    return "unknown verdict";
}

ReleaseVerdict VerifyStatement(std::string_view configuration, std::string_view statement,
                               const std::vector<PublicKey>& keys, ReleaseStatement* parsed) {
    DetachedSignature signature;
    switch (ParseSignatureFile(statement, &signature)) {
        case SignatureFileParse::kOk: break;
        case SignatureFileParse::kUnsupportedAlgorithm: return ReleaseVerdict::kUnsupportedAlgorithm;
        case SignatureFileParse::kMalformed: return ReleaseVerdict::kMalformedStatement;
    }
    // The key id only picks the key; the signatures decide. Two keys may share an id by chance.
    bool knownKey = false;
    bool fileSignatureHeld = false;
    for (const PublicKey& key : keys) {
        if (key.keyId != signature.keyId) continue;
        knownKey = true;
        if (!VerifyFileSignature(key, signature, configuration)) continue;
        fileSignatureHeld = true;
        if (!VerifyCommentSignature(key, signature)) continue;
        ReleaseStatement statementRead;
        // Once both signatures hold for a key, its result is final. An unparsable comment returns
        // kNotAStatement, and later keys with the same id are not tried.
        if (!ParseReleaseStatement(signature.trustedComment, &statementRead)) return ReleaseVerdict::kNotAStatement;
        if (parsed != nullptr) *parsed = statementRead;
        return ReleaseVerdict::kAcceptedSigned;
    }
    // The verdict reports the furthest any key with the matching id got: no such key, a file
    // signature that held with a failing comment signature, or no file signature that held.
    if (!knownKey) return ReleaseVerdict::kUnknownKey;
    return fileSignatureHeld ? ReleaseVerdict::kBadCommentSignature : ReleaseVerdict::kBadSignature;
}

ReleaseCheckResult CheckRelease(const ReleaseCheckInput& input) {
    ReleaseCheckResult result;
    result.trust = input.trust;

    if (!input.statementPresent) {
        // With no statement, "off" always accepts and "require" never does. "first-use" accepts
        // only until a signed release has once been accepted. Either way the stored trust state is
        // returned unchanged.
        const bool allowed = input.policy == UnsignedPolicy::kOff ||
                             (input.policy == UnsignedPolicy::kFirstUse && !input.trust.signedAccepted);
        result.verdict = allowed ? ReleaseVerdict::kAcceptedUnsigned : ReleaseVerdict::kNoStatement;
        return result;
    }

    ReleaseStatement statement;
    result.verdict = VerifyStatement(input.configuration, input.statement, input.keys, &statement);
    // Signature and parse failures are returned as they are, with hasStatement left false.
    if (result.verdict != ReleaseVerdict::kAcceptedSigned) return result;
    result.hasStatement = true;
    result.statement = statement;

    // refuse sets the verdict and returns a copy of result. The statement stays attached, but
    // result.trust is still the input state, so a refusal never advances trust.
    const auto refuse = [&result](ReleaseVerdict verdict) {
        result.verdict = verdict;
        return result;
    };
    if (statement.package != input.package) return refuse(ReleaseVerdict::kWrongPackage);
    if (statement.channel != input.channel) return refuse(ReleaseVerdict::kWrongChannel);
    if (statement.length != input.configuration.size()) return refuse(ReleaseVerdict::kLengthMismatch);
    // Both times are below 2^63 and the skew small, so the sum cannot overflow unless expires
    // is near the end of the range, where it never expires anyway.
    if (statement.expires <= INT64_MAX - kClockSkewSeconds && input.now > statement.expires + kClockSkewSeconds) {
        return refuse(ReleaseVerdict::kExpired);
    }
    if (statement.serial < input.minimumSerial) return refuse(ReleaseVerdict::kBelowMinimumSerial);

    const std::string digest = Blake2b256Hex(input.configuration);
    if (input.trust.serialKnown) {
        // The same serial with the same configuration digest is accepted again, so re-checking an
        // unchanged configuration succeeds. The same serial with different bytes is refused.
        if (statement.serial < input.trust.serial) return refuse(ReleaseVerdict::kSerialRolledBack);
        if (statement.serial == input.trust.serial && !SameHexDigest(digest, input.trust.configurationDigest)) {
            return refuse(ReleaseVerdict::kSerialReused);
        }
    }

    TrustState accepted;
    accepted.signedAccepted = true;
    accepted.serialKnown = true;
    accepted.serial = statement.serial;
    accepted.configurationDigest = digest;
    // Example: a stored serial 7 and a statement with serial 8 give trustChanged true. A stored
    // signed state with serial 7 and the same digest gives false, so nothing needs writing.
    result.trustChanged = !input.trust.signedAccepted || !input.trust.serialKnown ||
                          input.trust.serial != accepted.serial ||
                          !SameHexDigest(input.trust.configurationDigest, digest);
    result.trust = accepted;
    return result;
}

int64_t CurrentUnixTime() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100-nanosecond steps since 1601-01-01; 11644473600 seconds lie between 1601 and 1970.
    return static_cast<int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace trust
