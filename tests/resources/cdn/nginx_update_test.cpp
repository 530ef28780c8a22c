// The resource manager and the CDN downloader against a real nginx serving trees packed by
// qxpack.exe (the test CDN, SERVERS nginx).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/text_helpers.h"
#include "resources/cdn/cdn_fixture.h"
#include "resources/cdn/update_driver.h"
#include "resources/resource_manager.h"
#include "support/files.h"
#include "support/nginx.h"
#include "update_runner.h"

using namespace cdntest;
using namespace testsupport;

namespace {

// Compared with UpdateRecord::Compact(); kNothingToFetch has 6 then 19 with no 7, 11 or 17, and
// the tests expect it wherever the run downloads no data.
const std::vector<int> kFetchedGame = {1, 2, 3, 4, 5, 6, 7, 11, 17, 19};
const std::vector<int> kNothingToFetch = {1, 2, 3, 4, 5, 6, 19};

// Gives the same bytes for the same seed and size, so the source tree and the expected contents
// always agree. Each step advances a 32-bit linear congruential state (unsigned wraparound is
// defined) and keeps its top byte. Compressible output maps that byte to one of the four letters
// 'a' to 'd' so the packer can shrink it; otherwise the raw byte is used. Size 0 gives an empty
// string.
std::string Content(uint32_t seed, size_t size, bool compressible) {
    std::string bytes(size, '\0');
    // Mixes the seed into the start state; the +1 makes seed 0 start from 1 rather than 0.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = compressible ? static_cast<char>('a' + ((x >> 24) % 4)) : static_cast<char>(x >> 24);
    }
    return bytes;
}

// Both paths must end with a backslash because leaf names are appended directly. CreateDirectoryW
// makes only the last level and its result is ignored, so an existing target folder is fine.
// Existing target files are overwritten (FALSE).
void CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((from + L"*").c_str(), &data);
    // An unreadable or missing source copies nothing, but the target folder has already been
    // created.
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring leaf = data.cFileName;
        // Without skipping the self and parent entries the recursion would never end.
        if (leaf == L"." || leaf == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CopyTree(from + leaf + L"\\", to + leaf + L"\\");
        } else {
            CopyFileW((from + leaf).c_str(), (to + leaf).c_str(), FALSE);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// name -> content of every file below a folder
void ListFiles(const std::wstring& root, const std::wstring& relative, std::map<std::wstring, std::string>* files) {
    WIN32_FIND_DATAW data;
    // Keys are paths relative to the first root, such as "big\\level.pak", the same form the
    // configuration uses for names.
    HANDLE find = FindFirstFileW((root + relative + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring leaf = data.cFileName;
        if (leaf == L"." || leaf == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFiles(root, relative + leaf + L"\\", files);
        } else {
            // operator[] inserts the key before ReadBytes fills it, so every listed file gets an
            // entry.
            ReadBytes(root + relative + leaf, &(*files)[relative + leaf]);
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

// Builds version.txt text as one "name=md5\r\n" line per file in the map's key order; the tests
// compare the whole text, so the launcher must write the same order.
std::string VersionText(const std::map<std::wstring, std::string>& files) {
    std::string text;
    for (const auto& file : files) text += WideToAnsi(file.first) + "=" + Md5OfBytes(file.second) + "\r\n";
    return text;
}

// Thin wrapper so expectations read as text comparisons.
std::string ReadText(const std::wstring& path) { return ReadAll(path); }

class NginxUpdateTest : public ::testing::Test {
protected:
    // Runs once before the suite: builds the source tree, records its contents and packs it as
    // "base", which every test then installs from or builds on.
    static void SetUpTestSuite() {
        source = MakeTempFolder(L"nginx_source");
        // A few hundred small files in a few folders, and a few large ones.
        for (int i = 0; i < 300; ++i) {
            // i % 7 spreads the 300 files over data\0 to data\6; the size is (i * 37) % 4000, so i
            // = 0 is empty and i = 10 is 370 bytes; even i is compressible.
            std::wstring name = L"data\\" + std::to_wstring(i % 7) + L"\\file" + std::to_wstring(i) + L".bin";
            WriteBytes(source + L"game\\" + name, Content(i, static_cast<size_t>((i * 37) % 4000), i % 2 == 0));
        }
        // Large files added alongside the small ones, with one size that is not a round number of
        // bytes.
        WriteBytes(source + L"game\\zorn_game.exe", Content(1000, 2 * 1024 * 1024 + 17, false));
        WriteBytes(source + L"game\\big\\level.pak", Content(1001, 3 * 1024 * 1024, true));
        WriteBytes(source + L"game\\big\\music.ogg", Content(1002, 1536 * 1024, false));
        // A zero-byte file checks the empty-content path end to end.
        WriteBytes(source + L"game\\empty.txt", "");
        // Snapshot of the expected installed tree, taken from the source before packing.
        ListFiles(source + L"game\\", L"", &sourceFiles);
        std::string log;
        // "-" is passed where the launcher test passes a launcher folder; the returned address is
        // the configuration URL.
        baseAddress = PackTree(source + L"game", L"-", L"base", &log);
        // An empty address means packing failed; the log shows why.
        ASSERT_FALSE(baseAddress.empty()) << log;
    }

    // The shared installation is removed here, not per test, since later tests copy it.
    static void TearDownTestSuite() {
        RemoveTree(source);
        if (!installed.empty()) RemoveTree(installed);
    }

    // Removes every folder a test registered, including the extra source trees pushed onto
    // folders.
    void TearDown() override {
        for (const auto& folder : folders) RemoveTree(folder);
    }

    // Registered in folders so TearDown removes it.
    std::wstring NewRoot() {
        folders.push_back(MakeTempFolder(L"nginx_root"));
        return folders.back();
    }

    // A root holding a complete installation of the base tree.
    std::wstring InstalledRoot() {
        // The first call performs a real full install into a cached folder; later calls only copy
        // it. EXPECT rather than ASSERT, so a failed install still returns a root.
        if (installed.empty()) {
            installed = MakeTempFolder(L"nginx_installed");
            UpdateRecord run = RunUpdate(installed, installed, baseAddress);
            EXPECT_EQ(run.Compact(), kFetchedGame);
        }
        std::wstring root = NewRoot();
        // Each test gets its own copy, so changes it makes never reach the cached installation.
        CopyTree(installed, root);
        return root;
    }

    // Shared by every test of the suite; defined below.
    static std::wstring source;
    static std::wstring installed;
    static std::wstring baseAddress;
    static std::map<std::wstring, std::string> sourceFiles;
    std::vector<std::wstring> folders;
};

std::wstring NginxUpdateTest::source;
std::wstring NginxUpdateTest::installed;
std::wstring NginxUpdateTest::baseAddress;
std::map<std::wstring, std::string> NginxUpdateTest::sourceFiles;

TEST_F(NginxUpdateTest, FreshInstallGivesByteIdenticalFilesVersionAndHash) {
    // Stops early when no nginx address is configured.
    ASSERT_FALSE(CdnUrl().empty()) << "run through with_servers.sh --nginx";
    std::wstring root = NewRoot();
    UpdateRecord run = RunUpdate(root, root, baseAddress);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.Compact(), kFetchedGame);

    // Field 3 is the entry's length in the package; the sum is what a fresh install must download
    // and report.
    int64_t packed = 0;
    for (const auto& line : ReadConfiguration(L"base")) packed += _wtoi64(line.second[3].c_str());
    EXPECT_EQ(run.sizeKnown, packed);
    EXPECT_EQ(run.lastDownloaded, packed);
    EXPECT_EQ(run.lastTotal, packed);
    EXPECT_EQ(run.maxDownloaded, packed);

    std::map<std::wstring, std::string> installedFiles;
    ListFiles(root + L"game\\", L"", &installedFiles);
    EXPECT_EQ(installedFiles.size(), sourceFiles.size());
    // Compares names and bytes at once; the size check first gives a clearer failure.
    EXPECT_TRUE(installedFiles == sourceFiles);
    EXPECT_TRUE(ReadText(root + L"version.txt") == VersionText(sourceFiles));

    // Expected resource hash: MD5 over the concatenated per-file digests, in key order.
    std::string digests;
    for (const auto& file : sourceFiles) digests += Md5OfBytes(file.second);
    EXPECT_EQ(CResourceManager::GetInstance()->GetResourceHash(), Md5Hex(digests));

    // Everything current: no size notice, straight to ready.
    EXPECT_EQ(RunUpdate(root, root, baseAddress).Compact(), kNothingToFetch);
}

TEST_F(NginxUpdateTest, ChangedFileFetchesOnlyItsRange) {
    std::wstring root = InstalledRoot();
    std::wstring changedSource = MakeTempFolder(L"nginx_changed");
    folders.push_back(changedSource);
    // Copies the base source so only the one rewritten file differs from the base tree.
    CopyTree(source + L"game\\", changedSource);
    const std::wstring name = L"data\\3\\file10.bin";
    ASSERT_TRUE(WriteBytes(changedSource + name, "a new version of file 10"));
    std::string log;
    std::wstring address = PackTree(changedSource, L"-", L"changed", &log);
    ASSERT_FALSE(address.empty()) << log;
    // Field order follows the comment below: md5, folder, start, length, category, b2:, n:.
    std::vector<std::wstring> fields = ReadConfiguration(L"changed")[name];
    // md5, folder, start, length, category, then the b2: and n: fields.
    ASSERT_EQ(fields.size(), 7u);

    // Remembers the log length so only requests made by this run are examined.
    size_t logStart = AccessLogLines().size();
    UpdateRecord run = RunUpdate(root, root, address);
    EXPECT_EQ(run.Compact(), kFetchedGame);
    EXPECT_EQ(run.sizeKnown, _wtoi64(fields[3].c_str()));

    std::vector<std::string> dataRequests;
    // Keeps only package data requests; configuration fetches are left out.
    for (const std::string& line : AccessLogLines(logStart)) {
        if (line.find("qx_game.qxpkg") != std::string::npos) dataRequests.push_back(line);
    }
    // HTTP ranges are inclusive: start 1000 with length 24 gives bytes=1000-1023.
    const int64_t start = _wtoi64(fields[2].c_str());
    const int64_t end = start + _wtoi64(fields[3].c_str()) - 1;
    // A single data request shows that no unchanged file was fetched again.
    ASSERT_EQ(dataRequests.size(), 1u);
    EXPECT_NE(dataRequests[0].find("/changed/" + WideToAnsi(fields[1]) + "/qx_game.qxpkg"), std::string::npos)
        << dataRequests[0];
    // Access log fields are separated by '|'; 206 is the partial-content answer to a range
    // request.
    EXPECT_NE(dataRequests[0].find("|bytes=" + std::to_string(start) + "-" + std::to_string(end) + "|206|"),
              std::string::npos)
        << dataRequests[0];

    EXPECT_EQ(ReadText(root + L"game\\" + name), "a new version of file 10");
    // Expected version.txt: the base contents with file10 replaced.
    std::map<std::wstring, std::string> expected = sourceFiles;
    expected[name] = "a new version of file 10";
    EXPECT_TRUE(ReadText(root + L"version.txt") == VersionText(expected));
}

TEST_F(NginxUpdateTest, RemovedFileIsDeletedAndLeavesVersionTxt) {
    std::wstring root = InstalledRoot();
    std::wstring smaller = MakeTempFolder(L"nginx_removed");
    folders.push_back(smaller);
    CopyTree(source + L"game\\", smaller);
    const std::wstring name = L"big\\music.ogg";
    // Only a removal: nothing is downloaded (kNothingToFetch), yet the installed copy must go.
    ASSERT_TRUE(DeleteFileW((smaller + name).c_str()));
    std::string log;
    std::wstring address = PackTree(smaller, L"-", L"removed", &log);
    ASSERT_FALSE(address.empty()) << log;

    EXPECT_EQ(RunUpdate(root, root, address).Compact(), kNothingToFetch);
    EXPECT_FALSE(Exists(root + L"game\\" + name));
    std::map<std::wstring, std::string> expected = sourceFiles;
    expected.erase(name);
    EXPECT_TRUE(ReadText(root + L"version.txt") == VersionText(expected));
}

TEST_F(NginxUpdateTest, LauncherFilesGoFirstIntoLauncherTmpAndLiveFilesStay) {
    std::wstring root = InstalledRoot();
    // The launcher lives in the root, as shipped; its files are out of date, and so is a game file.
    const std::string oldExe = "old launcher executable";
    const std::string oldDll = "old helper library";
    ASSERT_TRUE(WriteBytes(root + L"launcher.exe", oldExe));
    ASSERT_TRUE(WriteBytes(root + L"bin\\helper.dll", oldDll));
    ASSERT_TRUE(WriteBytes(root + L"skin.png", "unchanged skin"));
    ASSERT_TRUE(WriteBytes(root + L"launcher_manifest.txt",
                           "launcher.exe=" + Md5OfBytes(oldExe) + "\r\nbin\\helper.dll=" + Md5OfBytes(oldDll) +
                               "\r\nskin.png=" + Md5OfBytes("unchanged skin") + "\r\n"));

    std::wstring newSource = MakeTempFolder(L"nginx_launcher");
    folders.push_back(newSource);
    CopyTree(source + L"game\\", newSource + L"game\\");
    ASSERT_TRUE(WriteBytes(newSource + L"game\\data\\0\\file0.bin", "changed game file"));
    const std::string newExe = Content(77, 300000, false);
    const std::string newDll = "new helper library";
    ASSERT_TRUE(WriteBytes(newSource + L"launcher\\launcher.exe", newExe));
    ASSERT_TRUE(WriteBytes(newSource + L"launcher\\bin\\helper.dll", newDll));
    ASSERT_TRUE(WriteBytes(newSource + L"launcher\\skin.png", "unchanged skin"));
    std::string log;
    // Packs game and launcher trees into one configuration.
    std::wstring address = PackTree(newSource + L"game", newSource + L"launcher", L"launcher", &log);
    ASSERT_FALSE(address.empty()) << log;
    auto config = ReadConfiguration(L"launcher");

    const std::string versionBefore = ReadText(root + L"version.txt");
    UpdateRecord run = RunUpdate(root, root, address);
    // Differs from kFetchedGame by 13 in place of 11 and 18 in place of 19.
    EXPECT_EQ(run.Compact(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 13, 17, 18}));
    // The size notice counts launcher and game; the batch only the launcher.
    const int64_t launcherBytes =
        _wtoi64(config[L"launcher.exe"][3].c_str()) + _wtoi64(config[L"bin\\helper.dll"][3].c_str());
    // The size notice covers both changed launcher files and the changed game file; unchanged
    // skin.png counts in neither.
    EXPECT_EQ(run.sizeKnown, launcherBytes + _wtoi64(config[L"data\\0\\file0.bin"][3].c_str()));
    EXPECT_EQ(run.lastTotal, launcherBytes);

    // Live files untouched, game untouched, no staging left behind.
    EXPECT_EQ(ReadText(root + L"launcher.exe"), oldExe);
    EXPECT_EQ(ReadText(root + L"bin\\helper.dll"), oldDll);
    EXPECT_EQ(ReadText(root + L"game\\data\\0\\file0.bin"), sourceFiles[L"data\\0\\file0.bin"]);
    EXPECT_TRUE(ReadText(root + L"version.txt") == versionBefore);
    EXPECT_FALSE(Exists(root + L"launcher.staging"));

    // launcher.tmp: complete, one record per changed file (in arrival order), the manifest last.
    std::string package = ReadText(root + L"launcher.tmp");
    ASSERT_FALSE(package.empty());
    EXPECT_EQ(package[0], '\x01');
    std::map<std::string, std::string> records;
    std::vector<std::string> order;
    size_t at = 1;
    // Continues while a length field still fits; each bound is asserted before substr, so a
    // truncated file fails the test rather than being read past its end.
    while (at + 4 <= package.size()) {
        auto read32 = [&](size_t pos) {
            return static_cast<uint32_t>(static_cast<unsigned char>(package[pos])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(package[pos + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(package[pos + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(package[pos + 3])) << 24;
        };
        uint32_t nameLength = read32(at);
        ASSERT_LE(at + 4 + nameLength + 4, package.size());
        std::string name = package.substr(at + 4, nameLength);
        uint32_t contentLength = read32(at + 4 + nameLength);
        ASSERT_LE(at + 8 + nameLength + contentLength, package.size());
        records[name] = package.substr(at + 8 + nameLength, contentLength);
        order.push_back(name);
        at += 8 + nameLength + contentLength;
    }
    // The loop stops on fewer than four leftover bytes; this checks the records cover the file
    // exactly.
    EXPECT_EQ(at, package.size());
    // Two changed files plus the manifest; skin.png is not staged.
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), "launcher_manifest.txt");
    EXPECT_EQ(records["launcher.exe"], newExe);
    EXPECT_EQ(records["bin\\helper.dll"], newDll);
    // The new manifest lists all three launcher files, unchanged skin.png included, in the order
    // shown.
    EXPECT_EQ(records["launcher_manifest.txt"], "bin\\helper.dll=" + Md5OfBytes(newDll) + "\r\nlauncher.exe=" +
                                                     Md5OfBytes(newExe) + "\r\nskin.png=" +
                                                     Md5OfBytes("unchanged skin") + "\r\n");
}

TEST_F(NginxUpdateTest, HtmlPageAsConfigurationDeletesNothing) {
    std::wstring root = InstalledRoot();
    // Written straight into the CDN folder, not packed, so no data folders exist for it.
    ASSERT_TRUE(WriteBytes(CdnRoot() + L"portal\\config\\index.html",
                           "<!DOCTYPE html>\n<html><head><title>Sign in</title>\n"
                           "<meta http-equiv=\"refresh\" content=\"5; url=http://127.0.0.1/login\">\n"
                           "</head><body>Please sign in to use this network.</body></html>\n"));
    // Signed, so that the page reaches the parser: a page in place of a configuration.
    ASSERT_TRUE(SignRelease(CdnRoot() + L"portal\\config\\index.html"));
    const std::string versionBefore = ReadText(root + L"version.txt");
    UpdateRecord run = RunUpdate(root, root, CdnUrl() + L"portal/config/index.html");
    // The run ends at 10 without any fetch states.
    EXPECT_EQ(run.Compact(), (std::vector<int>{1, 2, 3, 4, 5, 10}));
    std::map<std::wstring, std::string> files;
    ListFiles(root + L"game\\", L"", &files);
    // Even though the page lists no files, nothing installed is deleted.
    EXPECT_TRUE(files == sourceFiles);
    EXPECT_TRUE(ReadText(root + L"version.txt") == versionBefore);
}

TEST_F(NginxUpdateTest, HostileNamesTouchNothingOutsideTheFolders) {
    std::wstring root = InstalledRoot();
    // Files beside the game folder and beside the root, which hostile names point at.
    const std::wstring outside = NewRoot();
    ASSERT_TRUE(WriteBytes(root + L"victim.txt", "keep me"));
    ASSERT_TRUE(WriteBytes(outside + L"victim.txt", "keep me too"));
    // outside ends with a backslash; dropping it and keeping the text after the last backslash
    // leaves the folder's own name.
    std::wstring outsideName = outside.substr(0, outside.size() - 1);
    outsideName = outsideName.substr(outsideName.rfind(L'\\') + 1);

    // version.txt claims files outside the game folder; the CDN no longer lists them, so a
    // careless launcher would delete them.
    std::string version = ReadText(root + L"version.txt");
    // Three escape forms: a parent-relative name, a two-level climb into the sibling folder, and
    // an absolute path.
    version += "..\\victim.txt=" + Md5OfBytes("keep me") + "\r\n";
    version += "..\\..\\" + WideToAnsi(outsideName) + "\\victim.txt=" + Md5OfBytes("x") + "\r\n";
    version += WideToAnsi(outside) + "victim.txt=" + Md5OfBytes("x") + "\r\n";
    ASSERT_TRUE(WriteBytes(root + L"version.txt", version));

    // The configuration lists the base tree plus entries that would write outside.
    std::string config = ReadText(CdnRoot() + L"base\\config\\qx_config.txt");
    auto base = ReadConfiguration(L"base");
    const auto& some = base.begin()->second;
    // Reuses a real entry's folder, start and length, so each hostile entry points at valid
    // package data.
    const std::string range = "=" + WideToAnsi(some[1]) + "=" + WideToAnsi(some[2]) + "=" + WideToAnsi(some[3]);
    config += "..\\escaped.txt=" + WideToAnsi(some[0]) + range + "=game\r\n";
    config += "..\\..\\" + WideToAnsi(outsideName) + "\\escaped.txt=" + WideToAnsi(some[0]) + range + "=game\r\n";
    config += WideToAnsi(outside) + "escaped.txt=" + WideToAnsi(some[0]) + range + "=game\r\n";
    // The same escape through the launcher category.
    config += "..\\launcher_escape.dll=" + WideToAnsi(some[0]) + range + "=launcher\r\n";
    ASSERT_TRUE(WriteBytes(CdnRoot() + L"hostile\\config\\qx_config.txt", config));
    // The hostile tree's data folders are the base tree's.
    CopyTree(CdnRoot() + L"base\\", CdnRoot() + L"hostile\\");
    ASSERT_TRUE(WriteBytes(CdnRoot() + L"hostile\\config\\qx_config.txt", config));
    // Signed: the names must be refused by the launcher's own rules, not only by the signature.
    ASSERT_TRUE(SignRelease(CdnRoot() + L"hostile\\config\\qx_config.txt"));

    UpdateRecord run = RunUpdate(root, root, CdnUrl() + L"hostile/config/qx_config.txt");
    // Nothing to fetch: the hostile entries are neither downloaded nor staged.
    EXPECT_EQ(run.Compact(), kNothingToFetch);
    EXPECT_EQ(ReadText(root + L"victim.txt"), "keep me");
    EXPECT_EQ(ReadText(outside + L"victim.txt"), "keep me too");
    EXPECT_FALSE(Exists(root + L"escaped.txt"));
    EXPECT_FALSE(Exists(outside + L"escaped.txt"));
    EXPECT_FALSE(Exists(root + L"..\\launcher_escape.dll"));
    // No launcher.tmp means the launcher-category escape was not staged either.
    EXPECT_FALSE(Exists(root + L"launcher.tmp"));
    // The unsafe entries are gone from version.txt; the real ones stay.
    EXPECT_TRUE(ReadText(root + L"version.txt") == VersionText(sourceFiles));
}

}  // namespace

namespace {

TEST_F(NginxUpdateTest, UpdaterStopsBeforeAnyDownloadWhenTheDiskIsTooFull) {
    std::wstring root = NewRoot();
    std::vector<std::string> lines;
    uint64_t asked = 0;
    // The second callback answers the free-space query; reporting 1000 bytes is far below the base
    // tree's size.
    UpdateRunner runner([&](const std::string& line) { lines.push_back(line); },
                        [&](const std::wstring&, uint64_t* freeBytes) {
                            *freeBytes = 1000;
                            asked = 1;
                            return true;
                        });
    UpdateRunOptions options;
    options.rootDirectory = root;
    options.launcherDirectory = root;
    options.packageUrl = baseAddress;
    // The run ends with the disk-full code before fetching anything, so no game folder appears.
    EXPECT_EQ(runner.Run(options), UpdateExitDiskFull);
    // Waits for the downloader's workers to end before the disk is checked.
    WaitForIdleDownloader();
    // Shows the free-space query was actually consulted.
    EXPECT_EQ(asked, 1u);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 matches only at the start, so this is a prefix test on the last line.
    EXPECT_EQ(lines.back().rfind("error: not enough free space", 0), 0u) << lines.back();
    EXPECT_FALSE(Exists(root + L"game"));

    // Free space that cannot be read ends the run as well.
    UpdateRunner blind([&](const std::string& line) { lines.push_back(line); },
                       [](const std::wstring&, uint64_t*) { return false; });
    EXPECT_EQ(blind.Run(options), UpdateExitDiskSpaceUnknown);
    WaitForIdleDownloader();
    EXPECT_FALSE(Exists(root + L"game"));
}

}  // namespace
