#pragma once

// Signing a served configuration the way a publisher does, with this development build's own key
// pair (the key built into the programs): CONFIG.minisig beside CONFIG, its release statement
// for the build's package and channel. Every test that serves a tree signs it with this, since a
// build refuses an unsigned configuration by default. Also for statements an attacker would
// serve: another package or channel, an old serial, an expired one, or a key of their own.

#include <cstdint>
#include <string>

namespace testsupport {

struct ReleaseSigning {
    // 0: the next of this machine's rising serials (above every serial this helper gave before,
    // in any process), so that every signing of a test is a newer release than the last.
    uint64_t serial = 0;
    // 0: now. The statement expires validDays after it was issued.
    int64_t issued = 0;
    int64_t validDays = 30;
    std::string package = "com.koltra.zorn.pc.flash";
    std::string channel = "100008";
    // Signs with a fresh key pair that no program knows, as an attacker would.
    bool unknownKey = false;
};

// Writes configPath + ".minisig" for the configuration's bytes as they stand now. False (the
// test should fail) when the key or the configuration cannot be read or the statement written.
bool SignRelease(const std::wstring& configPath, const ReleaseSigning& how = ReleaseSigning());
// The CONFIG.minisig text for these configuration bytes, for a server rule that serves it; empty
// when signing failed.
std::string StatementFor(const std::string& configuration, const ReleaseSigning& how = ReleaseSigning());
// The same for the configuration of a tree packed into `treeFolder`: config\qx_config.txt, or
// the given file name in config\.
bool SignTree(const std::wstring& treeFolder, const std::wstring& configName = L"qx_config.txt",
              const ReleaseSigning& how = ReleaseSigning());
// The development key pair's public key file, as a publisher hands it to an operator.
std::wstring DevelopmentPublicKeyPath();
// The serial SignRelease gives next by default (it is not used up).
uint64_t NextReleaseSerial();

}  // namespace testsupport
