/*
 * Reads the build's compiled-in trust settings into a BuiltInTrust once. BuiltInCheckInput then
 * copies its keys, policy and minimum serial into each CheckRelease input, together with the
 * caller's package, channel, time and stored trust state.
 */
#include "trust/built_in_trust.h"

#include "trust/release_settings.h"

namespace trust {

const char kBuildPackage[] = "com.koltra.zorn.pc.flash";
const char kBuildChannel[] = "100008";

namespace {

BuiltInTrust ReadSettings() {
    BuiltInTrust settings;
    for (const char* line : trust_settings::kPublicKeys) {
        PublicKey key;
        // Valid key lines are kept in the settings' order, so the publisher's key stays ahead of
        // any recovery key.
        if (ParsePublicKey(line, &key)) settings.keys.push_back(key);
    }
    // An unrecognised policy text falls back to the strictest setting, which requires a statement.
    if (!ParseUnsignedPolicy(trust_settings::kUnsignedPolicy, &settings.policy)) {
        settings.policy = UnsignedPolicy::kRequire;
    }
    settings.minimumSerial = trust_settings::kMinimumSerial;
    settings.developmentKey = trust_settings::kDevelopmentKey;
    return settings;
}

}  // namespace

const BuiltInTrust& GetBuiltInTrust() {
    // Initialised once, thread-safely, on first use.
    static const BuiltInTrust settings = ReadSettings();
    return settings;
}

ReleaseCheckInput BuiltInCheckInput(const std::string& package, const std::string& channel, int64_t now,
                                    const TrustState& trust) {
    const BuiltInTrust& settings = GetBuiltInTrust();
    ReleaseCheckInput input;
    // Each input gets its own copy of the key list.
    input.keys = settings.keys;
    input.package = package;
    input.channel = channel;
    input.now = now;
    input.trust = trust;
    input.minimumSerial = settings.minimumSerial;
    input.policy = settings.policy;
    return input;
}

}  // namespace trust
