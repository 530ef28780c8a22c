/*
 * Turns the build's built-in trust into ReleaseRules and bounds how many configuration bytes are
 * fetched by the length a statement names. It also checks served bytes by combining the rules, the
 * stored trust state and the current time into one trust::CheckRelease input. ReadSignedLength
 * parses without checking signatures, so its number only caps the fetch; the verdict comes from
 * CheckServedRelease.
 */
#include "resources/release_gate.h"

#include "trust/built_in_trust.h"
#include "trust/release_statement.h"
#include "trust/trust_file.h"

ReleaseRules BuiltInReleaseRules() {
    const trust::BuiltInTrust& built = trust::GetBuiltInTrust();
    ReleaseRules rules;
    rules.keys = built.keys;
    rules.policy = built.policy;
    rules.minimumSerial = built.minimumSerial;
    rules.package = trust::kBuildPackage;
    rules.channel = trust::kBuildChannel;
    return rules;
}

bool ReadSignedLength(std::string_view statement, uint64_t* length) {
    trust::DetachedSignature signature;
    if (trust::ParseSignatureFile(statement, &signature) != trust::SignatureFileParse::kOk) return false;
    trust::ReleaseStatement parsed;
    if (!trust::ParseReleaseStatement(signature.trustedComment, &parsed)) return false;
    *length = parsed.length;
    return true;
}

uint32_t ConfigurationAnswerCap(bool statementPresent, std::string_view statement) {
    uint64_t length = 0;
    // The cap uses the signed length only when it is below the general cap, so the cast to 32 bits
    // cannot cut it. A signed length of 2000 gives 2000. A length of 64 MiB or more, a missing
    // statement or an unreadable one gives kMaxConfigurationAnswerBytes.
    if (statementPresent && ReadSignedLength(statement, &length) && length < kMaxConfigurationAnswerBytes) {
        return static_cast<uint32_t>(length);
    }
    return kMaxConfigurationAnswerBytes;
}

trust::ReleaseCheckResult CheckServedRelease(const ReleaseRules& rules, const std::wstring& trustFilePath,
                                             int64_t now, std::string_view configuration, bool statementPresent,
                                             std::string_view statement) {
    // Only the trust file's state is passed on; a changed state comes back in the result for the
    // caller to write.
    const trust::TrustFileRead kept = trust::ReadTrustFile(trustFilePath);
    trust::ReleaseCheckInput input;
    input.configuration = configuration;
    input.statementPresent = statementPresent;
    input.statement = statement;
    input.keys = rules.keys;
    input.package = rules.package;
    input.channel = rules.channel;
    input.now = now;
    input.trust = kept.state;
    input.minimumSerial = rules.minimumSerial;
    input.policy = rules.policy;
    return trust::CheckRelease(input);
}
