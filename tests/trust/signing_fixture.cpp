/*
 * Builds the trust tests' inputs with real keys: a fresh key pair, a fixed configuration, a
 * statement sized to it and the signed file. NewKey and Sign record failures with EXPECT_TRUE
 * instead of stopping. The caller still gets back whatever key or text resulted and carries on.
 */
#include "trust/signing_fixture.h"

#include <gtest/gtest.h>

namespace trusttest {

const char kPackage[] = "com.koltra.zorn.pc.flash";
const char kChannel[] = "100008";

SecretKey NewKey() {
    SecretKey key;
    EXPECT_TRUE(GenerateKeyPair(&key));
    return key;
}

std::string SampleConfiguration() {
    return "zorn_game.exe=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n"
           "data\\map.bin=92EB5FFEE6AE2FEC3AD71C777531578F=1=21=30=game\r\n"
           "launcher.exe=4A8A08F09D37B73795649038408B5F33=launcher=0=25=launcher\r\n";
}

trust::ReleaseStatement StatementFor(const std::string& configuration, uint64_t serial) {
    trust::ReleaseStatement statement;
    statement.package = kPackage;
    statement.channel = kChannel;
    statement.serial = serial;
    statement.issued = kNow - kDay;
    statement.expires = kNow + 30 * kDay;
    // The length counts every byte, CR LF included, so the statement fits only a configuration of
    // exactly this size.
    statement.length = configuration.size();
    return statement;
}

std::string Sign(const SecretKey& key, const std::string& configuration, const trust::ReleaseStatement& statement) {
    std::string file;
    EXPECT_TRUE(SignConfiguration(key, configuration, statement, &file));
    return file;
}

}  // namespace trusttest
