/*
 * Tests PlanUpdate, which compares a local and a CDN ResourceMap and fills lists of download and
 * removal tasks, looking at the disk under a game folder when one is given. It also tests
 * InsertSafeEntries. The table test builds each case's files in a fresh temporary folder, runs the
 * plan and compares a text rendering of both task lists.
 */
#include <gtest/gtest.h>

#include "resources/update_plan.h"
#include "support/files.h"
#include "support/manifest_entries.h"

namespace {

using testsupport::ManifestEntry;

// Keyed by name; emplace keeps the first entry when a name repeats.
ResourceMap Map(const std::vector<ResoureConfigInfo>& entries) {
    ResourceMap map;
    for (const auto& entry : entries) map.emplace(entry.name, entry);
    return map;
}

// Renders each task as name:operation:localMd5>cdnMd5; in list order, for example "a:3:A1>A2;"; an
// empty list gives an empty string.
std::wstring Describe(const std::vector<ResourceUpdateTaskInfo>& tasks) {
    std::wstring text;
    for (const auto& task : tasks) {
        text += task.name + L":" + std::to_wstring(task.operation) + L":" + task.localMd5 + L">" + task.cdnMd5 + L";";
    }
    return text;
}

struct PlanCase {
    const char* what;
    std::vector<ResoureConfigInfo> local;
    std::vector<ResoureConfigInfo> cdn;
    std::vector<std::wstring> presentFiles;  // files that exist under the game folder
    std::wstring downloads;
    std::wstring removals;
};

TEST(PlanUpdate, Table) {
    // In the first case the CDN entries are given as c, a, b but expected as a, b, c, so the tasks
    // come out in name order and not in input order.
    const std::vector<PlanCase> cases = {
        {"no version.txt: every CDN file is an addition, nothing removed",
         {},
         {ManifestEntry(L"c", L"C3"), ManifestEntry(L"a", L"A1"), ManifestEntry(L"b", L"B2")},
         {},
         L"a:1:>A1;b:1:>B2;c:1:>C3;",
         L""},
        {"installed and current: nothing",
         {ManifestEntry(L"a", L"A1")},
         {ManifestEntry(L"a", L"A1")},
         {L"a"},
         L"",
         L""},
        {"digest differs: a change carrying both digests",
         {ManifestEntry(L"a", L"A1")},
         {ManifestEntry(L"a", L"A2")},
         {L"a"},
         L"a:3:A1>A2;",
         L""},
        {"digest differs only in letter case: fetched again",
         {ManifestEntry(L"a", L"abcdef")},
         {ManifestEntry(L"a", L"ABCDEF")},
         {L"a"},
         L"a:3:abcdef>ABCDEF;",
         L""},
        {"file missing on disk with an equal digest: fetched again with an empty local digest",
         {ManifestEntry(L"a", L"A1")},
         {ManifestEntry(L"a", L"A1")},
         {},
         L"a:3:>A1;",
         L""},
        {"a folder of the file's name counts as present",
         {ManifestEntry(L"d", L"D1")},
         {ManifestEntry(L"d", L"D1")},
         {L"d\\inner"},
         L"",
         L""},
        {"no longer listed: a removal with the local digest",
         {ManifestEntry(L"a", L"A1"), ManifestEntry(L"old", L"O1")},
         {ManifestEntry(L"a", L"A1")},
         {L"a", L"old"},
         L"",
         L"old:2:>O1;"},
        {"names differing in letter case are different files",
         {ManifestEntry(L"A", L"X")},
         {ManifestEntry(L"a", L"X")},
         {L"A"},
         L"a:1:>X;",
         L"A:2:>X;"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring game = testsupport::MakeTempFolder(L"plan");
        // WriteBytes is given the folder path and the file name joined as they stand; a name
        // holding a backslash, such as d\\inner, puts the file in a folder d.
        for (const auto& file : c.presentFiles) ASSERT_TRUE(testsupport::WriteBytes(game + file, "x"));
        ResourceMap local = Map(c.local);
        std::vector<ResourceUpdateTaskInfo> downloads;
        std::vector<ResourceUpdateTaskInfo> removals;
        // local is a named map because PlanUpdate may change it, as the launcher test below
        // checks.
        PlanUpdate(local, Map(c.cdn), downloads, removals, game);
        EXPECT_EQ(Describe(downloads), c.downloads);
        EXPECT_EQ(Describe(removals), c.removals);
        testsupport::RemoveTree(game);
    }
}

// With an empty game path, a download takes its folder and range from the CDN entry and a removal
// takes them from the local entry.
TEST(PlanUpdate, DownloadsCarryTheCdnRangeAndRemovalsTheLocalOne) {
    ResourceMap local = Map({ManifestEntry(L"gone", L"G", L"old", 7, 8)});
    ResourceMap cdn = Map({ManifestEntry(L"new", L"N", L"105", 1024, 300)});
    std::vector<ResourceUpdateTaskInfo> downloads;
    std::vector<ResourceUpdateTaskInfo> removals;
    PlanUpdate(local, cdn, downloads, removals, L"");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].folder, L"105");
    EXPECT_EQ(downloads[0].rangeStart, 1024);
    EXPECT_EQ(downloads[0].rangeLength, 300);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0].folder, L"old");
    EXPECT_EQ(removals[0].rangeStart, 7);
}

TEST(PlanUpdate, WithoutFileCheckMissingFilesKeepTheirDigest) {
    // Launcher files are planned without looking at the disk.
    ResourceMap local = Map({ManifestEntry(L"launcher.exe", L"L1")});
    std::vector<ResourceUpdateTaskInfo> downloads;
    std::vector<ResourceUpdateTaskInfo> removals;
    // With no game folder nothing is checked on disk, so equal digests give no task and the local
    // digest stays L1, unlike the table case where a missing file left an empty local digest.
    PlanUpdate(local, Map({ManifestEntry(L"launcher.exe", L"L1")}), downloads, removals, L"");
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(local[L"launcher.exe"].md5, L"L1");
}

// Of the seven entries, the one climbing out with .., the drive-rooted one, the UNC one and
// b\\..\\..\\c are refused, and the second "a" does not replace the first; only "a" with digest 1
// and "ok\\b" remain.
TEST(InsertSafeEntries, UnsafeNamesAreLeftOutAndTheFirstOfANameWins) {
    ResourceMap map;
    InsertSafeEntries({ManifestEntry(L"a", L"1"), ManifestEntry(L"..\\evil", L"2"), ManifestEntry(L"C:\\x", L"3"),
                       ManifestEntry(L"a", L"4"), ManifestEntry(L"\\\\server\\share", L"5"),
                       ManifestEntry(L"b\\..\\..\\c", L"6"), ManifestEntry(L"ok\\b", L"7")},
                      &map);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[L"a"].md5, L"1");
    EXPECT_EQ(map[L"ok\\b"].md5, L"7");
}

}  // namespace
