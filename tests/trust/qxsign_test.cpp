// qxsign.exe as a publisher and an operator run it, with real key files, real signatures and a
// tree packed by the real qxpack.exe: key pairs with and without a passphrase, the serials it
// picks and refuses, and verification that refuses changed configurations, statements, keys
// and served files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "support/files.h"
#include "support/processes.h"
#include "trust/blake2b.h"
#include "trust/minisign_format.h"

using namespace testsupport;

namespace {

// Runs qxsign.exe from the program folder with the given arguments, captures what it prints and
// returns its exit code.
int QxSign(const std::wstring& arguments, std::string* output) {
    return RunProcess(Quote(ProgramFolder() + L"qxsign.exe") + L" " + arguments, output);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The serial in a signature file's trusted comment, or -1.
long long SignedSerial(const std::wstring& signaturePath) {
    const std::string text = ReadAll(signaturePath);
    const size_t at = text.find(" serial=");
    // std::stoll reads the digits after " serial=" and stops at the next non-digit, so "serial=12
    // expires=..." gives 12.
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 8));
}

// A key pair without passphrase in the folder: key.key, key.pub.
void MakeKey(const std::wstring& folder, const std::wstring& name = L"key") {
    std::string output;
    ASSERT_EQ(QxSign(L"keygen --no-passphrase --secret " + Quote(folder + name + L".key") + L" --public " +
                         Quote(folder + name + L".pub"),
                     &output),
              0)
        << output;
}

TEST(QxSign, KeygenSignVerifyWithAPassphrase) {
    TempFolder folder(L"qxsign_round_trip");
    // The right passphrase file ends in CR LF; the wrong one holds only the start of that text,
    // which must not unlock the key.
    ASSERT_TRUE(WriteBytes(folder / L"passphrase.txt", "correct horse battery\r\n"));
    ASSERT_TRUE(WriteBytes(folder / L"wrong.txt", "correct horse\n"));
    ASSERT_TRUE(WriteBytes(folder / L"qx_config.txt", "a.txt=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n"));
    const std::wstring secret = Quote(folder / L"publisher.key");
    const std::wstring publicKey = Quote(folder / L"publisher.pub");
    const std::wstring config = Quote(folder / L"qx_config.txt");
    std::string output;

    ASSERT_EQ(QxSign(L"keygen --secret " + secret + L" --public " + publicKey + L" --passphrase-file " +
                         Quote(folder / L"passphrase.txt"),
                     &output),
              0)
        << output;
    // A key made with a passphrase is written as an encrypted secret key.
    EXPECT_TRUE(Contains(ReadAll(folder / L"publisher.key"), "encrypted secret key")) << ReadAll(folder / L"publisher.key");
    trust::PublicKey key;
    ASSERT_TRUE(trust::ParsePublicKey(ReadAll(folder / L"publisher.pub"), &key));
    // keygen prints the new key's id in the same form KeyIdText gives for the public key file.
    EXPECT_TRUE(Contains(output, trust::KeyIdText(key.keyId))) << output;

    // Without the passphrase, or with a wrong one, nothing is signed and no serial is used up.
    EXPECT_EQ(QxSign(L"sign --secret " + secret + L" " + config, &output), 1) << output;
    EXPECT_TRUE(Contains(output, "--passphrase-file")) << output;
    EXPECT_EQ(QxSign(L"sign --secret " + secret + L" --passphrase-file " + Quote(folder / L"wrong.txt") + L" " + config,
                     &output),
              1)
        << output;
    EXPECT_TRUE(Contains(output, "wrong passphrase")) << output;
    // Neither refusal left a signature or a serial note, so no serial was used up.
    EXPECT_FALSE(Exists(folder / L"qx_config.txt.minisig"));
    EXPECT_FALSE(Exists(folder / L"publisher.key.serial"));

    ASSERT_EQ(QxSign(L"sign --secret " + secret + L" --passphrase-file " + Quote(folder / L"passphrase.txt") + L" " +
                         config,
                     &output),
              0)
        << output;
    // A fresh key's first signing takes serial 1 and records it in KEY.serial, the note beside the
    // secret key file.
    EXPECT_EQ(SignedSerial(folder / L"qx_config.txt.minisig"), 1);
    EXPECT_EQ(ReadAll(folder / L"publisher.key.serial"), "1\n");
    ASSERT_EQ(QxSign(L"verify --public " + publicKey + L" " + config, &output), 0) << output;
    EXPECT_TRUE(Contains(output, "verified")) << output;
    EXPECT_TRUE(Contains(output, "serial 1")) << output;

    // An existing key pair is never replaced by accident.
    const std::string before = ReadAll(folder / L"publisher.key");
    // keygen exits 1 when the key files exist and leaves the secret key byte for byte as it was.
    EXPECT_EQ(QxSign(L"keygen --no-passphrase --secret " + secret + L" --public " + publicKey, &output), 1) << output;
    EXPECT_EQ(ReadAll(folder / L"publisher.key"), before);
}

TEST(QxSign, PicksTheNextSerialAndRefusesOnesLaunchersWouldRefuse) {
    TempFolder folder(L"qxsign_serials");
    MakeKey(folder.Path());
    ASSERT_TRUE(WriteBytes(folder / L"qx_config.txt", "a.txt=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\n"));
    const std::wstring sign = L"sign --secret " + Quote(folder / L"key.key") + L" ";
    const std::wstring config = L" " + Quote(folder / L"qx_config.txt");
    // The steps run in order against one key, each depending on the serial note the step before
    // left.
    struct Step {
        const char* what;
        std::wstring options;
        int exitCode;
        long long signedSerial;  // in CONFIG.minisig afterwards
        std::string note;        // KEY.serial afterwards
    };
    // After 10, a default signing picks 11. Serials 11 and 3 are refused as not above the note.
    // --any-serial signs 3 but keeps the note at 11, so the next default is 12. After the highest
    // value nothing is left above it, and a malformed --serial exits 64 rather than 1.
    const std::vector<Step> steps = {
        {"the first release", L"", 0, 1, "1\n"},
        {"the next release", L"", 0, 2, "2\n"},
        {"a serial chosen above", L"--serial 10", 0, 10, "10\n"},
        {"then one above that", L"", 0, 11, "11\n"},
        {"the same serial again", L"--serial 11", 1, 11, "11\n"},
        {"a lower serial", L"--serial 3", 1, 11, "11\n"},
        {"a lower serial, told explicitly", L"--serial 3 --any-serial", 0, 3, "11\n"},
        {"the next after that still goes above the highest", L"", 0, 12, "12\n"},
        {"the highest serial there is", L"--serial 18446744073709551615", 0, -2, "18446744073709551615\n"},
        {"none left above it", L"", 1, -2, "18446744073709551615\n"},
        {"a serial that is not a number", L"--serial 12a", 64, -2, "18446744073709551615\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::string output;
        EXPECT_EQ(QxSign(sign + step.options + config, &output), step.exitCode) << output;
        // -2 skips reading the signature file: the highest serial does not fit the long long
        // SignedSerial parses, and the refused steps leave the earlier file in place.
        if (step.signedSerial != -2) {
            EXPECT_EQ(SignedSerial(folder / L"qx_config.txt.minisig"), step.signedSerial);
        }
        // The note is checked after every step, refused ones included, so a refusal never changes
        // it.
        EXPECT_EQ(ReadAll(folder / L"key.key.serial"), step.note);
    }
    // A damaged note is not guessed at.
    ASSERT_TRUE(WriteBytes(folder / L"key.key.serial", "12x\n"));
    std::string output;
    // A note that is not a plain number is refused rather than read as 12.
    EXPECT_EQ(QxSign(sign + config, &output), 1) << output;
    EXPECT_TRUE(Contains(output, "damaged")) << output;
}

TEST(QxSign, VerifyRefusesWhatWasChangedAfterSigning) {
    TempFolder folder(L"qxsign_verify");
    MakeKey(folder.Path());
    MakeKey(folder.Path(), L"other");
    const std::string configuration =
        "a.txt=0CC175B9C0F1B6A831C399E269772661=1=0=21=game\r\nb.txt=92EB5FFEE6AE2FEC3AD71C777531578F=1=21=21=game\r\n";
    ASSERT_TRUE(WriteBytes(folder / L"signed.txt", configuration));
    std::string output;
    ASSERT_EQ(QxSign(L"sign --secret " + Quote(folder / L"key.key") + L" " + Quote(folder / L"signed.txt"), &output), 0)
        << output;
    // Signed once for the original bytes; each case serves this statement beside changed bytes, or
    // checks it with another key or option.
    const std::string statement = ReadAll(folder / L"signed.txt.minisig");

    struct Case {
        const char* what;
        std::string configuration;
        std::string statement;  // empty: none beside the configuration
        std::wstring key;
        std::wstring options;
        int exitCode;
        const char* reason;
    };
    std::string otherComment = statement;
    // The fresh key's first signing has serial 1, so this changes the trusted comment's serial
    // without signing it again.
    otherComment.replace(otherComment.find("serial=1"), 8, "serial=9");
    const std::vector<Case> cases = {
        {"as signed", configuration, statement, L"key.pub", L"", 0, "verified"},
        {"one byte changed", "a.txt=0CC175B9C0F1B6A831C399E269772662" + configuration.substr(37), statement,
         L"key.pub", L"", 2, "does not match its signature"},
        {"a line added", configuration + "evil.dll=00000000000000000000000000000000=1=0=9=launcher\r\n", statement,
         L"key.pub", L"", 2, "does not match its signature"},
        {"a line removed", configuration.substr(configuration.find("b.txt")), statement, L"key.pub", L"", 2,
         "does not match its signature"},
        {"no statement", configuration, "", L"key.pub", L"", 2, "no release statement"},
        {"the trusted comment changed", configuration, otherComment, L"key.pub", L"", 2,
         "trusted comment does not match"},
        {"another publisher's key", configuration, statement, L"other.pub", L"", 2, "unknown key"},
        {"another channel asked for", configuration, statement, L"key.pub", L"--channel 100009", 2,
         "another channel"},
        {"another package asked for", configuration, statement, L"key.pub", L"--package com.koltra.other", 2,
         "another package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring config = folder / L"qx_config.txt";
        ASSERT_TRUE(WriteBytes(config, c.configuration));
        // The previous case's signature is removed first, so the "no statement" case really has
        // none.
        RemoveTree(config + L".minisig");
        if (!c.statement.empty()) {
            ASSERT_TRUE(WriteBytes(config + L".minisig", c.statement));
        }
        // Refusals exit 2; the public key and any --channel or --package option come from the
        // case.
        EXPECT_EQ(QxSign(L"verify --public " + Quote(folder / c.key) + L" " + c.options + L" " + Quote(config), &output),
                  c.exitCode)
            << output;
        // Each refusal must name its own reason, so one check cannot pass for another.
        EXPECT_TRUE(Contains(output, c.reason)) << output;
    }
}

// Packs a small game and launcher with qxpack.exe into folder\tree and gives the configuration.
std::string PackSmallTree(const TempFolder& folder) {
    for (int i = 0; i < 4; ++i) {
        // Four game files of 5000, 5700, 6400 and 7100 bytes (5000 + 700 * i).
        WriteBytes(folder / (L"game\\data\\f" + std::to_wstring(i) + L".bin"), PseudoRandomBytes(11, 5000 + 700 * i, i));
    }
    WriteBytes(folder / L"launcher\\launcher.exe", PseudoRandomBytes(12, 3000, 0));
    std::string output;
    EXPECT_EQ(RunProcess(Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(folder / L"game") + L" " +
                             Quote(folder / L"launcher") + L" " + Quote(folder / L"tree") + L" http://127.0.0.1:1/pc",
                         &output),
              0)
        << output;
    // Empty when packing failed, which the caller asserts against.
    return ReadAll(folder / L"tree\\config\\qx_config.txt");
}

// Splits on the separator and drops empty pieces, so "a==b" gives "a" and "b", and a trailing
// separator adds nothing.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The configuration with fields appended to each line: extra(name) gives "=b2:...=n:..." or "".
std::string WithFields(const std::string& configuration, const std::function<std::string(const std::string&)>& extra) {
    std::string result;
    for (std::string line : Split(configuration, '\n')) {
        // Pieces split on LF keep their CR; it is removed so the new fields follow the last real
        // field, and every line is written back with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The file name is the text before the first '=', so "a.txt=...=game" passes "a.txt" to
        // extra.
        result += line + extra(line.substr(0, line.find('='))) + "\r\n";
    }
    return result;
}

TEST(QxSign, VerifyChecksEveryFileOfTheServedTree) {
    TempFolder folder(L"qxsign_tree");
    MakeKey(folder.Path());
    const std::string configuration = PackSmallTree(folder);
    ASSERT_FALSE(configuration.empty());
    const std::wstring config = folder / L"tree\\config\\qx_config.txt";
    const std::wstring package = folder / L"tree\\1\\qx_game.qxpkg";
    const std::string packageBytes = ReadAll(package);
    ASSERT_FALSE(packageBytes.empty());
    // What each file holds, by its name in the configuration.
    const auto content = [&folder](const std::string& name) {
        // launcher.exe was packed from the launcher folder; every other name comes from the game
        // folder.
        return name == "launcher.exe" ? ReadAll(folder / L"launcher\\launcher.exe")
                                      : ReadAll(folder / (L"game\\" + AnsiToWide(name)));
    };
    const auto strong = [&content](const std::string& name) {
        const std::string bytes = content(name);
        // The fields a line gains: the BLAKE2b-256 of the file's bytes and its size, such as
        // "=b2:<64 hex>=n:5000".
        return "=b2:" + trust::Blake2b256Hex(bytes) + "=n:" + std::to_string(bytes.size());
    };
    // The first game file, which lies in folder 1.
    std::vector<std::string> firstLine;
    for (const std::string& line : Split(configuration, '\n')) {
        firstLine = Split(line, '=');
        // Field 2 is the folder number; the loop stops at the first line in folder 1, whose fields
        // 3 and 4 give where its bytes start in that folder's package and how many there are.
        if (firstLine.size() >= 6 && firstLine[2] == "1") break;
    }
    // If no line lies in folder 1, firstLine holds the last line's fields, and this stops the
    // test.
    ASSERT_EQ(firstLine[2], "1") << configuration;
    const std::string firstName = firstLine[0];
    const long long firstStart = std::stoll(firstLine[3]);
    const long long firstLength = std::stoll(firstLine[4]);

    struct Case {
        const char* what;
        std::string configuration;
        std::function<void()> changeTree;
        int exitCode;
        const char* output;
    };
    // Mismatches in the tree exit 3; only the first two cases verify.
    const std::vector<Case> cases = {
        {"the tree as packed", configuration, [] {}, 0, "all match"},
        {"with the strong digest and size of every file", WithFields(configuration, strong), [] {}, 0,
         "with BLAKE2b-256"},
        {"a byte of a packed file changed",
         configuration,
         [&] {
             std::string changed = packageBytes;
             // XOR with 0x5A changes the byte in the middle of the first file's range in the
             // package, so verify must name that file.
             changed[firstStart + firstLength / 2] = static_cast<char>(changed[firstStart + firstLength / 2] ^ 0x5A);
             WriteBytes(package, changed);
         },
         3, firstName.c_str()},
        {"the package data file cut short", configuration,
         [&] { WriteBytes(package, packageBytes.substr(0, packageBytes.size() - 10)); }, 3, "lies outside"},
        {"the package data file missing", configuration, [&] { RemoveTree(package); }, 3, "package data file missing"},
        {"a line whose MD5 matches but whose strong digest does not",
         WithFields(configuration,
                    [&](const std::string& name) {
                        // The right size with a wrong strong digest: the line's MD5 still matches,
                        // so only the b2: field can catch the change.
                        return name == firstName ? "=b2:" + trust::Blake2b256Hex("reviewed file") +
                                                       "=n:" + std::to_string(content(name).size())
                                                 : strong(name);
                    }),
         [] {}, 3, "BLAKE2b-256 differs"},
        {"a file that inflates past its size",
         WithFields(configuration,
                    [&](const std::string& name) {
                        // "=n:100" lies far below any game file's size (5000 bytes or more), so
                        // unpacking runs past it.
                        return name == firstName ? "=b2:" + trust::Blake2b256Hex(content(name)) + "=n:100" : strong(name);
                    }),
         [] {}, 3, "inflates past its size of 100 bytes"},
        {"a file shorter than its size",
         WithFields(configuration,
                    [&](const std::string& name) {
                        // One byte more than the real size.
                        return name == firstName ? "=b2:" + trust::Blake2b256Hex(content(name)) +
                                                       "=n:" + std::to_string(content(name).size() + 1)
                                                 : strong(name);
                    }),
         [] {}, 3, "differs from the configuration's"},
        {"a name listed twice", configuration + Split(configuration, '\n')[1] + "\n", [] {}, 3, "listed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteBytes(config, c.configuration));
        // Each case starts from the package as packed, since earlier cases change or delete it.
        ASSERT_TRUE(WriteBytes(package, packageBytes));
        c.changeTree();
        std::string output;
        // Each configuration is signed afresh, so the signature always holds and the verdict comes
        // from the tree check alone.
        ASSERT_EQ(QxSign(L"sign --secret " + Quote(folder / L"key.key") + L" " + Quote(config), &output), 0) << output;
        EXPECT_EQ(QxSign(L"verify --public " + Quote(folder / L"key.pub") + L" " + Quote(config) + L" " +
                             Quote(folder / L"tree"),
                         &output),
                  c.exitCode)
            << output;
        EXPECT_TRUE(Contains(output, c.output)) << output;
    }
}

}  // namespace
