/*
 * Signs test configurations with the build's development key, or with a fresh key no program
 * knows. StatementFor loads or makes the secret key, fills a release statement from the
 * ReleaseSigning fields and signs it together with the configuration's bytes. SignRelease writes
 * that text beside the file, and SignTree points SignRelease at a packed tree's config folder.
 * Default serials come from TakeSerial, which advances a process-wide counter that
 * NextReleaseSerial only reads.
 */
#include "support/release_signing.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "secret_key.h"
#include "signer.h"
#include "support/files.h"
#include "trust/release_check.h"

namespace testsupport {

namespace {

std::atomic<uint64_t> g_lastSerial{0};

// Microseconds since 1970 from the system clock: above every serial an earlier process gave,
// and kept strictly rising within this one.
uint64_t TakeSerial() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // File time counts 100-nanosecond ticks from the Windows epoch, so dividing by 10 gives
    // microseconds and the subtraction moves the origin to the Unix epoch.
    const uint64_t clock = ticks.QuadPart / 10 - 11644473600ULL * 1000000ULL;
    uint64_t last = g_lastSerial.load();
    uint64_t next;
    // The loop retries while another thread moves the counter in between. Two calls within one
    // microsecond still differ: last 500 and clock 500 give 501, while clock 800 gives 800.
    do {
        next = std::max(last + 1, clock);
    } while (!g_lastSerial.compare_exchange_weak(last, next));
    return next;
}

}  // namespace

std::wstring DevelopmentPublicKeyPath() { return std::wstring(TROVAN_TEST_DEV_KEY_DIR) + L"\\dev.pub"; }

uint64_t NextReleaseSerial() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // The same value TakeSerial would pick now, but the counter is left as it is, so a later
    // default signing can return it again.
    return std::max(g_lastSerial.load() + 1, ticks.QuadPart / 10 - 11644473600ULL * 1000000ULL);
}

std::string StatementFor(const std::string& configuration, const ReleaseSigning& how) {
    SecretKey secret;
    if (how.unknownKey) {
        if (!GenerateKeyPair(&secret)) return "";
    } else {
        std::string keyText;
        if (!ReadBytes(std::wstring(TROVAN_TEST_DEV_KEY_DIR) + L"\\dev.key", &keyText)) return "";
        if (ParseSecretKeyFile(keyText, "", &secret) != SecretKeyRead::kOk) return "";
    }
    trust::ReleaseStatement statement;
    statement.package = how.package;
    statement.channel = how.channel;
    statement.serial = how.serial != 0 ? how.serial : TakeSerial();
    statement.issued = how.issued != 0 ? how.issued : trust::CurrentUnixTime();
    statement.expires = statement.issued + how.validDays * 24 * 60 * 60;
    statement.length = configuration.size();
    std::string signatureFile;
    if (!SignConfiguration(secret, configuration, statement, &signatureFile)) return "";
    return signatureFile;
}

bool SignRelease(const std::wstring& configPath, const ReleaseSigning& how) {
    std::string configuration;
    if (!ReadBytes(configPath, &configuration)) return false;
    const std::string signatureFile = StatementFor(configuration, how);
    // An empty signature skips the write, so a failed signing leaves no .minisig behind.
    return !signatureFile.empty() && WriteBytes(configPath + L".minisig", signatureFile);
}

bool SignTree(const std::wstring& treeFolder, const std::wstring& configName, const ReleaseSigning& how) {
    std::wstring folder = treeFolder;
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return SignRelease(folder + L"config\\" + configName, how);
}

}  // namespace testsupport
