#pragma once

// The gate every package configuration passes before it is parsed: its release statement
// (CONFIG.minisig beside it) is fetched first, the configuration then, never more than the
// statement's signed length, and the raw bytes of both are checked with trust::CheckRelease
// against the rules the program runs with and the trust file in the launcher's folder. The
// launcher and qxupdate both reach the CDN through the one downloader, which applies this gate;
// only the rules differ (qxupdate may name an operator's key).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trust/minisign_format.h"
#include "trust/release_check.h"

// What a statement must hold to be accepted, besides its own signatures.
struct ReleaseRules {
    std::vector<trust::PublicKey> keys;
    trust::UnsignedPolicy policy = trust::UnsignedPolicy::kRequire;
    uint64_t minimumSerial = 0;
    std::string package;
    std::string channel;
};

// The build's own: its keys, unsigned setting and minimum serial, its package and channel.
ReleaseRules BuiltInReleaseRules();

// The most a statement answer may hold (a statement is a few hundred bytes).
constexpr uint32_t kMaxStatementAnswerBytes = static_cast<uint32_t>(trust::kMaxSignatureFileBytes);
// The most a configuration answer may hold when no statement names its length (an unsigned
// configuration under a build that lets one through): far above any package's list of files.
constexpr uint32_t kMaxConfigurationAnswerBytes = 64u * 1024u * 1024u;

// The configuration's signed length from a statement that can be read, before its signatures are
// checked: only a bound on what is fetched; CheckRelease decides. False when it cannot be read.
bool ReadSignedLength(std::string_view statement, uint64_t* length);

// The cap of a configuration answer: the signed length when the statement names one (and it is
// below the general cap), else kMaxConfigurationAnswerBytes.
uint32_t ConfigurationAnswerCap(bool statementPresent, std::string_view statement);

// One check of served bytes against the rules, the trust file (read from `trustFilePath`) and
// `now`. The trust file is not written here: the caller writes result.trust (when
// result.trustChanged) before the configuration is used, and refuses it when that fails.
trust::ReleaseCheckResult CheckServedRelease(const ReleaseRules& rules, const std::wstring& trustFilePath,
                                             int64_t now, std::string_view configuration, bool statementPresent,
                                             std::string_view statement);
