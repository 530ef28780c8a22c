// The real entrance against a launcher folder that another program of the player's machine has
// tampered with: files planted in its working folder, links inside the launcher folder, another
// entrance meeting it, a squatter on the launcher's instance mutex. Whatever was planted, nothing
// outside the launcher folder changes, and the entrance ends with the old or the new launcher or
// with a box, never in a silent hang.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "entrance/entrance_fixture.h"
#include "entrance/entrance_run.h"
#include "entrance/entrance_texts.h"
#include "support/links.h"
#include "support/message_boxes.h"

namespace {

using namespace entrancetest;
using namespace testsupport;

// A file of the player's, outside the launcher folder.
const char kVictimContent[] = "the player's own document\r\n\x01\x02\xff";

std::string VictimContent() { return std::string(kVictimContent, sizeof(kVictimContent) - 1); }

struct PlantedJournalCase {
    const char* what;
    const wchar_t* state;
    // The name of the journal's file line; {outside} stands for the folder beside the launcher
    // folder (with its backslash).
    std::wstring name;
    const wchar_t* hadOld;
    // A file planted where the journal's name leads from the working folder's staging\ or
    // backup\ folder ("" for none), holding "planted"; the line's digest is that file's.
    const wchar_t* planted;
};

std::wstring Expand(std::wstring name, const std::wstring& outside) {
    const std::wstring mark = L"{outside}";
    const size_t at = name.find(mark);
    if (at != std::wstring::npos) name.replace(at, mark.size(), outside);
    return name;
}

// Each journal, followed, would delete the victim or write the planted file over it.
const PlantedJournalCase kPlantedJournals[] = {
    {"a put-back that deletes a file above the launcher folder", L"REVERTING", L"..\\victim.txt", L"0", L""},
    {"a put-back that moves a planted backup over it", L"REVERTING", L"..\\victim.txt", L"1",
     L"backup\\..\\victim.txt"},
    {"a swap that moves a planted staged file over it", L"SWAPPING", L"..\\victim.txt", L"1",
     L"staging\\..\\victim.txt"},
    {"a swap through a folder and two steps up", L"SWAPPING", L"data\\..\\..\\victim.txt", L"1",
     L"staging\\data\\..\\..\\victim.txt"},
    {"an absolute name", L"REVERTING", L"{outside}victim.txt", L"0", L""},
    {"an absolute name in the long form", L"REVERTING", L"\\\\?\\{outside}victim.txt", L"0", L""},
    {"a name beside a valid line", L"REVERTING", L"a.dll|..\\victim.txt", L"0", L""},
};

TEST(EntranceHostileFolder, APlantedJournalIsTreatedAsDamagedAndNothingOutsideTheFolderChanges) {
    for (const PlantedJournalCase& c : kPlantedJournals) {
        SCOPED_TRACE(c.what);
        LauncherFolder folder;
        folder.WritePackage();
        const std::wstring victim = folder.Outside() + L"victim.txt";
        ASSERT_TRUE(WriteBytes(victim, VictimContent()));

        std::wstring lines = std::wstring(L"state|") + c.state + L"\r\npackage|" + Md5Hex(std::string("x")) + L"\r\n";
        const std::wstring name = Expand(c.name, folder.Outside());
        const std::wstring digest = Md5Hex(std::string("planted"));
        // "a|b" is two lines: a valid one first, then the planted one.
        const size_t bar = name.find(L'|');
        if (bar != std::wstring::npos) {
            lines += L"file|1|" + Md5Hex(folder.OldFiles().at(name.substr(0, bar))) + L"|" + name.substr(0, bar) + L"\r\n";
        }
        lines += std::wstring(L"file|") + c.hadOld + L"|" + digest + L"|" +
                 (bar == std::wstring::npos ? name : name.substr(bar + 1)) + L"\r\n";
        ASSERT_TRUE(WriteBytes(folder.WorkDirectory() + L"journal.txt", ToUtf8(lines)));
        if (*c.planted != L'\0') {
            ASSERT_TRUE(WriteBytes(folder.WorkDirectory() + c.planted, "planted"));
        }

        // A damaged journal is dropped and the package installed afresh; a followed one would
        // have ended in a put-back (exit code 4) or installed nothing.
        EXPECT_EQ(folder.RunEntrance(EntranceOptions()), kEntranceDone);
        EXPECT_EQ(ReadBytes(victim), VictimContent());
        EXPECT_EQ(folder.State(), "new");
        EXPECT_TRUE(folder.GameUnchanged());
        const std::vector<std::string> trace = folder.Trace();
        for (const std::string& line : trace) {
            EXPECT_NE(line, "point recovery 1") << "the journal was followed";
        }
        EXPECT_EQ(ListFolder(folder.Outside()).size(), 3u) << "something appeared beside the launcher folder";
    }
}

struct LinkCase {
    const char* what;
    const wchar_t* link;  // in the launcher folder, made a link to the player's documents
    int code;             // the entrance's exit code
    const wchar_t* box;   // the box it shows, or null for none
};

// A folder that a package file goes into, or the working folder, made a link to a folder that
// stands for the player's documents, which hold files of the same names. Followed, the link
// would have the update's files backed up, replaced or removed there.
const LinkCase kLinkCases[] = {
    {"a folder of the launcher's files", L"data", kEntranceInvalidPackage, nullptr},
    {"the working folder", L"launcher.update", kEntranceNotApplied, kTextUpdateFailed},
};

TEST(EntranceHostileFolder, NothingIsMovedOrRemovedThroughALink) {
    for (const LinkCase& c : kLinkCases) {
        SCOPED_TRACE(c.what);
        LauncherFolder folder;
        folder.WritePackage();
        const std::wstring documents = folder.Outside() + L"documents\\";
        ASSERT_TRUE(WriteBytes(documents + L"b.dat", "the player's b.dat"));
        ASSERT_TRUE(WriteBytes(documents + L"staging\\data\\b.dat", "the player's staged b.dat"));
        ASSERT_TRUE(WriteBytes(documents + L"backup\\a.dll", "the player's a.dll"));
        const std::map<std::wstring, std::string> before = FilesBelow(documents);
        const std::wstring link = folder.Directory() + c.link;
        RemoveTree(link);
        const LinkKind kind = MakeFolderLink(link, documents);
        ASSERT_NE(kind, LinkKind::None);
        std::cout << "[ link ] " << LinkKindName(kind) << " at " << ToUtf8(link) << std::endl;

        EntranceRun entrance;
        folder.StartEntrance(&entrance, EntranceOptions());
        if (c.box != nullptr) {
            std::wstring text;
            ASSERT_TRUE(WaitForMessageBox(entrance.StartedId(), &text));
            EXPECT_EQ(text, c.box);
            PressFirstButton(FindMessageBoxOf(entrance.StartedId()));
        }
        EXPECT_EQ(entrance.Wait(), c.code);
        const std::map<std::wstring, std::string> after = FilesBelow(documents);
        EXPECT_EQ(after, before) << "the player's documents changed through the link";
        EXPECT_EQ(ReadBytes(folder.Directory() + L"a.dll"), folder.OldFiles().at(L"a.dll"));
        EXPECT_EQ(ReadBytes(folder.Directory() + L"launcher_manifest.txt"),
                  folder.OldFiles().at(L"launcher_manifest.txt"));
        EXPECT_TRUE(folder.GameUnchanged());
        EXPECT_TRUE(RemoveLink(link));
    }
}

// A program that holds the launcher's instance mutex and never lets go (here an old launcher
// that lingers): past the bound the entrance says so in a box, changes nothing and starts no
// launcher. The test build's bound is short; the squatter outlasts any bound.
TEST(EntranceHostileFolder, ASquattedInstanceMutexEndsInABoxAndChangesNothing) {
    LauncherFolder folder;
    folder.WritePackage();
    ChildProcess squatter;
    folder.StartLingeringLauncher(&squatter);
    const size_t startsBefore = folder.LauncherStarts().size();

    EntranceRun entrance;
    EntranceOptions options;
    options.waitBoundMs = 300;
    folder.StartEntrance(&entrance, options);
    const DWORD worker = entrance.WorkerId();
    ASSERT_NE(worker, 0u);
    std::wstring text;
    ASSERT_TRUE(WaitForMessageBox(worker, &text)) << "the entrance waits without a box";
    EXPECT_EQ(text, kTextWaitedTooLong);
    PressFirstButton(FindMessageBoxOf(worker));
    EXPECT_EQ(entrance.Wait(), kEntranceNotApplied);

    EXPECT_EQ(folder.State(), "old");
    EXPECT_TRUE(folder.GameUnchanged());
    EXPECT_TRUE(Exists(folder.PackagePath())) << "the next start must still find the update";
    EXPECT_EQ(folder.LauncherStarts().size(), startsBefore) << "a launcher was started";
    folder.StopLingeringLauncher(&squatter);
}

// A second entrance started while the first one's copy works: it hands over to its own copy
// before it waits, so nothing runs from entrance.exe, which the working copy replaces; the
// first completes, the second then finds nothing to do, and both copies are removed.
TEST(EntranceHostileFolder, ASecondEntranceWaitsInItsCopyAndTheFirstCompletes) {
    LauncherFolder folder;
    folder.WritePackage();
    EntranceRun first;
    EntranceOptions paused;
    paused.pauseAt = L"staged";
    folder.StartEntrance(&first, paused);
    ASSERT_TRUE(folder.WaitForTrace("paused staged"));

    EntranceRun second;
    folder.StartEntrance(&second, EntranceOptions());
    ASSERT_TRUE(folder.WaitForTrace("point locking 1")) << "the second entrance did not wait for the lock";
    EXPECT_TRUE(WaitUntil([&] { return !IsImageRunningNow(folder.EntrancePath()); }))
        << "an entrance waits while running from entrance.exe";

    folder.Resume();
    std::vector<std::string> exits;
    EXPECT_TRUE(WaitUntil([&] {
        exits.clear();
        for (const std::string& line : folder.Trace()) {
            if (line.compare(0, 5, "exit ") == 0) exits.push_back(line);
        }
        return exits.size() == 2;
    }));
    EXPECT_EQ(exits, (std::vector<std::string>{"exit 0", "exit 0"}));
    EXPECT_EQ(folder.State(), "new");
    std::string why;
    EXPECT_TRUE(folder.ManifestMatchesDisk(&why)) << why;
    EXPECT_TRUE(folder.GameUnchanged());
    EXPECT_EQ(folder.Leftovers(), std::vector<std::wstring>());
    ASSERT_TRUE(folder.WaitForLauncherStarts(1));
    EXPECT_EQ(folder.LauncherStarts().front()["version"], "v2");
    folder.StopLaunchers();
}

}  // namespace
