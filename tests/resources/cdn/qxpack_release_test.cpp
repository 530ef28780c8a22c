// Releases as a publisher makes them with qxpack.exe and players receive them with the real
// qxupdate.exe from the test CDN (SERVERS nginx): a release added to the previous one's tree,
// the tree checked before it is switched on, and the package files old releases leave behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "app/text_helpers.h"
#include "resources/cdn/cdn_fixture.h"
#include "support/files.h"
#include "support/links.h"
#include "support/nginx.h"
#include "support/processes.h"

using namespace cdntest;
using namespace testsupport;

namespace {

// Half of the files compress well, half not at all.
std::string Content(uint32_t seed, size_t size) {
    if (seed % 2 == 0) return PseudoRandomBytes(seed, size, 22);
    std::string text;
    while (text.size() < size) text += "release " + std::to_string(seed) + " line " + std::to_string(text.size()) + "\n";
    return text.substr(0, size);
}

std::wstring QxPack() { return Quote(ProgramFolder() + L"qxpack.exe"); }

int RunQxPack(const std::wstring& arguments, std::string* output) { return RunProcess(QxPack() + L" " + arguments, output); }

struct Line {
    std::wstring md5;
    std::wstring folder;
    int64_t start = 0;
    int64_t length = 0;
};

// The configuration's lines by name.
std::map<std::wstring, Line> Lines(const std::wstring& path) {
    std::wstring text;
    Utf8ToWide(ReadAll(path).c_str(), &text);
    std::vector<std::wstring> rows;
    SplitText(text, L"\r\n", &rows);
    std::map<std::wstring, Line> lines;
    for (const std::wstring& row : rows) {
        std::vector<std::wstring> fields;
        SplitText(row, L"=", &fields);
        if (fields.size() < 6) continue;
        lines[fields[0]] = {fields[1], fields[2], _wtoi64(fields[3].c_str()), _wtoi64(fields[4].c_str())};
    }
    return lines;
}

// What the package requests of the access log from line `from` on fetched, file by file: each
// request's range is cut at the configuration's lines of that package file, which must tile it
// exactly; gives name -> the bytes served for it.
std::map<std::wstring, std::string> FetchedMembers(size_t from, const std::wstring& tree,
                                                   const std::map<std::wstring, Line>& lines) {
    std::map<std::wstring, std::string> fetched;
    const std::string prefix = "/" + WideToAnsi(tree) + "/";
    for (const std::string& entry : AccessLogLines(from)) {
        std::vector<std::string> fields;
        std::stringstream stream(entry);
        for (std::string field; std::getline(stream, field, '|');) fields.push_back(field);
        if (fields.size() < 4) continue;
        std::string path = fields[0].substr(0, fields[0].find('?'));
        const std::string package = "/qx_game.qxpkg";
        if (path.size() < package.size() || path.compare(path.size() - package.size(), package.size(), package) != 0) {
            continue;
        }
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << entry;
        EXPECT_EQ(fields[2], "206") << entry;
        const std::wstring folder = AnsiToWide(path.substr(prefix.size(), path.size() - prefix.size() - package.size()));
        int64_t first = 0;
        int64_t last = 0;
        EXPECT_EQ(sscanf(fields[1].c_str(), "bytes=%lld-%lld", &first, &last), 2) << entry;
        const std::string served = ReadAll(CdnRoot() + tree + L"\\" + folder + L"\\qx_game.qxpkg")
                                       .substr(static_cast<size_t>(first), static_cast<size_t>(last - first + 1));
        int64_t at = first;
        while (at <= last) {
            auto line = std::find_if(lines.begin(), lines.end(), [&](const std::pair<const std::wstring, Line>& l) {
                return l.second.folder == folder && l.second.start == at;
            });
            if (line == lines.end() || at + line->second.length - 1 > last) {
                ADD_FAILURE() << "request " << entry << " does not fall on whole files at " << at;
                break;
            }
            EXPECT_TRUE(fetched.emplace(line->first, served.substr(static_cast<size_t>(at - first),
                                                                   static_cast<size_t>(line->second.length)))
                            .second)
                << "fetched twice: " << WideToAnsi(line->first);
            at += line->second.length;
        }
    }
    return fetched;
}

std::set<std::wstring> Names(const std::map<std::wstring, std::string>& map) {
    std::set<std::wstring> names;
    for (const auto& entry : map) names.insert(entry.first);
    return names;
}

class QxPackReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(CdnUrl().empty()) << "run through with_servers.sh --nginx"; }

    // qxpack's package address for a pack into CdnRoot()\tree, or empty text (the output in *log).
    std::wstring Pack(const std::wstring& game, const std::wstring& launcher, const std::wstring& tree,
                      const std::wstring& extra, std::string* log) {
        const int code = RunQxPack(Quote(game) + L" " + Quote(launcher) + L" " + Quote(CdnRoot() + tree) + L" " + CdnUrl() +
                                 tree + L" " + extra,
                             log);
        const std::string marker = "package address: ";
        const size_t at = log->find(marker);
        if (code != 0 || at == std::string::npos) return L"";
        const std::wstring address =
            AnsiToWide(log->substr(at + marker.size(), log->find_first_of("\r\n", at) - at - marker.size()));
        // Each release is signed as the publisher signs it, before the players see it.
        return SignServedAddress(address) ? address : L"";
    }

    // qxupdate.exe into `root` (game files and launcher files there); its exit code.
    int Update(const std::wstring& root, const std::wstring& address, std::string* output) {
        return RunProcess(Quote(ProgramFolder() + L"qxupdate.exe") + L" " + Quote(root) + L" " + Quote(root) + L" " +
                              address,
                          output);
    }

    TempFolder work{L"qxpack_release"};
};

TEST_F(QxPackReleaseTest, APlayerOnThePreviousReleaseFetchesExactlyTheChangedFilesAsFromAFullRepack) {
    // Release 1: thirty game files in three folders.
    const std::wstring game = work / L"game\\";
    for (int i = 0; i < 30; ++i) {
        WriteBytes(game + L"d" + std::to_wstring(i % 3) + L"\\f" + std::to_wstring(i) + L".bin",
                   Content(i, 1000 + i * 2357));
    }
    std::string log;
    const std::wstring v1 = Pack(game, L"-", L"inc", L"", &log);
    ASSERT_FALSE(v1.empty()) << log;
    const std::wstring player = work / L"player\\";
    std::string output;
    ASSERT_EQ(Update(player, v1, &output), 0) << output;
    const std::wstring other = work / L"other\\";
    ASSERT_EQ(Update(other, v1, &output), 0) << output;

    // Release 2: two files changed, one added, one removed, one renamed (same content).
    WriteBytes(game + L"d1\\f4.bin", Content(104, 5000));
    WriteBytes(game + L"d2\\f11.bin", Content(111, 40000));
    WriteBytes(game + L"new\\added.txt", Content(200, 3000));
    RemoveTree(game + L"d0\\f6.bin");
    ASSERT_TRUE(MoveFileW((game + L"d1\\f7.bin").c_str(), (game + L"d1\\renamed7.bin").c_str()));
    const std::set<std::wstring> changed = {L"d1\\f4.bin", L"d2\\f11.bin", L"new\\added.txt", L"d1\\renamed7.bin"};

    const std::wstring v2 = Pack(game, L"-", L"inc", L"--previous config\\qx_config.txt --config-file v2.txt", &log);
    ASSERT_FALSE(v2.empty()) << log;
    EXPECT_EQ(v2, CdnUrl() + L"inc/config/v2.txt");
    const std::wstring full = Pack(game, L"-", L"full", L"", &log);
    ASSERT_FALSE(full.empty()) << log;
    const auto v1Lines = Lines(CdnRoot() + L"inc\\config\\qx_config.txt");
    const auto v2Lines = Lines(CdnRoot() + L"inc\\config\\v2.txt");
    const auto fullLines = Lines(CdnRoot() + L"full\\config\\qx_config.txt");

    // Only the changed and added files were packed again, into a new package file; the renamed
    // file and every unchanged one keep the old range.
    EXPECT_EQ(ListFolder(CdnRoot() + L"inc\\v2-1").size(), 1u);
    EXPECT_EQ(ReadAll(CdnRoot() + L"inc\\v2-1\\qx_game.qxpkg").size(),
              static_cast<size_t>(fullLines.at(L"d1\\f4.bin").length + fullLines.at(L"d2\\f11.bin").length +
                                  fullLines.at(L"new\\added.txt").length));
    for (const auto& line : v2Lines) {
        const bool repacked = line.first == L"d1\\f4.bin" || line.first == L"d2\\f11.bin" || line.first == L"new\\added.txt";
        EXPECT_EQ(line.second.folder == L"v2-1", repacked) << WideToAnsi(line.first);
        if (!repacked) {
            const Line& old = v1Lines.at(line.first == L"d1\\renamed7.bin" ? L"d1\\f7.bin" : line.first);
            EXPECT_EQ(line.second.folder, old.folder);
            EXPECT_EQ(line.second.start, old.start);
            EXPECT_EQ(line.second.length, old.length);
        }
    }

    // The player on release 1 fetches exactly the changed files; another player on release 1
    // updating from a full repack fetches the same bytes for them.
    size_t mark = AccessLogLines().size();
    ASSERT_EQ(Update(player, v2, &output), 0) << output;
    const auto fromIncremental = FetchedMembers(mark, L"inc", v2Lines);
    mark = AccessLogLines().size();
    ASSERT_EQ(Update(other, full, &output), 0) << output;
    const auto fromFull = FetchedMembers(mark, L"full", fullLines);
    EXPECT_EQ(Names(fromIncremental), changed);
    EXPECT_TRUE(fromIncremental == fromFull);

    // Both players, and fresh installs from either tree, end with the game of release 2.
    const std::wstring freshIncremental = work / L"fresh_inc\\";
    const std::wstring freshFull = work / L"fresh_full\\";
    ASSERT_EQ(Update(freshIncremental, v2, &output), 0) << output;
    ASSERT_EQ(Update(freshFull, full, &output), 0) << output;
    const auto wanted = FilesBelow(game);
    for (const std::wstring& root : {player, other, freshIncremental, freshFull}) {
        SCOPED_TRACE(WideToAnsi(root));
        EXPECT_TRUE(FilesBelow(root + L"game\\") == wanted);
        EXPECT_EQ(ReadAll(root + L"version.txt"), ReadAll(freshFull + L"version.txt"));
    }

    // The check before the notice is switched tells what the player above fetched.
    ASSERT_EQ(RunQxPack(L"--verify " + Quote(CdnRoot() + L"inc"), &output), 0) << output;
    int64_t bytes = 0;
    for (const auto& member : fromIncremental) bytes += static_cast<int64_t>(member.second.size());
    EXPECT_NE(output.find("config\\v2.txt: 30 files in 2 package files: whole"), std::string::npos) << output;
    EXPECT_NE(output.find("from config\\qx_config.txt: 4 files, " + std::to_string(bytes) + " bytes"),
              std::string::npos)
        << output;
}

TEST_F(QxPackReleaseTest, AReleaseIsRefusedWhereItWouldChangeWhatIsServed) {
    const std::wstring game = work / L"game\\";
    WriteBytes(game + L"a.txt", "a");
    std::string log;
    ASSERT_FALSE(Pack(game, L"-", L"refuse", L"", &log).empty()) << log;
    ASSERT_FALSE(Pack(game, L"-", L"refuse", L"--previous config\\qx_config.txt --config-file r2.txt", &log).empty())
        << log;
    WriteBytes(game + L"b.txt", "b");
    struct Case {
        const char* what;
        std::wstring arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"the previous configuration's own name", L"--previous config\\r2.txt --config-file r2.txt", "a name of its own"},
        {"a configuration that is served already", L"--previous config\\r2.txt --config-file qx_config.txt",
         "exists already"},
        {"a previous configuration outside the tree", L"--previous " + Quote(game + L"a.txt") + L" --config-file r3.txt",
         "does not lie in a folder of"},
        {"no name for the new configuration", L"--previous config\\r2.txt", "needs --config-file"},
    };
    const std::string before = ReadAll(CdnRoot() + L"refuse\\config\\qx_config.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Pack(game, L"-", L"refuse", c.arguments, &log).empty());
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    EXPECT_EQ(ReadAll(CdnRoot() + L"refuse\\config\\qx_config.txt"), before);
    EXPECT_FALSE(Exists(CdnRoot() + L"refuse\\r3-1"));
}

}  // namespace
