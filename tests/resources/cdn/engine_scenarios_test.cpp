// The update engine against the faults publishers and networks bring: one row per fault, each
// run against the real qxupdate.exe or the resource manager, with the test CDN (nginx), the
// fault-injecting server and a small disk (SERVERS fault-server nginx, SMALL_DISK). After every
// row the same invariants are checked:
//   - nothing outside the game and launcher folders was touched;
//   - every file version.txt records has exactly the recorded digest;
//   - every working file is still there, unchanged or replaced by content that version.txt
//     records, unless the row's CDN no longer lists it (a removal);
//   - no download is left behind, and a launcher.tmp, if any, is whole.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "net/request_timing.h"
#include "resources/cdn/cdn_fixture.h"
#include "resources/cdn/update_driver.h"
#include "resources/cdn_data_processors.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/file_store.h"
#include "resources/resource_manager.h"
#include "resources/resource_manifest.h"
#include "support/fault_server.h"
#include "support/files.h"
#include "support/links.h"
#include "support/nginx.h"
#include "support/processes.h"

using namespace cdntest;
using namespace testsupport;

namespace {

using Files = std::map<std::wstring, std::string>;

// Where a row's CDN lives: the served folder and the address it is served under.
struct Cdn {
    std::wstring folder;  // ends with a backslash
    std::wstring url;     // ends with "/"
};

Cdn Nginx() { return {CdnRoot(), CdnUrl()}; }
Cdn Faulty() { return {FaultServer::ServedFolder(), FaultServer::Url(L"/")}; }

std::string Random(uint32_t seed, size_t size) { return PseudoRandomBytes(seed, size, 12); }

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool SameDigest(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

uint32_t Read32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// Counts the requests for package data since a point: nginx's access log or the fault server's.
size_t DataRequests(bool faulty, size_t since) {
    size_t count = 0;
    if (faulty) {
        const auto log = FaultServer::Log();
        for (size_t i = since; i < log.size(); ++i) count += log[i].path.find("qx_game.qxpkg") != std::string::npos;
    } else {
        for (const std::string& line : AccessLogLines(since)) count += line.find("qx_game.qxpkg") != std::string::npos;
    }
    return count;
}

size_t RequestsSoFar(bool faulty) { return faulty ? FaultServer::Log().size() : AccessLogLines().size(); }

// One row's world: a sandbox holding the player's folder (launcher and root, the game below it)
// and files beside it that no update may touch, the row's CDN, and what its run gave.
class Scene {
public:
    Scene(const std::wstring& sandboxFolder, const Cdn& rowCdn, bool faultyCdn)
        : sandbox(sandboxFolder), root(sandboxFolder + L"player\\"), cdn(rowCdn), faulty(faultyCdn) {
        source = MakeTempFolder(L"scenario_source");
        WriteBytes(sandbox + L"beside.txt", "a file beside the player's folder");
        WriteBytes(sandbox + L"neighbour\\keep.bin", Random(99, 3000));
        CreateDirectoryW(root.c_str(), nullptr);
    }
    ~Scene() {
        RemoveTree(source);
        RemoveTree(sandbox);
    }

    // Packs game (and launcher) files with qxpack.exe into the CDN folder `tree`; gives the
    // package address.
    std::wstring Publish(const std::wstring& tree, const Files& game, const Files& launcher = {}) {
        const std::wstring from = source + tree + L"\\";
        RemoveTree(from);
        CreateDirectories(from + L"game");
        for (const auto& file : game) WriteBytes(from + L"game\\" + file.first, file.second);
        for (const auto& file : launcher) WriteBytes(from + L"launcher\\" + file.first, file.second);
        const std::wstring out = cdn.folder + tree;
        RemoveTree(out);
        std::string log;
        const int code = RunProcess(Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(from + L"game") + L" " +
                                        (launcher.empty() ? std::wstring(L"-") : Quote(from + L"launcher")) + L" " +
                                        Quote(out) + L" " + cdn.url + tree,
                                    &log);
        EXPECT_EQ(code, 0) << log;
        EXPECT_TRUE(testsupport::SignTree(out));
        return cdn.url + tree + L"/config/qx_config.txt";
    }

    std::wstring ConfigPath(const std::wstring& tree) const { return cdn.folder + tree + L"\\config\\qx_config.txt"; }
    std::string Config(const std::wstring& tree) const { return ReadBytes(ConfigPath(tree)); }
    // The publisher's new configuration, signed as a publisher signs it.
    void SetConfig(const std::wstring& tree, const std::string& text) {
        ASSERT_TRUE(WriteBytes(ConfigPath(tree), text));
        ASSERT_TRUE(testsupport::SignRelease(ConfigPath(tree)));
    }
    // The configuration line of a name, split into its fields.
    std::vector<std::string> Line(const std::wstring& tree, const std::string& name) const {
        const std::string text = Config(tree);
        const size_t at = text.find(name + "=");
        std::vector<std::string> fields;
        if (at == std::string::npos) return fields;
        std::string line = text.substr(at, text.find("\r\n", at) - at);
        for (size_t start = 0;;) {
            const size_t eq = line.find('=', start);
            fields.push_back(line.substr(start, eq - start));
            if (eq == std::string::npos) break;
            start = eq + 1;
        }
        return fields;
    }

    // Installs a package the way the launcher does, as the player's starting point.
    void Install(const std::wstring& address) {
        UpdateRecord run = RunUpdate(root, root, address);
        ASSERT_FALSE(run.states.empty());
        ASSERT_EQ(run.states.back(), 19) << "the starting installation failed";
    }

    // The launcher's own files, live in the root, as its manifest records them.
    void InstallLauncher(const Files& files) {
        std::string manifest;
        for (const auto& file : files) {
            ASSERT_TRUE(WriteBytes(root + file.first, file.second));
            manifest += WideToAnsi(file.first) + "=" + Md5OfBytes(file.second) + "\r\n";
        }
        ASSERT_TRUE(WriteBytes(root + L"launcher_manifest.txt", manifest));
    }

    int RunQxUpdate(const std::wstring& address) {
        return RunProcess(Quote(ProgramFolder() + L"qxupdate.exe") + L" " + Quote(root) + L" " + Quote(root) + L" " +
                              address + L" --attempt-pause-ms 0",
                          &output);
    }

    std::wstring Game(const std::wstring& name) const { return root + L"game\\" + name; }

    const std::wstring sandbox;
    const std::wstring root;
    const Cdn cdn;
    const bool faulty;
    std::wstring source;
    std::string output;    // qxupdate's
    UpdateRecord record;   // the resource manager's
    size_t requestsBefore = 0;  // the CDN's log before the run
};

struct Scenario {
    const char* what;
    // Publishes the row's CDN and installs the player's files; gives the package address.
    std::function<std::wstring(Scene&)> setUp;
    bool faulty;     // the fault server is the CDN (else nginx)
    bool smallDisk;  // the sandbox lies on the small drive
    bool inProcess;  // run by the resource manager (else qxupdate.exe)
    int expected;    // qxupdate's exit code, or the resource manager's last state
    // Installed files the row's CDN no longer lists, which the update deletes.
    std::set<std::wstring> removed;
    // What the row shows beyond the invariants (may run again).
    std::function<void(Scene&)> check;
};

// What an in-process row's setUp may ask for: a call for every state, before the flow's own
// action, and a manager of its own (the process's when null).
std::function<bool(int)> g_onState;
CResourceManager* g_manager = nullptr;

// What every row must keep, given the player's files before the run.
void ExpectInvariants(const Scene& scene, const Files& outsideBefore, const Files& rootBefore,
                      const std::set<std::wstring>& removed) {
    // Nothing outside the player's folder touched.
    Files outside = FilesBelow(scene.sandbox);
    for (auto it = outside.begin(); it != outside.end();) {
        it = it->first.compare(0, 7, L"player\\") == 0 ? outside.erase(it) : std::next(it);
    }
    EXPECT_TRUE(outside == outsideBefore) << "a file outside the game and launcher folders changed";

    // Every recorded file has its recorded digest.
    std::vector<ResoureConfigInfo> recorded;
    LoadResourceList(scene.root + L"version.txt", &recorded);
    std::map<std::wstring, std::wstring> digests;
    for (const ResoureConfigInfo& entry : recorded) {
        digests[entry.name] = entry.md5;
        const std::string content = ReadBytes(scene.Game(entry.name));
        EXPECT_NE(content, kMissingFile) << "recorded but missing: " << WideToAnsi(entry.name);
        EXPECT_TRUE(SameDigest(Md5Hex(content), entry.md5)) << "content differs from its record: " << WideToAnsi(entry.name);
    }

    // Every working file still there: unchanged, or replaced by what version.txt records.
    Files after = FilesBelow(scene.root);
    for (const auto& file : rootBefore) {
        const std::wstring& name = file.first;
        // The trust file records the release accepted; it is no game or launcher file.
        if (name == L"version.txt" || name == L"launcher.tmp" || name == L"release_trust.txt") continue;
        const bool game = name.compare(0, 5, L"game\\") == 0;
        if (game && removed.count(name.substr(5))) {
            EXPECT_EQ(after.count(name), 0u) << "not removed: " << WideToAnsi(name);
            continue;
        }
        auto now = after.find(name);
        ASSERT_NE(now, after.end()) << "working file lost: " << WideToAnsi(name);
        if (now->second == file.second) continue;
        auto digest = digests.find(game ? name.substr(5) : name);
        EXPECT_TRUE(game && digest != digests.end() && SameDigest(Md5Hex(now->second), digest->second))
            << "working file changed without a record of its new content: " << WideToAnsi(name);
    }

    // No download left behind; a launcher.tmp is whole: flag 1, records up to the end, the
    // manifest last, every file's content with the digest that manifest gives it.
    for (const auto& file : after) {
        EXPECT_FALSE(EndsWith(file.first, kDownloadSuffix)) << WideToAnsi(file.first);
        EXPECT_NE(file.first.compare(0, 17, L"launcher.staging\\"), 0) << WideToAnsi(file.first);
    }
    auto package = after.find(L"launcher.tmp");
    if (package != after.end()) {
        const std::string& bytes = package->second;
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], '\x01');
        std::map<std::string, std::string> records;
        std::string last;
        size_t at = 1;
        while (at + 4 <= bytes.size()) {
            const uint32_t nameLength = Read32(bytes, at);
            ASSERT_LE(at + 8 + nameLength, bytes.size());
            last = bytes.substr(at + 4, nameLength);
            const uint32_t contentLength = Read32(bytes, at + 4 + nameLength);
            ASSERT_LE(at + 8 + nameLength + contentLength, bytes.size());
            records[last] = bytes.substr(at + 8 + nameLength, contentLength);
            at += 8 + nameLength + contentLength;
        }
        EXPECT_EQ(at, bytes.size());
        EXPECT_EQ(last, "launcher_manifest.txt");
        std::vector<ResoureConfigInfo> manifest;
        ParseResourceList(AnsiToWide(records[last]), &manifest);
        for (const ResoureConfigInfo& entry : manifest) {
            auto record = records.find(WideToAnsi(entry.name));
            if (record != records.end()) {
                EXPECT_TRUE(SameDigest(Md5Hex(record->second), entry.md5)) << WideToAnsi(entry.name);
            }
        }
    }
}

// The starting point of most rows: version 1 of a small game, installed; version 2 changes
// a.bin (same size, incompressible: its range has the same length and place in both packages).
const Files kVersion1 = {{L"a.bin", Random(1, 60000)},
                         {L"b.txt", std::string(20000, 'b') + "end of b"},
                         {L"data\\c.bin", Random(3, 30000)},
                         {L"data\\d.bin", Random(4, 5000)}};

Files Version2() {
    Files files = kVersion1;
    files[L"a.bin"] = Random(2, 60000);
    return files;
}

// Compared without printing the contents, which are large.
void ExpectFile(const Scene& scene, const std::wstring& name, const std::string& content) {
    EXPECT_TRUE(ReadBytes(scene.Game(name)) == content) << WideToAnsi(name);
}

void ExpectVersion1Intact(const Scene& scene) {
    for (const auto& file : kVersion1) ExpectFile(scene, file.first, file.second);
}

// Version 1 with its folder "data" turned into a file of that name.
Files DataBecameAFile() {
    Files next = kVersion1;
    next.erase(L"data\\c.bin");
    next.erase(L"data\\d.bin");
    next[L"data"] = "data is a file now";
    return next;
}

// Version 1 installed from `tree`, version 2 published to `tree`_next; gives version 2's
// address.
std::wstring InstallThenPublishVersion2(Scene& scene, const std::wstring& tree) {
    scene.Install(scene.Publish(tree, kVersion1));
    return scene.Publish(tree + L"_next", Version2());
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class EngineScenarios : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CdnUrl().empty()) << "run through with_servers.sh --nginx";
        ASSERT_TRUE(FaultServer::Available()) << "run through with_servers.sh --fault-server";
        ASSERT_FALSE(SmallDisk().empty()) << "run through with_servers.sh --small-disk";
        ASSERT_TRUE(UseRequestEnvironment(WithoutPauses()));
    }
    void TearDown() override {
        EXPECT_TRUE(UseRequestEnvironment(RequestEnvironment()));
        FaultServer::Reset();
    }
};

// A server that stops sending: the real receive time-out is two seconds (the other answers of
// a busy server still come in time), and the engine's clock counts each attempt as its full
// time-out plus the pause. The failure must come
// within the bound of a request without progress: a minute, and the attempt running then.
std::atomic<uint64_t> g_engineClock{0};
const uint64_t kStallBound =
    HttpTransfer::kMaxTimeWithoutDataMs + RequestTimeouts().receiveMs + HttpTransfer::kPauseBetweenAttemptsMs;

void StartStalledClock() {
    g_engineClock = 0;
    RequestEnvironment stalled;
    stalled.timeouts = RequestTimeouts{3000, 2000};
    stalled.tickMs = [] { return g_engineClock.load(); };
    stalled.pause = [](uint32_t pause) { g_engineClock += RequestTimeouts().receiveMs + pause; };
    EXPECT_TRUE(UseRequestEnvironment(stalled));
}

// Set for the one processor that stops its own batch.
std::atomic<bool> g_stopAtNextProcessor{false};

// A manager that stops its downloader's batch when told to, as the next task of it begins: on the
// worker that took the task's segment, before its request starts.
class StoppingManager : public CResourceManager {
public:
    void OnTaskBegin(const DownloadTaskInfo& task) override {
        CResourceManager::OnTaskBegin(task);
        if (g_stopAtNextProcessor.exchange(false)) StopAll();
    }
};

// Kept until the process ends, as the process's own manager is.
CResourceManager* Stopper() {
    static CResourceManager* manager = new StoppingManager();
    return manager;
}

TEST_F(EngineScenarios, Table) {
    const std::vector<Scenario> rows = {
        {"the configuration names a newer version than the package data (a publish in progress)",
         [](Scene& s) {
             InstallThenPublishVersion2(s, L"publishing");
             // The new configuration is up, the package data is still the old one.
             s.SetConfig(L"publishing", s.Config(L"publishing_next"));
             return s.cdn.url + L"publishing/config/qx_config.txt";
         },
         false, false, false, 6, {},
         [](Scene& s) {
             EXPECT_NE(s.output.find("12 ProgressServerLoadFailed errorCode=-3"), std::string::npos) << s.output;
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
             // The publish completes: the next start brings the new version.
             CopyFileTo(s.cdn.folder + L"publishing_next\\1\\qx_game.qxpkg", s.cdn.folder + L"publishing\\1\\qx_game.qxpkg");
             EXPECT_EQ(s.RunQxUpdate(s.cdn.url + L"publishing/config/qx_config.txt"), 0) << s.output;
             ExpectFile(s, L"a.bin", Version2().at(L"a.bin"));
         }},
        {"a range that starts a few bytes into its gzip member",
         [](Scene& s) {
             InstallThenPublishVersion2(s, L"offset");
             const auto a = s.Line(L"offset_next", "a.bin");
             s.SetConfig(L"offset_next",
                         ReplaceAll(s.Config(L"offset_next"), "=" + a[3] + "=" + a[4] + "=",
                                    "=" + std::to_string(std::stoll(a[3]) + 5) + "=" + std::to_string(std::stoll(a[4]) - 5) + "="));
             return s.cdn.url + L"offset_next/config/qx_config.txt";
         },
         false, false, false, 6, {},
         [](Scene& s) { ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin")); }},
        {"a cache that answers another range than the one asked for",
         [](Scene& s) {
             const std::wstring address = InstallThenPublishVersion2(s, L"cache");
             EXPECT_TRUE(FaultServer::AddRules(R"({"path": "/cache_next/1/qx_game.qxpkg", "shift_range": 7, "times": -1})"));
             return address;
         },
         true, false, false, 6, {},
         [](Scene& s) { ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin")); }},
        {"a proxy that answers every range with an HTML page",
         [](Scene& s) {
             const std::wstring address = InstallThenPublishVersion2(s, L"portal");
             std::string page = "<!DOCTYPE html><html><body>";
             while (page.size() < 200000) page += "<p>Please sign in to use this network.</p>";
             EXPECT_TRUE(FaultServer::AddRules(
                 "{\"path\": \"/portal_next/1/qx_game.qxpkg\", \"ignore_range\": true, \"times\": -1, \"body\": \"" + page +
                 "</body></html>\"}"));
             return address;
         },
         true, false, false, 6, {},
         [](Scene& s) { ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin")); }},
        {"a range length of -1 (a hand-made configuration)",
         [](Scene& s) {
             InstallThenPublishVersion2(s, L"negative");
             const auto a = s.Line(L"negative_next", "a.bin");
             s.SetConfig(L"negative_next", ReplaceAll(s.Config(L"negative_next"), "=" + a[3] + "=" + a[4] + "=", "=" + a[3] + "=-1="));
             return s.cdn.url + L"negative_next/config/qx_config.txt";
         },
         // The line is left out, never asked for, and the installed file stays as it is.
         false, false, false, 0, {},
         [](Scene& s) {
             EXPECT_NE(s.output.find("6 ProgressServerCompareEnd skippedLines=1 entries=3"), std::string::npos)
                 << s.output;
             EXPECT_EQ(DataRequests(false, s.requestsBefore), 0u);
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
         }},
        {"a range start near 2^63",
         [](Scene& s) {
             InstallThenPublishVersion2(s, L"overflow");
             const auto a = s.Line(L"overflow_next", "a.bin");
             s.SetConfig(L"overflow_next",
                         ReplaceAll(s.Config(L"overflow_next"), "=" + a[3] + "=", "=9223372036854775800="));
             return s.cdn.url + L"overflow_next/config/qx_config.txt";
         },
         false, false, false, 0, {},
         [](Scene& s) {
             EXPECT_NE(s.output.find("6 ProgressServerCompareEnd skippedLines=1 entries=3"), std::string::npos)
                 << s.output;
             EXPECT_EQ(DataRequests(false, s.requestsBefore), 0u);
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
         }},
        {"two names that differ only in letter case",
         [](Scene& s) {
             InstallThenPublishVersion2(s, L"case");
             const auto a = s.Line(L"case_next", "a.bin");
             s.SetConfig(L"case_next", s.Config(L"case_next") + "A.BIN=" + a[1] + "=" + a[2] + "=" + a[3] + "=" + a[4] + "=game\r\n");
             return s.cdn.url + L"case_next/config/qx_config.txt";
         },
         false, false, false, 5, {},
         [](Scene& s) { ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin")); }},
        {"launcher files that do not fit the disk once unpacked (launcher.tmp would be torn)",
         [](Scene& s) {
             s.Install(s.Publish(L"tornlauncher", {{L"a.txt", "a game file"}}));
             s.InstallLauncher({{L"launcher.exe", "old launcher"}, {L"bin\\helper.dll", "old helper"}});
             // A package of an earlier update, not taken by a restart.
             WriteBytes(s.root + L"launcher.tmp", std::string(1, '\x01'));
             // Zeros pack small and pass the free-space check. Unpacked, both files fit the
             // disk, but not once the first of them is copied into launcher.tmp as well.
             return s.Publish(L"tornlauncher_next", {{L"a.txt", "a game file"}},
                              {{L"launcher.exe", std::string(350000, '\0')},
                               {L"bin\\helper.dll", std::string(350000, '\0')}});
         },
         false, true, false, 7, {},
         [](Scene& s) {
             EXPECT_FALSE(Exists(s.root + L"launcher.tmp"));
             EXPECT_FALSE(Exists(s.root + L"launcher.tmp" + kDownloadSuffix));
         }},
        {"a game file that does not fit the disk once unpacked",
         [](Scene& s) {
             s.Install(s.Publish(L"fullgame", {{L"big.bin", "small for now"}, {L"other.txt", "other"}}));
             return s.Publish(L"fullgame_next", {{L"big.bin", std::string(3000000, '\0')}, {L"other.txt", "other"}});
         },
         false, true, false, 6, {},
         [](Scene& s) {
             EXPECT_NE(s.output.find("errorCode=" + std::to_string(kBatchCodeDiskFull)), std::string::npos) << s.output;
             ExpectFile(s, L"big.bin", "small for now");
         }},
        {"a body cut short on every attempt, then the CDN rolls back",
         [](Scene& s) {
             s.Install(s.Publish(L"rollback", kVersion1));
             const std::wstring address = s.Publish(L"rollback", Version2());
             EXPECT_TRUE(FaultServer::AddRules(R"({"path": "/rollback/1/qx_game.qxpkg", "close_after": 20000, "times": -1})"));
             return address;
         },
         true, false, false, 6, {},
         [](Scene& s) {
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
             FaultServer::Reset();
             EXPECT_EQ(s.RunQxUpdate(s.Publish(L"rollback", kVersion1)), 0) << s.output;
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
         }},
        {"a configuration without a length, cut after a whole line",
         [](Scene& s) {
             const std::wstring address = s.Publish(L"cutlist", kVersion1);
             s.Install(address);
             const std::string text = s.Config(L"cutlist");
             EXPECT_TRUE(FaultServer::AddRules("{\"path\": \"/cutlist/config/qx_config.txt\", \"no_content_length\": true, "
                                               "\"close_after\": " + std::to_string(text.find("\r\n") + 2) + ", \"times\": -1}"));
             return address;
         },
         // Shorter than its signed length: every attempt was cut, so the request failed.
         true, false, false, 3, {}, ExpectVersion1Intact},
        {"a configuration of launcher files only (the launcher current)",
         [](Scene& s) {
             s.Install(s.Publish(L"launcheronly", kVersion1));
             s.InstallLauncher({{L"launcher.exe", "the launcher"}});
             return s.Publish(L"launcheronly_next", {}, {{L"launcher.exe", "the launcher"}});
         },
         false, false, false, 0, {}, ExpectVersion1Intact},
        {"a folder that became a file",
         [](Scene& s) {
             s.Install(s.Publish(L"tofile", kVersion1));
             return s.Publish(L"tofile_next", DataBecameAFile());
         },
         false, false, false, 0, {L"data\\c.bin", L"data\\d.bin"},
         [](Scene& s) { ExpectFile(s, L"data", "data is a file now"); }},
        {"a file that became a folder",
         [](Scene& s) {
             Files first = kVersion1;
             first[L"x"] = "x is a file";
             s.Install(s.Publish(L"tofolder", first));
             Files next = kVersion1;
             next[L"x\\y.bin"] = "x is a folder now";
             return s.Publish(L"tofolder_next", next);
         },
         false, false, false, 0, {L"x"},
         [](Scene& s) { ExpectFile(s, L"x\\y.bin", "x is a folder now"); }},
        {"a folder holding a player's own file where a file must go",
         [](Scene& s) {
             s.Install(s.Publish(L"blocked", kVersion1));
             WriteBytes(s.Game(L"data\\screenshot.png"), "the player's picture");
             return s.Publish(L"blocked_next", DataBecameAFile());
         },
         false, false, false, 6, {L"data\\c.bin", L"data\\d.bin"},
         [](Scene& s) {
             EXPECT_NE(s.output.find("blockedPath=" + WideToAnsi(s.Game(L"data"))), std::string::npos) << s.output;
             ExpectFile(s, L"data\\screenshot.png", "the player's picture");
         }},
        {"a server that stalls in the middle of a range",
         [](Scene& s) {
             const std::wstring address = InstallThenPublishVersion2(s, L"stalled");
             EXPECT_TRUE(FaultServer::AddRules(
                 R"({"path": "/stalled_next/1/qx_game.qxpkg", "stall_after": 5000, "stall_ms": 120000, "times": -1})"));
             StartStalledClock();
             return address;
         },
         true, false, true, 12, {},
         [](Scene& s) {
             EXPECT_EQ(s.record.errorCode, -3);
             EXPECT_LE(g_engineClock.load(), kStallBound);
             EXPECT_LT(DataRequests(true, s.requestsBefore), 10u);
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
         }},
        {"a server that answers nothing at all",
         [](Scene& s) {
             const std::wstring address = InstallThenPublishVersion2(s, L"silent");
             EXPECT_TRUE(FaultServer::AddRules(R"({"path": "/silent_next/1/qx_game.qxpkg", "silent_ms": 120000, "times": -1})"));
             StartStalledClock();
             return address;
         },
         true, false, true, 12, {},
         [](Scene& s) {
             EXPECT_EQ(s.record.errorCode, -3);
             EXPECT_LE(g_engineClock.load(), kStallBound);
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
         }},
        {"a stop that reaches a worker between taking its segment and starting its request",
         [](Scene& s) {
             const std::wstring address = InstallThenPublishVersion2(s, L"stoprace");
             g_manager = Stopper();
             g_onState = [](int state) {
                 if (state == 7) {
                     // The batch is about to start: its first processor stops it.
                     g_stopAtNextProcessor = true;
                 }
                 return true;
             };
             return address;
         },
         false, false, true, 12, {},
         [](Scene& s) {
             EXPECT_EQ(s.record.errorCode, -2);
             EXPECT_EQ(DataRequests(false, s.requestsBefore), 0u) << "the stopped segment was fetched";
             ExpectFile(s, L"a.bin", kVersion1.at(L"a.bin"));
             // The next start completes the update.
             EXPECT_EQ(s.RunQxUpdate(s.cdn.url + L"stoprace_next/config/qx_config.txt"), 0) << s.output;
             ExpectFile(s, L"a.bin", Version2().at(L"a.bin"));
         }},
    };

    int index = 0;
    for (const Scenario& row : rows) {
        SCOPED_TRACE(row.what);
        ++index;
        const Cdn cdn = row.faulty ? Faulty() : Nginx();
        const std::wstring base = row.smallDisk ? SmallDisk() : MakeTempFolder(L"scenario");
        Scene scene(base + L"row" + std::to_wstring(index) + L"\\", cdn, row.faulty);
        const std::wstring address = row.setUp(scene);
        Files outsideBefore = FilesBelow(scene.sandbox);
        for (auto it = outsideBefore.begin(); it != outsideBefore.end();)
            it = it->first.compare(0, 7, L"player\\") == 0 ? outsideBefore.erase(it) : std::next(it);
        Files rootBefore = FilesBelow(scene.root);
        scene.requestsBefore = RequestsSoFar(row.faulty);

        if (row.inProcess) {
            scene.record = RunUpdate(scene.root, scene.root, address, g_onState, g_manager);
            g_onState = nullptr;
            g_manager = nullptr;
            ASSERT_FALSE(scene.record.states.empty());
            EXPECT_EQ(scene.record.states.back(), row.expected);
            EXPECT_TRUE(UseRequestEnvironment(WithoutPauses()));
        } else {
            EXPECT_EQ(scene.RunQxUpdate(address), row.expected) << scene.output;
        }
        FaultServer::Reset();
        ExpectInvariants(scene, outsideBefore, rootBefore, row.removed);
        if (row.check) row.check(scene);
        ExpectInvariants(scene, outsideBefore, rootBefore, row.removed);
        FaultServer::Reset();
        if (!row.smallDisk) RemoveTree(base);
    }
}

}  // namespace
