// The trust file on a real disk: what is written reads back, a missing file is "nothing
// accepted yet", and every kind of damage reads as "a signed release was accepted, serial
// unknown", so it can neither roll a player back past the build's minimum nor let an unsigned
// configuration in under the first-use setting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "trust/blake2b.h"
#include "trust/replace_file.h"
#include "trust/trust_file.h"

using testsupport::TempFolder;

namespace {

trust::TrustState State(uint64_t serial, const std::string& configuration) {
    trust::TrustState state;
    state.signedAccepted = true;
    state.serialKnown = true;
    state.serial = serial;
    state.configurationDigest = trust::Blake2b256Hex(configuration);
    return state;
}

TEST(TrustFile, WritesAndReadsBack) {
    TempFolder folder(L"trust_file");
    const std::wstring path = folder / trust::kTrustFileName;
    EXPECT_EQ(trust::ReadTrustFile(path).status, trust::TrustFileStatus::kMissing);
    EXPECT_FALSE(trust::ReadTrustFile(path).state.signedAccepted);

    for (uint64_t serial : {7ULL, 18446744073709551615ULL, 0ULL}) {
        const trust::TrustState state = State(serial, "configuration " + std::to_string(serial));
        ASSERT_TRUE(trust::WriteTrustFile(path, state));
        EXPECT_EQ(testsupport::ReadBytes(path),
                  "serial=" + std::to_string(serial) + "\nconfiguration=" + state.configurationDigest + "\n");
        const trust::TrustFileRead read = trust::ReadTrustFile(path);
        EXPECT_EQ(read.status, trust::TrustFileStatus::kRead);
        EXPECT_TRUE(read.state.signedAccepted);
        EXPECT_TRUE(read.state.serialKnown);
        EXPECT_EQ(read.state.serial, serial);
        EXPECT_EQ(read.state.configurationDigest, state.configurationDigest);
        // Replaced in one step: no temporary file is left beside it.
        EXPECT_EQ(testsupport::ListFolder(folder.Path()), std::vector<std::wstring>{trust::kTrustFileName});
    }
    // A state without a serial is never written.
    trust::TrustState unknown;
    unknown.signedAccepted = true;
    EXPECT_FALSE(trust::WriteTrustFile(path, unknown));
    EXPECT_EQ(trust::ReadTrustFile(path).state.serial, 0u);
}

TEST(TrustFile, ReadsDamageAsASignedReleaseOfUnknownSerial) {
    const std::string digest = trust::Blake2b256Hex("x");
    const std::string good = "serial=12\nconfiguration=" + digest + "\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"cut after the serial", "serial=12\n"},
        {"cut inside the digest", good.substr(0, good.size() - 10)},
        {"without the last line break", good.substr(0, good.size() - 1)},
        {"a serial that is not a number", "serial=twelve\nconfiguration=" + digest + "\n"},
        {"a serial past 64 bits", "serial=18446744073709551616\nconfiguration=" + digest + "\n"},
        {"a digest in upper case", "serial=12\nconfiguration=" + std::string(64, 'A') + "\n"},
        {"a line added", good + "serial=13\n"},
        {"the lines swapped", "configuration=" + digest + "\nserial=12\n"},
        {"zero bytes", std::string(64, '\0')},
        {"over a kilobyte", good + std::string(2000, ' ')},
    };
    TempFolder folder(L"trust_damaged");
    const std::wstring path = folder / trust::kTrustFileName;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::WriteBytes(path, c.bytes));
        const trust::TrustFileRead read = trust::ReadTrustFile(path);
        EXPECT_EQ(read.status, trust::TrustFileStatus::kDamaged);
        EXPECT_TRUE(read.state.signedAccepted);
        EXPECT_FALSE(read.state.serialKnown);
    }
    // Something that cannot be read as a file at all is damage too, not "missing".
    testsupport::RemoveTree(path);
    ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_EQ(trust::ReadTrustFile(path).status, trust::TrustFileStatus::kDamaged);
    EXPECT_FALSE(trust::WriteTrustFile(path, State(1, "x")));
    EXPECT_TRUE(testsupport::IsFolderOnDisk(path));
}

TEST(ReplaceFile, LeavesTheOldContentWhenTheNewCannotBeWritten) {
    TempFolder folder(L"replace_file");
    const std::wstring path = folder / L"note.txt";
    ASSERT_TRUE(trust::ReplaceFileWith(path, "old\n"));
    // A target held open without delete sharing cannot be replaced: the old bytes stay, and the
    // temporary file goes.
    HANDLE held = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(trust::ReplaceFileWith(path, "new\n"));
    ::CloseHandle(held);
    EXPECT_EQ(testsupport::ReadBytes(path), "old\n");
    EXPECT_EQ(testsupport::ListFolder(folder.Path()), std::vector<std::wstring>{L"note.txt"});
    ASSERT_TRUE(trust::ReplaceFileWith(path, "new\n"));
    EXPECT_EQ(testsupport::ReadBytes(path), "new\n");
}

}  // namespace
