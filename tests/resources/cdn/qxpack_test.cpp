// qxpack.exe as a publisher runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "resources/cdn/cdn_fixture.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/resource_manifest.h"
#include "resources/update_plan.h"
#include "trust/blake2b.h"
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

// Every line carries b2: and n: after the six fields a launcher in the field reads; signed, the
// configuration's bytes are those it reads. Such a launcher (the six-field reading) finds the
// same entries as in the same lines without the two fields, and so plans the same update from
// any installed state; the new reading finds the same six fields and the content's BLAKE2b-256
// and size besides.
TEST(QxPack, LinesWithStrongDigestsReadTheSameForALauncherOfTheSixFields) {
    std::wstring folder = MakeTempFolder(L"qxpack");
    std::map<std::wstring, std::string> files = {{L"a.bin", std::string(5000, 'a')},
                                                 {L"d\\b.bin", PseudoRandomBytes(3, 70000, 1)},
                                                 {L"empty.txt", ""}};
    for (const auto& file : files) WriteBytes(folder + L"game\\" + file.first, file.second);
    WriteBytes(folder + L"launcher\\launcher.exe", "launcher");
    std::string output;
    ASSERT_EQ(Pack(folder + L"game", folder + L"launcher", folder + L"tree", &output), 0) << output;
    const std::wstring configPath = folder + L"tree\\config\\qx_config.txt";
    ASSERT_TRUE(SignRelease(configPath));
    EXPECT_TRUE(Exists(configPath + L".minisig"));
    const std::wstring text = AnsiToWide(Read(configPath));

    // The same lines cut to their six fields: what qxpack wrote before the two fields.
    std::wstring six;
    for (const std::wstring& line : SplitManifestText(text, L"\r\n")) {
        std::vector<std::wstring> fields = SplitManifestText(line, L"=");
        ASSERT_EQ(fields.size(), 8u) << ToUtf8(line);
        EXPECT_EQ(fields[6].compare(0, 3, L"b2:"), 0);
        EXPECT_EQ(fields[7].compare(0, 2, L"n:"), 0);
        for (size_t i = 0; i < 6; ++i) six += (i ? L"=" : L"") + fields[i];
        six += L"\r\n";
    }
    auto describe = [](const std::vector<ResoureConfigInfo>& list) {
        std::string out;
        for (const auto& e : list)
            out += ToUtf8(e.name + L"|" + e.md5 + L"|" + e.folder + L"|" + std::to_wstring(e.rangeStart) + L"|" +
                          std::to_wstring(e.rangeLength) + L"|" + e.category) + "\n";
        return out;
    };
    std::vector<ResoureConfigInfo> withFields, withoutFields;
    ParseResourceList(text, &withFields);
    ParseResourceList(six, &withoutFields);
    ASSERT_EQ(withFields.size(), files.size() + 1);
    EXPECT_EQ(describe(withFields), describe(withoutFields));

    // The same plan from an installation that has one file current, one changed, one missing.
    ResourceMap installed;
    for (const ResoureConfigInfo& entry : withFields) {
        if (entry.name == L"a.bin") installed[entry.name] = entry;
        if (entry.name == L"d\\b.bin") {
            installed[entry.name] = entry;
            installed[entry.name].md5 = L"00000000000000000000000000000000";
        }
    }
    std::vector<std::vector<std::wstring>> plans;
    for (const std::vector<ResoureConfigInfo>* list : {&withFields, &withoutFields}) {
        ResourceMap cdn;
        InsertSafeEntries(*list, &cdn);
        ResourceMap local = installed;
        std::vector<ResourceUpdateTaskInfo> downloads, removals;
        PlanUpdate(local, cdn, downloads, removals, L"");
        std::vector<std::wstring> planned;
        for (const auto& task : downloads) planned.push_back(task.name + L"=" + task.cdnMd5);
        EXPECT_EQ(planned.size(), 3u);  // b.bin changed, empty.txt and launcher.exe missing
        EXPECT_TRUE(removals.empty());
        plans.push_back(planned);
    }
    EXPECT_EQ(plans[0], plans[1]);

    // The new reading: the six fields alike, and each file's strong digest and size.
    std::vector<ResoureConfigInfo> checked;
    ASSERT_TRUE(ParsePackageConfiguration(text, &checked));
    EXPECT_EQ(describe(checked), describe(withFields));
    for (const ResoureConfigInfo& entry : checked) {
        const std::string content = entry.name == L"launcher.exe" ? "launcher" : files.at(entry.name);
        EXPECT_EQ(ToUtf8(entry.strongDigest), trust::Blake2b256Hex(content)) << ToUtf8(entry.name);
        EXPECT_EQ(entry.size, static_cast<int64_t>(content.size())) << ToUtf8(entry.name);
    }
    RemoveTree(folder);
}

// The strong fields as the new reading takes them: well-formed ones are the file's BLAKE2b-256
// and size; a malformed one, like any unknown further field, is left as it stands (another
// packer's field), and the file is checked against its MD5.
TEST(QxPack, OnlyWellFormedStrongFieldsAreTaken) {
    const std::wstring line = L"a.bin=0123456789ABCDEF0123456789ABCDEF=1=0=10=game";
    const std::wstring b2 = L"b2:" + std::wstring(64, L'a');
    struct Case {
        const char* what;
        std::wstring extra;
        std::wstring digest;
        int64_t size;
    } cases[] = {
        {"none", L"", L"", -1},
        {"both", L"=" + b2 + L"=n:10", std::wstring(64, L'a'), 10},
        {"an unknown field", L"=x9:whatever", L"", -1},
        {"a short digest", L"=b2:abc=n:10", L"", 10},
        {"a digest that is not hex", L"=b2:" + std::wstring(64, L'g'), L"", -1},
        {"a size that is not a number", L"=" + b2 + L"=n:1x", std::wstring(64, L'a'), -1},
        {"two digests: the first", L"=" + b2 + L"=b2:" + std::wstring(64, L'b'), std::wstring(64, L'a'), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResoureConfigInfo> entries;
        ASSERT_TRUE(ParsePackageConfiguration(line + c.extra + L"\r\n", &entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].strongDigest, c.digest);
        EXPECT_EQ(entries[0].size, c.size);
    }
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
