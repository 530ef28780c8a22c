// The decision whether a configuration may be used, with real keys and real signatures: one
// table of what an attacker on the path can serve (changed bytes, changed comments, other keys,
// damaged and old statements, other packages and channels), the serial rules against the trust
// state, and what each setting does with a configuration that has no statement.

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <string>
#include <vector>

#include "flow/flow_texts.h"
#include "trust/built_in_trust.h"
#include "trust/blake2b.h"
#include "trust/minisign_format.h"
#include "trust/release_check.h"
#include "trust/signing_fixture.h"

using namespace trusttest;
using trust::ReleaseVerdict;
using trust::TrustState;
using trust::UnsignedPolicy;

namespace {

// What is served and what the machine knows, before the attacker's change.
struct Served {
    // The configuration bytes as served.
    std::string configuration;
    // False serves no signature file at all, unlike an empty statement, which the attack table
    // treats as damaged.
    bool statementPresent = true;
    std::string statement;
    // What the machine recorded from earlier releases; the default has nothing accepted.
    TrustState trust;
    // The lowest serial the build takes: the serials table shows a minimum of 11 refusing 10 and
    // accepting 11.
    uint64_t minimumSerial = 0;
    // The setting for a configuration without a statement; the attack table shows that a failing
    // statement gets the same verdict under all three.
    UnsignedPolicy policy = UnsignedPolicy::kRequire;
    int64_t now = kNow;
};

// Replaces the first occurrence; the text must hold it.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    // A missing text fails the test but is returned unchanged, so the case still runs.
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The signature file with one bit of one base64 line's decoded bytes flipped, re-encoded, so the
// file still parses and only the signature is wrong.
std::string FlipSignatureBit(const std::string& file, int line, size_t byte) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < file.size()) {
        const size_t end = file.find('\n', start);
        // Lines are kept without their LF; the file is rebuilt with LF after each line.
        lines.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    // Base64 decodes to fewer bytes than it has characters, so the line's length is room enough.
    std::string decoded(lines[line].size(), '\0');
    size_t size = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(&decoded[0]), decoded.size(), lines[line].data(),
                                lines[line].size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    decoded.resize(size);
    decoded[byte] = static_cast<char>(decoded[byte] ^ 0x01);
    std::string encoded(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(&encoded[0], encoded.size(), reinterpret_cast<const unsigned char*>(decoded.data()), size,
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL that sodium writes, which is dropped here.
    encoded.pop_back();
    lines[line] = encoded;
    std::string result;
    for (const std::string& l : lines) result += l + "\n";
    return result;
}

// A signature file of the legacy form: the configuration's bytes signed directly, "Ed".
std::string LegacySignature(const SecretKey& key, const std::string& configuration, const std::string& comment) {
    // The first signature covers the configuration bytes themselves, a form the check refuses as
    // kUnsupportedAlgorithm.
    unsigned char signature[64];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(configuration.data()),
                         configuration.size(), key.key.data());
    std::string globalInput(reinterpret_cast<const char*>(signature), 64);
    // The global signature covers the first signature followed by the trusted comment, which ties
    // the comment to it.
    globalInput += comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(globalInput.data()),
                         globalInput.size(), key.key.data());
    // The blob: two algorithm bytes, the 8-byte key id, then the 64-byte signature.
    std::string blob = "Ed";
    blob.append(reinterpret_cast<const char*>(key.keyId.data()), 8);
    blob.append(reinterpret_cast<const char*>(signature), 64);
    const auto encode = [](const std::string& bytes) {
        std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(&text[0], text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        text.pop_back();
        return text;
    };
    // Four lines, each ending in LF: untrusted comment, blob, trusted comment and global
    // signature.
    return "untrusted comment: legacy\n" + encode(blob) + "\ntrusted comment: " + comment + "\n" +
           encode(std::string(reinterpret_cast<const char*>(global), 64)) + "\n";
}

// The trust state after accepting a signed release with this serial and these bytes, with the
// digest as BLAKE2b-256 hex.
TrustState Accepted(uint64_t serial, const std::string& configuration) {
    TrustState state;
    state.signedAccepted = true;
    state.serialKnown = true;
    state.serial = serial;
    state.configurationDigest = trust::Blake2b256Hex(configuration);
    return state;
}

// A signed release was once accepted, but no serial or digest is known: first-use then refuses
// unsigned configurations, and serials are held only to the build's minimum.
TrustState DamagedTrustFile() {
    TrustState state;
    state.signedAccepted = true;
    return state;
}

class ReleaseCheck : public ::testing::Test {
protected:
    // key_ stands for the built-in key and is the only key Check passes; otherKey_ is a key the
    // check does not know.
    ReleaseCheck() : key_(NewKey()), otherKey_(NewKey()), configuration_(SampleConfiguration()) {}

    // The publisher's release: serial 10, signed with the built-in key.
    Served Release() const {
        Served served;
        served.configuration = configuration_;
        // Serial 10 is the base that every attack and policy loop starts from.
        served.statement = Sign(key_, configuration_, StatementFor(configuration_, 10));
        return served;
    }

    // A release the publisher's key signed with this statement.
    Served Signed(const trust::ReleaseStatement& statement, const std::string& configuration) const {
        Served served;
        served.configuration = configuration;
        served.statement = Sign(key_, configuration, statement);
        return served;
    }

    trust::ReleaseCheckResult Check(const Served& served) const {
        trust::ReleaseCheckInput input;
        input.configuration = served.configuration;
        input.statementPresent = served.statementPresent;
        input.statement = served.statement;
        input.keys = {key_.Public()};
        // Package and channel are fixed to the build's, so a statement naming others fails.
        input.package = kPackage;
        input.channel = kChannel;
        input.now = served.now;
        input.trust = served.trust;
        input.minimumSerial = served.minimumSerial;
        input.policy = served.policy;
        return trust::CheckRelease(input);
    }

    SecretKey key_;
    SecretKey otherKey_;
    std::string configuration_;
};

TEST_F(ReleaseCheck, RefusesWhatAnAttackerServes) {
    // This line must be in SampleConfiguration; otherwise Replace fails the case.
    const std::string line = "zorn_game.exe=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n";
    struct Case {
        const char* what;
        std::function<void(Served&)> attack;
        ReleaseVerdict verdict;
    };
    // The verdicts show which check comes first: a broken signature wins over a wrong length, and
    // only a valid signature with a wrong length gives kLengthMismatch.
    const std::vector<Case> cases = {
        {"the release as signed", [](Served&) {}, ReleaseVerdict::kAcceptedSigned},
        {"one byte of the configuration changed",
         [](Served& s) { s.configuration = Replace(s.configuration, "0CC175B9", "0CC175B8"); },
         ReleaseVerdict::kBadSignature},
        {"a line added to the configuration",
         [](Served& s) { s.configuration += "evil.dll=00000000000000000000000000000000=1=0=10=launcher\r\n"; },
         ReleaseVerdict::kBadSignature},
        {"a line removed from the configuration",
         [&line](Served& s) { s.configuration = Replace(s.configuration, line, ""); }, ReleaseVerdict::kBadSignature},
        {"the configuration cut short (its length in the statement is kept)",
         [](Served& s) { s.configuration.resize(s.configuration.size() - 1); }, ReleaseVerdict::kBadSignature},
        {"the trusted comment changed (a higher serial)",
         [](Served& s) { s.statement = Replace(s.statement, "serial=10", "serial=99"); },
         ReleaseVerdict::kBadCommentSignature},
        {"the trusted comment changed (a later expiry)",
         [](Served& s) { s.statement = Replace(s.statement, "expires=1", "expires=2"); },
         ReleaseVerdict::kBadCommentSignature},
        {"the signature changed", [](Served& s) { s.statement = FlipSignatureBit(s.statement, 1, 20); },
         ReleaseVerdict::kBadSignature},
        {"the comment's signature changed", [](Served& s) { s.statement = FlipSignatureBit(s.statement, 3, 5); },
         ReleaseVerdict::kBadCommentSignature},
        {"the key id changed to another", [](Served& s) { s.statement = FlipSignatureBit(s.statement, 1, 3); },
         ReleaseVerdict::kUnknownKey},
        {"signed by another key",
         [this](Served& s) { s.statement = Sign(otherKey_, s.configuration, StatementFor(s.configuration, 10)); },
         ReleaseVerdict::kUnknownKey},
        {"signed by another key that claims the built-in key's id",
         [this](Served& s) {
             SecretKey impostor = NewKey();
             // Copying the built-in key's id makes the check pick that key, so the refusal is
             // kBadSignature, not kUnknownKey.
             impostor.keyId = key_.keyId;
             s.statement = Sign(impostor, s.configuration, StatementFor(s.configuration, 10));
         },
         ReleaseVerdict::kBadSignature},
        {"the built-in key's statement of another configuration",
         [this](Served& s) {
             const std::string other = "other.exe=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n";
             // The statement describes the served configuration, but the signature covers other
             // bytes.
             s.statement = Sign(key_, other, StatementFor(s.configuration, 10));
         },
         ReleaseVerdict::kBadSignature},
        {"a damaged statement: cut in the middle", [](Served& s) { s.statement.resize(s.statement.size() / 2); },
         ReleaseVerdict::kMalformedStatement},
        {"a damaged statement: empty", [](Served& s) { s.statement.clear(); }, ReleaseVerdict::kMalformedStatement},
        {"a damaged statement: an error page", [](Served& s) { s.statement = "<html>404 Not Found</html>\n"; },
         ReleaseVerdict::kMalformedStatement},
        {"a damaged statement: a line added",
         [](Served& s) { s.statement += "trusted comment: release=1 serial=99\n"; },
         ReleaseVerdict::kMalformedStatement},
        {"a damaged statement: over the size limit",
         [](Served& s) { s.statement += std::string(trust::kMaxSignatureFileBytes, '\n'); },
         ReleaseVerdict::kMalformedStatement},
        {"the legacy signature form",
         [this](Served& s) {
             std::string comment;
             // The comment is a real release statement, so only the signature form differs.
             ASSERT_TRUE(trust::FormatReleaseStatement(StatementFor(s.configuration, 10), &comment));
             s.statement = LegacySignature(key_, s.configuration, comment);
         },
         ReleaseVerdict::kUnsupportedAlgorithm},
        {"a signed comment that is not a release statement",
         [this](Served& s) {
             // A valid signature over a trusted comment that does not parse as a release
             // statement.
             ASSERT_TRUE(SignWithComment(key_, s.configuration, "timestamp:1748736000 file:qx_config.txt hashed",
                                         &s.statement));
         },
         ReleaseVerdict::kNotAStatement},
        {"a statement for another package",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             statement.package = "com.koltra.zorn.pc.beta";
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kWrongPackage},
        {"a statement for another channel",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             statement.channel = "100009";
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kWrongChannel},
        {"a statement whose signed length is not the configuration's",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             // The signature is valid, but the length field is one more than the bytes served.
             statement.length += 1;
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kLengthMismatch},
        {"an expired statement (more than the day of skew ago)",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             statement.issued = kNow - 40 * kDay;
             // now - expires = kDay + 1, one second past the day of skew, so the statement has
             // expired.
             statement.expires = kNow - kDay - 1;
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kExpired},
        {"a statement that expired within the day of skew",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             statement.issued = kNow - 40 * kDay;
             // now - expires = kDay - 1, inside the day of skew, so the statement is still
             // accepted.
             statement.expires = kNow - kDay + 1;
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kAcceptedSigned},
        {"a statement that never expires",
         [this](Served& s) {
             trust::ReleaseStatement statement = StatementFor(s.configuration, 10);
             // The largest possible expiry still counts as not expired.
             statement.expires = INT64_MAX;
             s = Signed(statement, s.configuration);
         },
         ReleaseVerdict::kAcceptedSigned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served served = Release();
        // Every case starts from a fresh serial-10 release and an empty trust state.
        c.attack(served);
        // A failing statement is refused under every setting, so damage never downgrades.
        for (UnsignedPolicy policy : {UnsignedPolicy::kRequire, UnsignedPolicy::kFirstUse, UnsignedPolicy::kOff}) {
            SCOPED_TRACE(trust::UnsignedPolicyName(policy));
            served.policy = policy;
            const trust::ReleaseCheckResult result = Check(served);
            EXPECT_EQ(result.verdict, c.verdict) << trust::DescribeVerdict(result.verdict);
            const bool accepted = c.verdict == ReleaseVerdict::kAcceptedSigned;
            // Only an accepted statement changes the trust state, and then it records a known
            // serial and the digest of the bytes served.
            EXPECT_EQ(result.trustChanged, accepted);
            EXPECT_EQ(result.trust.serialKnown, accepted);
            if (accepted) {
                EXPECT_EQ(result.trust.configurationDigest, trust::Blake2b256Hex(served.configuration));
            }
        }
    }
}

TEST_F(ReleaseCheck, HoldsSerialsToTheLastAcceptedAndTheBuildsMinimum) {
    // configuration_ with one line appended, for the cases that sign other bytes.
    const std::string otherBytes = configuration_ + "extra.txt=0CC175B9C0F1B6A831C399E269772661=1=51=21=game\r\n";
    struct Case {
        const char* what;
        uint64_t serial;
        bool otherConfiguration;  // the release signs otherBytes instead of the configuration
        TrustState trust;
        uint64_t minimumSerial;
        ReleaseVerdict verdict;
        bool trustChanged;
    };
    // With 10 accepted, 11 over new bytes is taken, and 10 over the same bytes is accepted with no
    // change. 10 over new bytes counts as reused, while 9 and 0 roll back. The minimum is
    // inclusive.
    const std::vector<Case> cases = {
        {"the first signed release", 10, false, TrustState(), 0, ReleaseVerdict::kAcceptedSigned, true},
        {"a newer release", 11, true, Accepted(10, configuration_), 0, ReleaseVerdict::kAcceptedSigned, true},
        {"the same release again", 10, false, Accepted(10, configuration_), 0, ReleaseVerdict::kAcceptedSigned, false},
        {"the same serial with other bytes", 10, true, Accepted(10, configuration_), 0,
         ReleaseVerdict::kSerialReused, false},
        {"an older signed release", 9, false, Accepted(10, configuration_), 0, ReleaseVerdict::kSerialRolledBack,
         false},
        {"serial 0 after serial 1", 0, false, Accepted(1, otherBytes), 0, ReleaseVerdict::kSerialRolledBack, false},
        {"below the build's minimum, nothing accepted yet", 10, false, TrustState(), 11,
         ReleaseVerdict::kBelowMinimumSerial, false},
        {"at the build's minimum", 11, false, TrustState(), 11, ReleaseVerdict::kAcceptedSigned, true},
        {"the highest serial there is", UINT64_MAX, false, Accepted(10, configuration_), 0,
         ReleaseVerdict::kAcceptedSigned, true},
        {"a damaged trust file: an older release above the minimum", 5, false, DamagedTrustFile(), 3,
         ReleaseVerdict::kAcceptedSigned, true},
        {"a damaged trust file: below the minimum", 2, false, DamagedTrustFile(), 3,
         ReleaseVerdict::kBelowMinimumSerial, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& bytes = c.otherConfiguration ? otherBytes : configuration_;
        // Each case signs its own bytes and serial with the built-in key, so only the serial rules
        // decide.
        Served served = Signed(StatementFor(bytes, c.serial), bytes);
        served.trust = c.trust;
        served.minimumSerial = c.minimumSerial;
        const trust::ReleaseCheckResult result = Check(served);
        EXPECT_EQ(result.verdict, c.verdict) << trust::DescribeVerdict(result.verdict);
        EXPECT_EQ(result.trustChanged, c.trustChanged);
        if (c.verdict == ReleaseVerdict::kAcceptedSigned) {
            EXPECT_EQ(result.trust.serial, c.serial);
            EXPECT_EQ(result.trust.configurationDigest, trust::Blake2b256Hex(bytes));
            EXPECT_TRUE(result.trust.signedAccepted);
        } else {
            // A refusal keeps what the machine knew.
            EXPECT_EQ(result.trust.serialKnown, c.trust.serialKnown);
            // A refusal leaves serialKnown, serial and digest exactly as the case's trust state
            // had them.
            EXPECT_EQ(result.trust.serial, c.trust.serial);
            EXPECT_EQ(result.trust.configurationDigest, c.trust.configurationDigest);
        }
    }
}

TEST_F(ReleaseCheck, GivesAConfigurationWithoutStatementWhatTheSettingSays) {
    struct Case {
        const char* what;
        UnsignedPolicy policy;
        TrustState trust;
        ReleaseVerdict verdict;
    };
    // Require always refuses and off always accepts. First-use accepts only where no signed
    // release was ever accepted; DamagedTrustFile sets that flag, so first-use refuses there too.
    const std::vector<Case> cases = {
        {"require, on a new machine", UnsignedPolicy::kRequire, TrustState(), ReleaseVerdict::kNoStatement},
        {"require, after a signed release", UnsignedPolicy::kRequire, Accepted(10, configuration_),
         ReleaseVerdict::kNoStatement},
        {"first-use, on a new machine", UnsignedPolicy::kFirstUse, TrustState(), ReleaseVerdict::kAcceptedUnsigned},
        {"first-use, after a signed release", UnsignedPolicy::kFirstUse, Accepted(10, configuration_),
         ReleaseVerdict::kNoStatement},
        {"first-use, with a damaged trust file", UnsignedPolicy::kFirstUse, DamagedTrustFile(),
         ReleaseVerdict::kNoStatement},
        {"off, on a new machine", UnsignedPolicy::kOff, TrustState(), ReleaseVerdict::kAcceptedUnsigned},
        {"off, after a signed release", UnsignedPolicy::kOff, Accepted(10, configuration_),
         ReleaseVerdict::kAcceptedUnsigned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Served served;
        served.configuration = configuration_;
        // No signature file is served; the statement text stays empty.
        served.statementPresent = false;
        served.policy = c.policy;
        served.trust = c.trust;
        const trust::ReleaseCheckResult result = Check(served);
        EXPECT_EQ(result.verdict, c.verdict) << trust::DescribeVerdict(result.verdict);
        // Accepting an unsigned configuration leaves the trust state as it was.
        EXPECT_FALSE(result.trustChanged);
        EXPECT_FALSE(result.hasStatement);
    }
}

TEST(ReleaseCheckKeys, AcceptsAStatementOfAnyBuiltInKeyOnly) {
    // The publisher's key and the offline recovery key both sign; a third key does not.
    const SecretKey publisher = NewKey();
    const SecretKey recovery = NewKey();
    const SecretKey stranger = NewKey();
    const std::string configuration = SampleConfiguration();
    struct Case {
        const char* what;
        const SecretKey* signer;
        ReleaseVerdict verdict;
    };
    const std::vector<Case> cases = {
        {"the publisher's key", &publisher, ReleaseVerdict::kAcceptedSigned},
        {"the recovery key", &recovery, ReleaseVerdict::kAcceptedSigned},
        {"a key not built in", &stranger, ReleaseVerdict::kUnknownKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string statement = Sign(*c.signer, configuration, StatementFor(configuration, 1));
        trust::ReleaseStatement parsed;
        // VerifyStatement takes the key list directly; on acceptance the parsed statement carries
        // serial 1.
        EXPECT_EQ(trust::VerifyStatement(configuration, statement, {publisher.Public(), recovery.Public()}, &parsed),
                  c.verdict);
        if (c.verdict == ReleaseVerdict::kAcceptedSigned) {
            EXPECT_EQ(parsed.serial, 1u);
        }
    }
}

TEST(MinisignFormat, ReadsPublicKeysInTheirFileAndAsOneLine) {
    const SecretKey key = NewKey();
    const trust::PublicKey expected = key.Public();
    const std::string file = trust::FormatPublicKeyFile(expected, "qxsign public key " + trust::KeyIdText(expected.keyId));
    const std::string line = trust::PublicKeyLine(expected);
    // 56 base64 characters carry exactly 42 bytes, with no padding.
    ASSERT_EQ(line.size(), 56u);
    EXPECT_EQ(line.compare(0, 2, "RW"), 0);
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    // Replace changes only the first match, so the first call turns the comment line's LF into CR
    // LF and the second turns the key line's.
    const std::vector<Case> cases = {
        {"the key file", file, true},
        {"the key file with CR LF", Replace(Replace(file, "\n", "\r\n"), line + "\n", line + "\r\n"), true},
        {"the key line alone", line, true},
        {"a character missing", line.substr(1), false},
        {"a character added", line + "A", false},
        {"another algorithm", "RX" + line.substr(2), false},
        {"a signature file's line instead", "RUT" + line.substr(3), false},
        {"only a comment", "untrusted comment: nothing\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trust::PublicKey parsed;
        ASSERT_EQ(trust::ParsePublicKey(c.text, &parsed), c.parses);
        if (c.parses) {
            EXPECT_EQ(parsed.keyId, expected.keyId);
            EXPECT_EQ(parsed.key, expected.key);
        }
    }
}

TEST(MinisignFormat, ReadsASignatureFileWrittenWithCrLf) {
    // A publisher's editor or an FTP upload in text mode may turn LF into CR LF.
    const SecretKey key = NewKey();
    const std::string configuration = SampleConfiguration();
    std::string statement = Sign(key, configuration, StatementFor(configuration, 4));
    std::string crlf;
    // Every LF becomes CR LF, the last one included.
    for (char c : statement) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    trust::ReleaseStatement parsed;
    EXPECT_EQ(trust::VerifyStatement(configuration, crlf, {key.Public()}, &parsed), ReleaseVerdict::kAcceptedSigned);
    EXPECT_EQ(parsed.serial, 4u);
}

}  // namespace

namespace {

// The package and channel a statement must name are the ones the notice request sends.
TEST(BuildIdentity, IsWhatTheNoticeRequestSends) {
    const std::wstring package = kNoticePackageName;
    const std::wstring channel = kNoticeChannelId;
    // Each wide character is narrowed to one char, which leaves ASCII text as it was.
    EXPECT_EQ(std::string(package.begin(), package.end()), trust::kBuildPackage);
    EXPECT_EQ(std::string(channel.begin(), channel.end()), trust::kBuildChannel);
}

}  // namespace
