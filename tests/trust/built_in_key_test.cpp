// A development build carries its own public key, and what its secret key signs passes the
// check every program runs with the built-in settings.

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "trust/built_in_trust.h"
#include "trust/signing_fixture.h"

using namespace trusttest;

namespace {

TEST(BuiltInKey, IsTheDevelopmentKeyPairTheBuildMade) {
    const std::wstring folder = TROVAN_TEST_DEV_KEY_DIR;
    std::string publicText;
    std::string secretText;
    ASSERT_TRUE(testsupport::ReadBytes(folder + L"\\dev.pub", &publicText));
    ASSERT_TRUE(testsupport::ReadBytes(folder + L"\\dev.key", &secretText));
    trust::PublicKey publicKey;
    ASSERT_TRUE(trust::ParsePublicKey(publicText, &publicKey));
    SecretKey secret;
    ASSERT_EQ(ParseSecretKeyFile(secretText, "", &secret), SecretKeyRead::kOk);

    // The build must carry exactly one key, the one in dev.pub, and dev.key's secret must derive
    // that same public key.
    const trust::BuiltInTrust& builtIn = trust::GetBuiltInTrust();
    EXPECT_TRUE(builtIn.developmentKey);
    ASSERT_EQ(builtIn.keys.size(), 1u);
    EXPECT_EQ(builtIn.keys[0].keyId, publicKey.keyId);
    EXPECT_EQ(builtIn.keys[0].key, publicKey.key);
    EXPECT_EQ(secret.Public().key, publicKey.key);

    const std::string configuration = SampleConfiguration();
    // One above the build's minimum serial, so the serial rules do not refuse it.
    trust::ReleaseStatement statement = StatementFor(configuration, builtIn.minimumSerial + 1);
    const int64_t now = trust::CurrentUnixTime();
    // Issued now and valid for a day, so expiry cannot refuse it either.
    statement.issued = now;
    statement.expires = now + kDay;
    const std::string signature = Sign(secret, configuration, statement);
    // An empty TrustState stands for a machine that has accepted nothing yet.
    trust::ReleaseCheckInput input = trust::BuiltInCheckInput(kPackage, kChannel, now, trust::TrustState());
    input.configuration = configuration;
    input.statementPresent = true;
    input.statement = signature;
    EXPECT_EQ(trust::CheckRelease(input).verdict, trust::ReleaseVerdict::kAcceptedSigned);

    // A key made anywhere else is not the build's.
    const std::string stranger = Sign(NewKey(), configuration, statement);
    // Same fields and bytes, signed by a fresh key: only the key differs, and the check must not
    // know it.
    input.statement = stranger;
    EXPECT_EQ(trust::CheckRelease(input).verdict, trust::ReleaseVerdict::kUnknownKey);
}

}  // namespace
