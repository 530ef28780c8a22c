// qxupdate.exe as an operator runs it: a real process against the test CDN (SERVERS nginx) or
// the fault server, stopped with Ctrl+C in its console, killed outright, or failed by the
// server, then started again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>

#include "app/text_helpers.h"
#include "net/http_transfer.h"
#include "resources/cdn/cdn_fixture.h"
#include "support/fault_server.h"
#include "support/files.h"
#include "support/links.h"
#include "support/nginx.h"
#include "support/processes.h"

using namespace cdntest;
using namespace testsupport;

namespace {

// Content of the files this test packs.
std::string Random(uint32_t seed, size_t size) { return PseudoRandomBytes(seed, size, 3); }
std::string Read(const std::wstring& path) { return ReadAll(path); }

// The operator's Ctrl+C in the updater's own console: this program joins that console for the
// moment and ignores it.
void PressCtrlC(ChildProcess& child) {
    FreeConsole();
    ASSERT_TRUE(AttachConsole(child.Id())) << GetLastError();
    SetConsoleCtrlHandler(nullptr, TRUE);
    EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
}

// After PressCtrlC, once the child has ended: this program leaves that console and handles
// Ctrl+C again, so that the next child it starts does not inherit the ignoring of it.
void LeaveChildConsole() {
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
}

// name -> digest of a version.txt, blank digests included; false when a line is not
// "name=" followed by 32 hex digits or by nothing.
bool ParseVersionWithBlanks(const std::string& text, std::map<std::string, std::string>* entries) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        std::string line = text.substr(at, end - at);
        size_t eq = line.find('=');
        if (eq == std::string::npos || (line.size() - eq - 1 != 32 && line.size() - eq - 1 != 0)) return false;
        (*entries)[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 2;
    }
    return true;
}

// name -> digest of a version.txt; false when a line is not "name=32 hex digits".
bool ParseVersion(const std::string& text, std::map<std::string, std::string>* entries) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        std::string line = text.substr(at, end - at);
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.size() - eq - 1 != 32) return false;
        (*entries)[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 2;
    }
    return true;
}

int64_t SizeNotice(const std::string& output) {
    const std::string marker = "7 ProgressDownloadSizeKnown totalBytes=";
    size_t at = output.find(marker);
    return at == std::string::npos ? -1 : _atoi64(output.c_str() + at + marker.size());
}

class QxUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(CdnUrl().empty()) << "run through with_servers.sh --nginx";
        ASSERT_TRUE(FaultServer::Available()) << "run through with_servers.sh --fault-server";
        FaultServer::Reset();
        source = MakeTempFolder(L"qxupdate_source");
        root = MakeTempFolder(L"qxupdate_root");
    }
    void TearDown() override {
        FaultServer::Reset();
        RemoveTree(source);
        RemoveTree(root);
    }

    // Twelve incompressible files of 600 KB in folders of about 1 MiB: six package files, so
    // that files are stored one pair after another.
    std::wstring PackSlowTree(const std::wstring& tree) {
        for (int i = 0; i < 12; ++i) {
            std::wstring name = L"pack\\f" + std::to_wstring(10 + i) + L".bin";
            files[name] = Random(i, 600000);
            WriteBytes(source + L"game\\" + name, files[name]);
        }
        std::string log;
        std::wstring address = PackTree(source + L"game", L"-", tree, &log, L"--folder-mib 1");
        EXPECT_FALSE(address.empty()) << log;
        config = ReadConfiguration(tree);
        return address;
    }

    std::wstring Slow(const std::wstring& address) {
        return CdnUrl() + L"slow/" + address.substr(CdnUrl().size());
    }

    std::wstring Command(const std::wstring& address) {
        return Quote(ProgramFolder() + L"qxupdate.exe") + L" " + Quote(root) + L" " + Quote(root) + L" " + address;
    }

    int StoredCount() {
        int stored = 0;
        for (const auto& file : files) stored += Read(root + L"game\\" + file.first) == file.second ? 1 : 0;
        return stored;
    }

    // Files version.txt records right now (0 while it is missing or being replaced).
    size_t RecordedCount() {
        std::map<std::string, std::string> entries;
        return ParseVersion(Read(root + L"version.txt"), &entries) ? entries.size() : 0;
    }

    // Runs qxupdate on the slow path until version.txt on disk records at least `stored` files
    // (it is saved while the batch runs), then ends it with `stop`; gives its exit code.
    int RunUntilStored(const std::wstring& address, size_t stored, bool newConsole, void (*stop)(ChildProcess&),
                       std::string* output) {
        ChildProcess child;
        EXPECT_TRUE(child.Start(Command(Slow(address)), newConsole));
        for (int i = 0; i < 6000 && RecordedCount() < stored && child.Wait(0) == -1; ++i) Sleep(20);
        EXPECT_LT(StoredCount(), static_cast<int>(files.size())) << "the batch ended before it was stopped";
        stop(child);
        int code = child.Wait(60000);
        if (newConsole) LeaveChildConsole();
        *output = child.Output();
        return code;
    }

    void ExpectEveryListedFileIntact(const std::map<std::string, std::string>& entries) {
        for (const auto& entry : entries) {
            std::wstring name = AnsiToWide(entry.first);
            EXPECT_EQ(entry.second, Md5OfBytes(files[name])) << entry.first;
            EXPECT_EQ(Read(root + L"game\\" + name), files[name]) << entry.first;
        }
    }

    int64_t RangesNotIn(const std::map<std::string, std::string>& entries) {
        int64_t total = 0;
        for (const auto& line : config) {
            if (!entries.count(WideToAnsi(line.first))) total += _wtoi64(line.second[3].c_str());
        }
        return total;
    }

    // Packs `game` with qxpack.exe into the fault server's folder `tree`, 1 MiB to a package
    // file; gives the package address.
    std::wstring PackOnFaultServer(const std::map<std::wstring, std::string>& game, const std::wstring& tree) {
        const std::wstring from = source + tree + L"\\game";
        for (const auto& file : game) WriteBytes(from + L"\\" + file.first, file.second);
        const std::wstring out = FaultServer::ServedFolder() + tree;
        RemoveTree(out);
        std::string log;
        const int code = RunProcess(Quote(ProgramFolder() + L"qxpack.exe") + L" " + Quote(from) + L" - " + Quote(out) +
                                        L" " + FaultServer::Url(L"/") + tree + L" --folder-mib 1",
                                    &log);
        EXPECT_EQ(code, 0) << log;
        // Signed as the publisher signs each release.
        EXPECT_TRUE(SignTree(out));
        return FaultServer::Url(L"/") + tree + L"/config/qx_config.txt";
    }

    // Starts `command`, waits until `ready` holds (or the child ended), ends it with `stop` and
    // gives its exit code.
    int RunUntil(const std::wstring& command, const std::function<bool()>& ready, bool newConsole,
                 const std::function<void(ChildProcess&)>& stop, std::string* output) {
        ChildProcess child;
        EXPECT_TRUE(child.Start(command, newConsole));
        for (int i = 0; i < 6000 && !ready() && child.Wait(0) == -1; ++i) Sleep(20);
        EXPECT_TRUE(ready()) << "the update ended before it was stopped:\n" << child.Output();
        stop(child);
        int code = child.Wait(60000);
        if (newConsole) LeaveChildConsole();
        *output = child.Output();
        return code;
    }

    std::wstring source;
    std::wstring root;
    std::map<std::wstring, std::string> files;
    std::map<std::wstring, std::vector<std::wstring>> config;
};

TEST_F(QxUpdateTest, ExitCodesAndProgressLines) {
    files[L"a.txt"] = "alpha";
    WriteBytes(source + L"game\\a.txt", "alpha");
    WriteBytes(source + L"launcher\\launcher.exe", "launcher v2");
    std::string log;
    std::wstring gameOnly = PackTree(source + L"game", L"-", L"codes_game", &log);
    ASSERT_FALSE(gameOnly.empty()) << log;
    std::wstring withLauncher = PackTree(source + L"game", source + L"launcher", L"codes_launcher", &log);
    ASSERT_FALSE(withLauncher.empty()) << log;
    WriteBytes(CdnRoot() + L"codes_html\\config\\page.html", "<html><body>proxy error</body></html>\n");
    // Signed, so that the page reaches the parser.
    ASSERT_TRUE(SignRelease(CdnRoot() + L"codes_html\\config\\page.html"));

    std::string output;
    EXPECT_EQ(RunProcess(Command(gameOnly), &output), 0) << output;
    for (const char* line : {"1 ProgressLocalCheckBegin\r\n", "6 ProgressServerCompareEnd\r\n",
                             "11 ProgressGameUpdateBegin\r\n", "19 ProgressResourcesReady\r\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << " in\n" << output;
    }
    EXPECT_EQ(SizeNotice(output), _wtoi64(ReadConfiguration(L"codes_game")[L"a.txt"][3].c_str()));
    EXPECT_NE(output.find("17 ProgressDownloadProgress downloadedBytes="), std::string::npos) << output;
    EXPECT_EQ(Read(root + L"game\\a.txt"), "alpha");

    EXPECT_EQ(RunProcess(Command(withLauncher), &output), 2) << output;
    EXPECT_NE(output.find("18 ProgressLauncherUpdated"), std::string::npos) << output;
    EXPECT_EQ(Read(root + L"launcher.tmp")[0], '\x01');
    EXPECT_FALSE(Exists(root + L"launcher.exe"));

    EXPECT_EQ(RunProcess(Command(CdnUrl() + L"codes_html/config/page.html"), &output), 5) << output;
    EXPECT_NE(output.find("10 ProgressServerUnpackFailed"), std::string::npos) << output;
    EXPECT_EQ(Read(root + L"game\\a.txt"), "alpha");

    // Ten attempts on a missing configuration, without the pauses between them.
    EXPECT_EQ(RunProcess(Command(CdnUrl() + L"codes_missing/config/qx_config.txt") + L" --attempt-pause-ms 0", &output),
              3)
        << output;
    EXPECT_EQ(RunProcess(Quote(ProgramFolder() + L"qxupdate.exe"), &output), 1);
}

TEST_F(QxUpdateTest, CtrlCSavesWhatWasStoredAndTheNextRunFetchesTheRest) {
    std::wstring address = PackSlowTree(L"stopped");
    std::string output;
    int code = RunUntilStored(address, 2, true,
                              PressCtrlC, &output);
    EXPECT_EQ(code, 10) << output;
    EXPECT_NE(output.find("stopped: version.txt saved"), std::string::npos) << output;
    std::map<std::string, std::string> entries;
    ASSERT_TRUE(ParseVersion(Read(root + L"version.txt"), &entries));
    EXPECT_GE(entries.size(), 2u);
    EXPECT_LT(entries.size(), files.size());
    ExpectEveryListedFileIntact(entries);

    // Started again: only the files not yet stored are fetched.
    EXPECT_EQ(RunProcess(Command(address), &output), 0) << output;
    EXPECT_EQ(SizeNotice(output), RangesNotIn(entries)) << output;
    EXPECT_EQ(StoredCount(), static_cast<int>(files.size()));
    std::map<std::string, std::string> complete;
    ASSERT_TRUE(ParseVersion(Read(root + L"version.txt"), &complete));
    EXPECT_EQ(complete.size(), files.size());
    ExpectEveryListedFileIntact(complete);
}

TEST_F(QxUpdateTest, KilledOutrightLeavesAWholeVersionTxtAndTheNextRunCompletes) {
    std::wstring address = PackSlowTree(L"killed");
    // One file already installed and recorded, so that version.txt is written at the comparison.
    const std::wstring first = files.begin()->first;
    WriteBytes(root + L"game\\" + first, files[first]);
    WriteBytes(root + L"version.txt", WideToAnsi(first) + "=" + Md5OfBytes(files[first]) + "\r\n");

    std::string output;
    int code = RunUntilStored(address, 3, false,
                              [](ChildProcess& child) { TerminateProcess(child.Handle(), 77); }, &output);
    EXPECT_EQ(code, 77);
    std::map<std::string, std::string> entries;
    ASSERT_TRUE(ParseVersion(Read(root + L"version.txt"), &entries)) << Read(root + L"version.txt");
    // What was recorded while the batch ran survives the kill; the next start fetches the rest.
    EXPECT_GE(entries.size(), 3u);
    ExpectEveryListedFileIntact(entries);

    EXPECT_EQ(RunProcess(Command(address), &output), 0) << output;
    EXPECT_EQ(SizeNotice(output), RangesNotIn(entries)) << output;
    EXPECT_EQ(StoredCount(), static_cast<int>(files.size()));
    std::map<std::string, std::string> complete;
    ASSERT_TRUE(ParseVersion(Read(root + L"version.txt"), &complete));
    EXPECT_EQ(complete.size(), files.size());
    ExpectEveryListedFileIntact(complete);
}

// A game of four files in two package files, version 1 installed and recorded, version 2
// changing all four; the fault server serves version 2 and, per row, holds each package file
// after its first file (the second stays on its way), or answers 404 for the second package
// file. Whatever ends the batch, version.txt must name every file put in place with its new
// digest the moment it is there, and a batch that ends (failed, or stopped by the operator)
// gives the files it never replaced their old digests back, since those are still the old,
// whole files; a kill leaves them blank, and the next run fetches exactly what was not replaced.
TEST_F(QxUpdateTest, RecordsOutliveAStopAndAFailedBatchKeepsTheDigestsOfWhatItDidNotReplace) {
    enum class End { CtrlC, Kill, SecondPackageMissing };
    struct Row {
        const char* what;
        End end;
        int code;                // qxupdate's exit code
        bool firstsRecordedNew;  // the first file of each package file: recorded with its new digest
        bool batchEnded;         // the files never replaced keep their old digests (else blank)
    };
    const Row rows[] = {
        {"Ctrl+C while both package files are held after their first file", End::CtrlC, 10, true, true},
        {"killed while both package files are held after their first file", End::Kill, 77, false, false},
        {"the second package file answers 404", End::SecondPackageMissing, 6, false, true},
    };
    // A read of the request engine returns only once its buffer is full (or the body ends), so
    // the hold comes one largest read past the first file's end: every read holding a byte of
    // the first file has returned, while the second file (600,000 bytes) is still on its way.
    const int64_t kHoldPastFirstFile = HttpTransfer::kMaxReadSize + 4096;
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::wstring tree = L"records" + std::to_wstring(index++);
        RemoveTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
        FaultServer::Reset();
        std::map<std::wstring, std::string> v1;
        std::map<std::wstring, std::string> v2;
        std::string version;
        for (int i = 0; i < 4; ++i) {
            const std::wstring name = L"pack\\f" + std::to_wstring(i) + L".bin";
            v1[name] = Random(100 + i, 600000);
            v2[name] = Random(200 + i, 600000);
            WriteBytes(root + L"game\\" + name, v1[name]);
            version += WideToAnsi(name) + "=" + Md5OfBytes(v1[name]) + "\r\n";
        }
        WriteBytes(root + L"version.txt", version);
        const std::wstring address = PackOnFaultServer(v2, tree);

        // Each package file's files by offset: folder -> (start, length, name).
        std::map<std::wstring, std::vector<std::tuple<int64_t, int64_t, std::wstring>>> folders;
        std::wstring text;
        Utf8ToWide(ReadAll(FaultServer::ServedFolder() + tree + L"\\config\\qx_config.txt").c_str(), &text);
        std::vector<std::wstring> lines;
        SplitText(text, L"\r\n", &lines);
        for (const std::wstring& line : lines) {
            std::vector<std::wstring> f;
            SplitText(line, L"=", &f);
            ASSERT_GE(f.size(), 5u);
            folders[f[2]].emplace_back(_wtoi64(f[3].c_str()), _wtoi64(f[4].c_str()), f[0]);
        }
        ASSERT_EQ(folders.size(), 2u);
        std::vector<std::wstring> firsts;
        // The files that cannot have been replaced, and their bytes.
        std::vector<std::wstring> neverReplaced;
        int64_t neverReplacedBytes = 0;
        for (auto& folder : folders) {
            std::sort(folder.second.begin(), folder.second.end());
            ASSERT_EQ(folder.second.size(), 2u);
            firsts.push_back(std::get<2>(folder.second[0]));
            const std::string path = "/" + WideToAnsi(tree) + "/" + WideToAnsi(folder.first) + "/qx_game.qxpkg";
            const bool missing = row.end == End::SecondPackageMissing && folder.first == folders.rbegin()->first;
            for (size_t i = row.end == End::SecondPackageMissing ? 0 : 1; i < 2; ++i) {
                if (row.end == End::SecondPackageMissing && !missing) break;
                neverReplaced.push_back(std::get<2>(folder.second[i]));
                neverReplacedBytes += std::get<1>(folder.second[i]);
            }
            ASSERT_TRUE(FaultServer::AddRules(
                missing ? "{\"path\": \"" + path + "\", \"status\": 404, \"times\": -1}"
                        : row.end == End::SecondPackageMissing
                              ? std::string("[]")
                              : "{\"path\": \"" + path + "\", \"hold\": true, \"times\": -1, \"stall_after\": " +
                                    std::to_string(std::get<1>(folder.second[0]) + kHoldPastFirstFile) + "}"));
        }

        std::string output;
        int code;
        if (row.end == End::SecondPackageMissing) {
            code = RunProcess(Command(address) + L" --attempt-pause-ms 0", &output);
        } else {
            // Stopped once the first file of each package file is in place, its second on its way.
            // While the updater runs, the test only looks at the files' write times: under Wine,
            // a file another process has open cannot be replaced (access denied), so reading a
            // file the updater is about to rename into place, or version.txt, would make its
            // step fail and change what is tested. The contents are checked once it has ended.
            auto writeTime = [](const std::wstring& path) {
                WIN32_FILE_ATTRIBUTE_DATA data = {};
                if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0ULL;
                return (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime;
            };
            std::map<std::wstring, unsigned long long> oldTimes;
            for (const std::wstring& name : firsts) oldTimes[name] = writeTime(root + L"game\\" + name);
            // A file is renamed into place whole: a new write time is the new file.
            auto firstsInPlace = [&] {
                for (const std::wstring& name : firsts)
                    if (writeTime(root + L"game\\" + name) == oldTimes[name]) return false;
                return true;
            };
            auto pressCtrlC = [&](ChildProcess& child) {
                const unsigned long long before = writeTime(root + L"version.txt");
                PressCtrlC(child);
                // Once the stop has begun (it has stopped the transfers and saved what was
                // recorded), the server goes on sending, as a slow one does: a read of the engine
                // returns once its buffer is full, the stop takes effect then, and the second
                // file of each package file (more than one read still to come) stays unfinished.
                // The stop's save shows that it has begun.
                for (int i = 0; i < 6000 && writeTime(root + L"version.txt") == before && child.Wait(0) == -1; ++i)
                    Sleep(20);
                EXPECT_TRUE(FaultServer::Release());
            };
            auto kill = [](ChildProcess& child) { TerminateProcess(child.Handle(), 77); };
            code = RunUntil(Command(address), firstsInPlace, row.end == End::CtrlC,
                            row.end == End::CtrlC ? std::function<void(ChildProcess&)>(pressCtrlC) : kill, &output);
        }
        EXPECT_EQ(code, row.code) << output;
        FaultServer::Reset();

        std::map<std::string, std::string> entries;
        ASSERT_TRUE(ParseVersionWithBlanks(Read(root + L"version.txt"), &entries)) << Read(root + L"version.txt");
        EXPECT_EQ(entries.size(), 4u);
        for (const auto& entry : entries) {
            // Whatever the row, a digest recorded is the digest of the file on disk, and once the
            // batch has ended every file has one.
            if (!entry.second.empty()) {
                EXPECT_EQ(entry.second, Md5OfBytes(Read(root + L"game\\" + AnsiToWide(entry.first)))) << entry.first;
            }
            if (row.batchEnded) {
                EXPECT_FALSE(entry.second.empty()) << entry.first;
            }
        }
        for (const std::wstring& name : neverReplaced) {
            const std::string recorded = entries[WideToAnsi(name)];
            EXPECT_TRUE(Read(root + L"game\\" + name) == v1[name]) << "replaced although never received whole";
            EXPECT_EQ(recorded, row.batchEnded ? Md5OfBytes(v1[name]) : std::string()) << WideToAnsi(name) << "\n"
                                                                                         << output;
        }
        if (row.firstsRecordedNew) {
            for (const std::wstring& name : firsts)
                EXPECT_EQ(entries[WideToAnsi(name)], Md5OfBytes(v2[name])) << WideToAnsi(name);
            // Started again: only the files not yet replaced are fetched.
            EXPECT_EQ(RunProcess(Command(address), &output), 0) << output;
            EXPECT_EQ(SizeNotice(output), neverReplacedBytes) << output;
            for (const auto& file : v2) EXPECT_TRUE(Read(root + L"game\\" + file.first) == file.second);
        }
    }
}

}  // namespace

// Another program of the player's has made a link inside the game folder to the player's
// documents (a junction where the system has them, else a symbolic link made on the Linux side,
// which Wine shows as a reparse point): a removal that version.txt asks for and a download are
// both refused with the link as the path in the way, and nothing where it leads changes.
TEST_F(QxUpdateTest, ALinkInTheGameFolderIsNeverFollowed) {
    struct Case {
        const char* what;
        const wchar_t* link;        // under the root, leading to the documents
        const char* versionLines;   // the installed version.txt
        const wchar_t* packed;      // a game file the package holds besides a.txt ("" for none)
        const wchar_t* blocked;     // the path named in the way, under the root
    };
    const Case cases[] = {
        {"a removal through a folder link", L"game\\x", "a.txt=00000000000000000000000000000000\r\n"
                                                      "x\\letter.doc=11111111111111111111111111111111\r\n",
         L"", L"game\\x"},
        {"a removal deeper through a folder link", L"game\\x", "x\\sub\\photo.jpg=11111111111111111111111111111111\r\n",
         L"", L"game\\x"},
        {"a download through a folder link", L"game\\x", "", L"x\\letter.doc", L"game\\x"},
        {"a download into a new folder through a folder link", L"game\\x", "", L"x\\fresh\\new.bin", L"game\\x"},
        {"the game folder itself a link, with a removal", L"game",
         "letter.doc=11111111111111111111111111111111\r\n", L"", L"game"},
        {"the game folder itself a link, with a download", L"game", "", L"letter.doc", L"game"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++index;
        RemoveTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
        const std::wstring documents = MakeTempFolder(L"qxupdate_documents");
        ASSERT_TRUE(WriteBytes(documents + L"letter.doc", "the player's letter"));
        ASSERT_TRUE(WriteBytes(documents + L"sub\\photo.jpg", Random(7, 5000)));
        const std::map<std::wstring, std::string> documentsBefore = FilesBelow(documents);

        CreateDirectoryW((root + L"game").c_str(), nullptr);
        const std::wstring link = root + c.link;
        if (std::wstring(c.link) == L"game") RemoveDirectoryW(link.c_str());
        const LinkKind kind = MakeFolderLink(link, documents);
        ASSERT_NE(kind, LinkKind::None) << "no link could be made at " << ToUtf8(link);
        std::cout << "[ link ] " << LinkKindName(kind) << " at " << ToUtf8(link) << std::endl;
        ASSERT_TRUE(WriteBytes(root + L"version.txt", c.versionLines));

        const std::wstring tree = L"link_" + std::to_wstring(index);
        const std::wstring from = source + tree + L"\\";
        ASSERT_TRUE(WriteBytes(from + L"a.txt", "alpha"));
        if (*c.packed != L'\0') {
            ASSERT_TRUE(WriteBytes(from + c.packed, "from the CDN"));
        }
        std::string log;
        const std::wstring address = PackTree(source + tree, L"-", tree, &log);
        ASSERT_FALSE(address.empty()) << log;

        std::string output;
        // The refused download is tried again as any refused range is, without the pauses.
        EXPECT_EQ(RunProcess(Command(address) + L" --attempt-pause-ms 0", &output), 6) << output;
        EXPECT_NE(output.find("blockedPath=" + ToUtf8(root + c.blocked) + "\r\n"), std::string::npos) << output;
        const std::map<std::wstring, std::string> documentsAfter = FilesBelow(documents);
        EXPECT_EQ(documentsAfter, documentsBefore) << "the documents changed through the link";
        EXPECT_TRUE(IsReparsePoint(link));
        EXPECT_TRUE(RemoveLink(link));
        RemoveTree(documents);
    }
}
