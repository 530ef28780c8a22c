// qxpack.exe as a publisher runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "resources/cdn/cdn_fixture.h"
#include "support/files.h"
#include "support/links.h"
#include "support/processes.h"

using namespace cdntest;
using namespace testsupport;

namespace {

std::string Read(const std::wstring& path) { return ReadAll(path); }

int Pack(const std::wstring& game, const std::wstring& launcher, const std::wstring& out, std::string* output,
         DWORD timeoutMs = kToolRunTimeoutMs) {
    return RunProcess(Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(game) + L" " + Quote(launcher) + L" " +
                          Quote(out) + L" http://127.0.0.1:1/pc",
                      output, timeoutMs);
}

TEST(QxPack, SameInputGivesTheSameBytes) {
    std::wstring folder = MakeTempFolder(L"qxpack");
    for (int i = 0; i < 20; ++i) {
        WriteBytes(folder + L"game\\d" + std::to_wstring(i % 3) + L"\\f" + std::to_wstring(i), std::string(i * 500, 'a' + i));
    }
    WriteBytes(folder + L"launcher\\launcher.exe", "launcher");
    std::string output;
    ASSERT_EQ(Pack(folder + L"game", folder + L"launcher", folder + L"one", &output), 0) << output;
    EXPECT_NE(output.find("package address: http://127.0.0.1:1/pc/config/qx_config.txt"), std::string::npos) << output;
    ASSERT_EQ(Pack(folder + L"game", folder + L"launcher", folder + L"two", &output), 0) << output;
    for (const wchar_t* file : {L"config\\qx_config.txt", L"1\\qx_game.qxpkg", L"launcher\\qx_game.qxpkg"}) {
        std::string one = Read(folder + L"one\\" + file);
        EXPECT_FALSE(one.empty());
        EXPECT_TRUE(one == Read(folder + L"two\\" + file)) << file;
    }
    EXPECT_NE(Read(folder + L"one\\config\\qx_config.txt").find("launcher.exe=" + Md5OfBytes("launcher") + "=launcher=0="),
              std::string::npos);
    RemoveTree(folder);
}

TEST(QxPack, RefusesNamesTheLauncherCannotCarry) {
    for (const wchar_t* name : {L"a=b.txt", L"data\\file.t"}) {
        std::wstring folder = MakeTempFolder(L"qxpack_refused");
        WriteBytes(folder + L"game\\ok.txt", "ok");
        WriteBytes(folder + L"game\\" + name, "bad");
        std::string output;
        EXPECT_EQ(Pack(folder + L"game", L"-", folder + L"out", &output), 1) << output;
        EXPECT_NE(output.find("refused name"), std::string::npos) << output;
        EXPECT_FALSE(Exists(folder + L"out\\config\\qx_config.txt"));
        RemoveTree(folder);
    }
    // The launcher's own records cannot be launcher files.
    std::wstring folder = MakeTempFolder(L"qxpack_reserved");
    WriteBytes(folder + L"game\\ok.txt", "ok");
    WriteBytes(folder + L"launcher\\launcher_manifest.txt", "x=y");
    std::string output;
    EXPECT_EQ(Pack(folder + L"game", folder + L"launcher", folder + L"out", &output), 1) << output;
    RemoveTree(folder);
}

// A link in a packed folder (a junction where the system has them, else a Linux symbolic link,
// which Wine shows as a reparse point) is refused with its path: followed, it would publish a
// folder of the publisher's, or walk round a cycle without end.
TEST(QxPack, RefusesALinkInAFolderItPacks) {
    struct Case {
        const char* what;
        const wchar_t* link;    // under the temporary folder
        const wchar_t* target;  // under the temporary folder
        bool launcherFolder;    // the link stands in the launcher folder packed
    };
    const Case cases[] = {
        {"a link to a private folder", L"game\\shared", L"private", false},
        {"a cycle: a link to the packed folder itself", L"game\\d\\loop", L"game", false},
        {"a link in the launcher folder", L"launcher\\lib", L"private", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeTempFolder(L"qxpack_link");
        WriteBytes(folder + L"game\\ok.txt", "ok");
        WriteBytes(folder + L"game\\d\\ok2.txt", "ok");
        WriteBytes(folder + L"launcher\\launcher.exe", "launcher");
        WriteBytes(folder + L"private\\secret.key", "the publisher's key");
        const LinkKind kind = MakeFolderLink(folder + c.link, folder + c.target);
        ASSERT_NE(kind, LinkKind::None);
        std::string output;
        EXPECT_EQ(Pack(folder + L"game", c.launcherFolder ? folder + L"launcher" : std::wstring(L"-"), folder + L"out",
                       &output, 60000),
                  1)
            << output;
        EXPECT_NE(output.find(WideToAnsi(folder + c.link)), std::string::npos) << output;
        EXPECT_FALSE(Exists(folder + L"out\\config\\qx_config.txt"));
        EXPECT_TRUE(RemoveLink(folder + c.link));
        RemoveTree(folder);
    }
}

TEST(QxPack, RefusesNamesThatMeetOnADiskThatIgnoresLetterCase) {
    struct Case {
        const char* what;
        std::vector<std::wstring> gameFiles;
        std::vector<std::wstring> launcherFiles;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"two files differing only in letter case", {L"Readme.txt", L"README.txt"}, {}, true},
        {"a file named like another's folder", {L"DATA\\a.bin", L"data"}, {}, true},
        {"two launcher files differing only in letter case", {L"ok.txt"}, {L"a.dll", L"A.DLL"}, true},
        {"files in folders written alike", {L"Data\\a.bin", L"data\\b.bin"}, {}, false},
        {"a game file and a launcher file of one name (other folders)", {L"readme.txt"}, {L"README.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeTempFolder(L"qxpack_case");
        for (const auto& name : c.gameFiles) ASSERT_TRUE(WriteBytesExactName(folder + L"game\\" + name, "g"));
        for (const auto& name : c.launcherFiles) ASSERT_TRUE(WriteBytesExactName(folder + L"launcher\\" + name, "l"));
        const std::wstring launcher = c.launcherFiles.empty() ? L"-" : folder + L"launcher";
        std::string output;
        EXPECT_EQ(Pack(folder + L"game", launcher, folder + L"out", &output), c.refused ? 1 : 0) << output;
        EXPECT_EQ(output.find("refused names") != std::string::npos, c.refused) << output;
        EXPECT_EQ(Exists(folder + L"out\\config\\qx_config.txt"), !c.refused);
        RemoveTree(folder);
    }
}

}  // namespace
