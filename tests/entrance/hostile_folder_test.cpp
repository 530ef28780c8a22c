// The real entrance against a launcher folder that another program of the player's machine has
// tampered with: files planted in its working folder, links inside the launcher folder, another
// entrance meeting it, a squatter on the launcher's instance mutex. Whatever was planted, nothing
// outside the launcher folder changes, and the entrance ends with the old or the new launcher or
// with a box, never in a silent hang.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "entrance/entrance_fixture.h"
#include "entrance/entrance_run.h"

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

}  // namespace
