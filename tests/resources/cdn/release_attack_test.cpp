// The attacks on the update chain, mounted against the real qxupdate.exe as an attacker would
// mount them: on the CDN (nginx) and on another host (the fault server), against a player whose
// game is installed from a signed release. qxupdate.exe updates exactly as the launcher does
// (the same downloader and release gate); the launcher's own rows are in
// tests/launcher/launcher_tests.py. Every refused row: the right exit code, no file of the
// player's folder changed or added (no launcher.tmp), the trust file unchanged.

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "resources/cdn/cdn_fixture.h"
#include "support/fault_server.h"
#include "support/files.h"
#include "support/links.h"
#include "support/nginx.h"
#include "support/processes.h"
#include "support/release_signing.h"
#include "trust/blake2b.h"
#include "trust/release_check.h"

using namespace cdntest;
using namespace testsupport;

namespace {

using Files = std::map<std::wstring, std::string>;

// qxupdate.exe's exit codes the rows meet.
constexpr int kReady = 0;
constexpr int kLauncherRestart = 2;
constexpr int kGameFilesFailed = 6;
constexpr int kLauncherFilesFailed = 7;
constexpr int kConfigRefused = 11;

// Incompressible contents: a file's gzip member is as long as any other content of its size
// gives, so an attacker's member fits the range of the publisher's.
std::string Random(uint32_t seed, size_t size) { return PseudoRandomBytes(seed, size, 20); }

std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One gzip member of `content`.
std::string Gzip(const std::string& content, int level) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The game (two files) and the launcher (its program and a DLL) of one release.
struct Release {
    Files game;
    Files launcher;
};

Release Version1() {
    return {{{L"a.bin", Random(1, 40000)}, {L"data\\b.bin", Random(2, 30000)}},
            {{L"launcher.exe", Random(3, 20000)}, {L"zlib1.dll", Random(4, 10000)}}};
}

class ReleaseAttackTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(FaultServer::Available()) << "run through with_servers.sh --fault-server --nginx";
        ASSERT_TRUE(FaultServer::Reset());
        work = MakeTempFolder(L"attack");
    }
    void TearDown() override {
        FaultServer::Reset();
        RemoveTree(work);
    }

    // Packs a release with qxpack.exe into `served` + tree, served under `url` + tree, and signs
    // it as the publisher does; gives the package address and the configuration's local path.
    std::wstring Publish(const std::wstring& served, const std::wstring& url, const std::wstring& tree,
                         const Release& release, std::wstring* configPath = nullptr,
                         const ReleaseSigning& how = ReleaseSigning()) {
        const std::wstring from = work + L"source\\" + tree + L"\\";
        RemoveTree(from);
        for (const auto& file : release.game) WriteBytes(from + L"game\\" + file.first, file.second);
        for (const auto& file : release.launcher) WriteBytes(from + L"launcher\\" + file.first, file.second);
        const std::wstring out = served + tree;
        RemoveTree(out);
        std::string log;
        EXPECT_EQ(RunProcess(Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(from + L"game") + L" " +
                                 Quote(from + L"launcher") + L" " + Quote(out) + L" " + url + tree,
                             &log),
                  0)
            << log;
        EXPECT_TRUE(SignTree(out, L"qx_config.txt", how));
        lastPublished = out + L"\\config\\qx_config.txt";
        if (configPath != nullptr) *configPath = lastPublished;
        return url + tree + L"/config/qx_config.txt";
    }

    // A player's folder (game and launcher in one folder) with release 1 installed by qxupdate.
    std::wstring InstallPlayer(const std::wstring& name, const std::wstring& v1) {
        const std::wstring root = work + name + L"\\";
        const Release release = Version1();
        std::string manifest;
        for (const auto& file : release.launcher) {
            WriteBytes(root + file.first, file.second);
            manifest += ToUtf8(file.first) + "=" + Md5OfBytes(file.second) + "\r\n";
        }
        WriteBytes(root + L"launcher_manifest.txt", manifest);
        EXPECT_EQ(Update(root, v1), kReady) << output;
        return root;
    }

    int Update(const std::wstring& root, const std::wstring& address, const std::wstring& extra = L"") {
        return RunProcess(Quote(ProgramFolder() + L"qxupdate.exe") + L" " + Quote(root) + L" " + Quote(root) + L" " +
                              address + L" --attempt-pause-ms 0" + extra,
                          &output);
    }

    std::wstring work;
    std::string output;
    // The configuration Publish wrote last.
    std::wstring lastPublished;
    // The serial of release 1 as the player's trust file records it.
    uint64_t installedSerial = 0;
};

// One attack: what it does to the CDN (given the good release's address and configuration path,
// it gives the address the player is pointed at), and the exit code that refuses it.
struct Attack {
    using Mount = std::function<std::wstring(ReleaseAttackTest&, const std::wstring& address, const std::wstring& v2Config)>;
    Attack(const char* what_, Mount mount_, int expected_, bool genuine = false, std::wstring arguments_ = L"")
        : what(what_), mount(std::move(mount_)), expected(expected_), genuineConfiguration(genuine),
          arguments(std::move(arguments_)) {}

    const char* what;
    Mount mount;
    int expected;
    // The configuration is the publisher's own, signed and accepted (only a file it names was
    // changed): the trust file then records that release, as it must before the configuration
    // is used, and nothing else.
    bool genuineConfiguration = false;
    // Further arguments of qxupdate.exe.
    std::wstring arguments;
};

TEST_F(ReleaseAttackTest, EveryAttackIsRefusedAndTheGoodPathInstalls) {
    const Release v1 = Version1();
    Release v2 = v1;
    v2.game[L"a.bin"] = Random(11, 40000);
    v2.launcher[L"launcher.exe"] = Random(13, 20000);
    v2.launcher[L"zlib1.dll"] = Random(14, 10000);
    // What an attacker would have the players install instead: the same names and sizes.
    Release evil = v2;
    evil.game[L"a.bin"] = Random(21, 40000);
    evil.launcher[L"launcher.exe"] = Random(23, 20000);
    evil.launcher[L"zlib1.dll"] = Random(24, 10000);
    // A release whose launcher is current, so that the game files are fetched.
    Release v2Game = v1;
    v2Game.game[L"a.bin"] = v2.game[L"a.bin"];

    // The served member of a file in a tree, by its configuration line.
    auto line = [](const std::wstring& config, const std::string& name) {
        std::vector<std::string> fields;
        const std::string text = ReadBytes(config);
        const size_t at = text.find(name + "=");
        std::string row = text.substr(at, text.find("\r\n", at) - at);
        size_t from = 0;
        for (size_t eq; (eq = row.find('=', from)) != std::string::npos; from = eq + 1)
            fields.push_back(row.substr(from, eq - from));
        fields.push_back(row.substr(from));
        return fields;  // name, md5, folder, start, length, category, b2:, n:
    };
    // Puts `member` in place of the bytes of `name`'s range in the tree's package file (the same
    // length), as an attacker on the CDN would.
    auto overwriteMember = [&](const std::wstring& config, const std::string& name, const std::string& member) {
        const std::vector<std::string> f = line(config, name);
        const std::wstring tree = config.substr(0, config.rfind(L"\\config\\") + 1);
        const std::wstring package = tree + AnsiToWide(f[2]) + L"\\qx_game.qxpkg";
        std::string bytes = ReadBytes(package);
        const size_t start = std::stoull(f[3]);
        const size_t length = std::stoull(f[4]);
        ASSERT_EQ(member.size(), length) << name;
        bytes.replace(start, length, member);
        ASSERT_TRUE(WriteBytes(package, bytes));
    };
    // The attacker's member of a file: taken from a tree packed from the attacker's files.
    std::wstring evilConfig;
    Publish(CdnRoot(), CdnUrl(), L"evil", evil, &evilConfig);
    auto evilMember = [&](const std::string& name) {
        const std::vector<std::string> f = line(evilConfig, name);
        const std::wstring tree = evilConfig.substr(0, evilConfig.rfind(L"\\config\\") + 1);
        return ReadBytes(tree + AnsiToWide(f[2]) + L"\\qx_game.qxpkg").substr(std::stoull(f[3]), std::stoull(f[4]));
    };

    const std::vector<Attack> attacks = {
        {"the good path: a signed release with a new launcher waits for the restart, its release beside it",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring&) { return address; }, kLauncherRestart},
        {"the good path: a signed game release installs",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             return t.Publish(CdnRoot(), CdnUrl(), L"goodgame", v2Game);
         },
         kReady},
        {"the good path with an operator's key: the publisher's key given with --public-key",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             return t.Publish(CdnRoot(), CdnUrl(), L"operatorgood", v2Game);
         },
         kReady, false, L" --public-key " + Quote(DevelopmentPublicKeyPath())},
        {"an operator's key given, the tree signed by another key",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             ReleaseSigning other;
             other.unknownKey = true;
             EXPECT_TRUE(SignRelease(config, other));
             return address;
         },
         kConfigRefused, false, L" --public-key " + Quote(DevelopmentPublicKeyPath())},
        {"an operator's key given, no statement",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             DeleteFileW((config + L".minisig").c_str());
             return address;
         },
         kConfigRefused, false, L" --public-key " + Quote(DevelopmentPublicKeyPath())},
        {"configuration changed after signing: one byte",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             std::string text = ReadBytes(config);
             text[text.find('=') + 1] ^= 1;
             WriteBytes(config, text);
             return address;
         },
         kConfigRefused},
        {"configuration changed after signing: one line added",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             const std::string text = ReadBytes(config);
             WriteBytes(config, text + "evil.exe" + text.substr(text.find('='), text.find("\r\n") - text.find('=')) + "\r\n");
             return address;
         },
         kConfigRefused},
        {"configuration changed after signing: one line removed",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             const std::string text = ReadBytes(config);
             WriteBytes(config, text.substr(text.find("\r\n") + 2));
             return address;
         },
         kConfigRefused},
        {"a game file changed on the CDN",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             std::wstring config;
             const std::wstring address = t.Publish(CdnRoot(), CdnUrl(), L"gamefile", v2Game, &config);
             overwriteMember(config, "a.bin", evilMember("a.bin"));
             return address;
         },
         kGameFilesFailed, true},
        {"a launcher file changed on the CDN",
         [&](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             overwriteMember(config, "launcher.exe", evilMember("launcher.exe"));
             return address;
         },
         kLauncherFilesFailed, true},
        {"a DLL beside the launcher changed on the CDN",
         [&](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             overwriteMember(config, "zlib1.dll", evilMember("zlib1.dll"));
             return address;
         },
         kLauncherFilesFailed, true},
        {"another host's signed tree of another channel",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             ReleaseSigning other;
             other.channel = "100009";
             return t.Publish(FaultServer::ServedFolder(), FaultServer::Url(L"/"), L"otherchannel", v2, nullptr, other);
         },
         kConfigRefused},
        {"an older signed serial",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             ReleaseSigning old;
             old.serial = 1;
             EXPECT_TRUE(SignRelease(config, old));
             return address;
         },
         kConfigRefused},
        {"the same serial with other bytes",
         [](ReleaseAttackTest& t, const std::wstring& address, const std::wstring& config) {
             ReleaseSigning same;
             same.serial = t.installedSerial;
             EXPECT_TRUE(SignRelease(config, same));
             return address;
         },
         kConfigRefused},
        {"an expired statement",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             ReleaseSigning expired;
             expired.issued = trust::CurrentUnixTime() - 40 * 24 * 60 * 60;
             expired.validDays = 30;
             EXPECT_TRUE(SignRelease(config, expired));
             return address;
         },
         kConfigRefused},
        {"a statement signed by an unknown key",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             ReleaseSigning attacker;
             attacker.unknownKey = true;
             EXPECT_TRUE(SignRelease(config, attacker));
             return address;
         },
         kConfigRefused},
        {"a damaged statement",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             std::string statement = ReadBytes(config + L".minisig");
             // A character of the signature line (the second line), another base64 digit.
             const size_t at = statement.find('\n') + 10;
             statement[at] = statement[at] == 'A' ? 'B' : 'A';
             WriteBytes(config + L".minisig", statement);
             return address;
         },
         kConfigRefused},
        {"no statement (this build requires one)",
         [](ReleaseAttackTest&, const std::wstring& address, const std::wstring& config) {
             DeleteFileW((config + L".minisig").c_str());
             return address;
         },
         kConfigRefused},
        {"an endless configuration body",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             const std::wstring address =
                 t.Publish(FaultServer::ServedFolder(), FaultServer::Url(L"/"), L"endless", v2);
             EXPECT_TRUE(FaultServer::AddRules(R"({"path": "/endless/config/qx_config.txt", "endless": true, "times": -1})"));
             return address;
         },
         kConfigRefused},
        {"a gzip member that inflates past its size",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             std::wstring config;
             const std::wstring address = t.Publish(CdnRoot(), CdnUrl(), L"bomb", v2Game, &config);
             // 200 MiB of zeros, deflated, then a stored member to fill the range exactly.
             const size_t length = std::stoull(line(config, "a.bin")[4]);
             std::string member = Gzip(std::string(32u << 20, '\0'), 9);
             EXPECT_LT(member.size() + 64, length);
             std::string filler = Gzip(Random(5, length - member.size() - 23), 0);
             filler = Gzip(Random(5, length - member.size() - 23 - (filler.size() - (length - member.size()))), 0);
             overwriteMember(config, "a.bin", member + filler);
             return address;
         },
         kGameFilesFailed, true},
        {"a file whose MD5 matches but whose strong digest does not (an MD5 twin)",
         [&](ReleaseAttackTest& t, const std::wstring&, const std::wstring&) {
             std::wstring config;
             const std::wstring address = t.Publish(CdnRoot(), CdnUrl(), L"twin", v2Game, &config);
             // The publisher signed the reviewed file's BLAKE2b-256; the CDN serves a member whose
             // MD5 is the line's: all an MD5 twin can match.
             const std::string reviewed = trust::Blake2b256Hex("the reviewed file");
             const std::vector<std::string> f = line(config, "a.bin");
             WriteBytes(config, ReplaceOnce(ReadBytes(config), f[6], "b2:" + reviewed));
             EXPECT_TRUE(SignRelease(config));
             return address;
         },
         kGameFilesFailed, true},
    };

    int index = 0;
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.what);
        ++index;
        ASSERT_TRUE(FaultServer::Reset());
        const std::wstring suffix = std::to_wstring(index);
        std::wstring v2Config;
        const std::wstring v1Address = Publish(CdnRoot(), CdnUrl(), L"v1_" + suffix, v1);
        const std::wstring root = InstallPlayer(L"player" + suffix, v1Address);
        const std::string trustBefore = ReadBytes(root + L"release_trust.txt");
        ASSERT_FALSE(trustBefore.empty());
        installedSerial = std::stoull(trustBefore.substr(trustBefore.find('=') + 1));
        // The publisher's next release, signed after release 1.
        const std::wstring v2Address = Publish(CdnRoot(), CdnUrl(), L"v2_" + suffix, v2, &v2Config);
        Files before = FilesBelow(root);

        lastPublished.clear();
        const std::wstring address = attack.mount(*this, v2Address, v2Config);
        EXPECT_EQ(Update(root, address, attack.arguments), attack.expected) << output;

        Files after = FilesBelow(root);
        if (attack.expected == kReady || attack.expected == kLauncherRestart) {
            EXPECT_NE(ReadBytes(root + L"release_trust.txt"), trustBefore) << "the newer serial is kept";
            if (attack.expected == kReady) {
                EXPECT_EQ(ReadBytes(root + L"game\\a.bin"), v2.game.at(L"a.bin"));
                EXPECT_FALSE(Exists(root + L"launcher.tmp"));
            } else {
                // The verified configuration and its statement lie beside the package.
                EXPECT_EQ(ReadBytes(root + L"launcher.tmp")[0], '\x01');
                EXPECT_EQ(ReadBytes(root + L"launcher.tmp.config"), ReadBytes(v2Config));
                EXPECT_EQ(ReadBytes(root + L"launcher.tmp.config.minisig"), ReadBytes(v2Config + L".minisig"));
                EXPECT_EQ(ReadBytes(root + L"launcher.exe"), v1.launcher.at(L"launcher.exe"));
            }
            continue;
        }
        if (attack.genuineConfiguration) {
            const std::string served = ReadBytes(lastPublished.empty() ? v2Config : lastPublished);
            EXPECT_NE(ReadBytes(root + L"release_trust.txt").find(trust::Blake2b256Hex(served)), std::string::npos)
                << "the trust file records another configuration than the publisher's";
            before[L"release_trust.txt"] = ReadBytes(root + L"release_trust.txt");
        } else {
            EXPECT_EQ(ReadBytes(root + L"release_trust.txt"), trustBefore) << "the trust file changed";
        }
        for (const auto& file : after) {
            if (file.first == L"version.txt") continue;  // rewritten with the same records
            auto was = before.find(file.first);
            EXPECT_TRUE(was != before.end()) << "added: " << ToUtf8(file.first);
            if (was != before.end()) {
                EXPECT_TRUE(was->second == file.second) << "changed: " << ToUtf8(file.first);
            }
        }
        for (const auto& file : before) EXPECT_EQ(after.count(file.first), 1u) << "removed: " << ToUtf8(file.first);
        EXPECT_EQ(ReadBytes(root + L"game\\a.bin"), v1.game.at(L"a.bin"));
    }
}

}  // namespace
