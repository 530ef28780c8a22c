// qxpack.exe on a publisher's disk: the same bytes whatever the number of threads, a tree
// checked as a launcher reads it (every fault it must find, one row each), package files that
// only old releases use, and the progress line.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "pack_progress.h"
#include "resources/cdn/cdn_fixture.h"
#include "support/files.h"
#include "support/links.h"
#include "support/processes.h"

using namespace cdntest;
using namespace testsupport;

namespace {

std::wstring QxPack() { return Quote(ProgramFolder() + L"qxpack.exe"); }
int RunQxPack(const std::wstring& arguments, std::string* output) { return RunProcess(QxPack() + L" " + arguments, output); }

int Pack(const std::wstring& game, const std::wstring& tree, const std::wstring& extra, std::string* output) {
    return RunQxPack(Quote(game) + L" - " + Quote(tree) + L" http://127.0.0.1:1/pc " + extra, output);
}

void Replace(std::string* text, const std::string& from, const std::string& to) {
    size_t at = text->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
}

// Sets a file's last write time to `hours` hours after a fixed day.
void SetWriteTime(const std::wstring& path, int hours) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ULARGE_INTEGER time;
    time.QuadPart = 133000000000000000ULL + static_cast<ULONGLONG>(hours) * 36000000000ULL;
    FILETIME filetime{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &filetime));
    CloseHandle(file);
}

// Packs one game with 1, 2, 3 and 8 threads, first as a full release and then as an incremental
// one over the same tree, and requires every tree to match the one made with one thread, byte for
// byte.
TEST(QxPackThreads, TheSameBytesWhateverTheNumberOfThreads) {
    TempFolder work(L"qxpack_threads");
    // Small files in many package files, and one incompressible file whose member outgrows the
    // memory a waiting member may hold.
    for (int i = 0; i < 60; ++i) {
        // Odd i gives incompressible bytes of 30000 + i*997 (i = 1: 30997 bytes) and even i gives
        // one repeated letter of 5000 + i*1500 (i = 2: 8000 'c'); i % 4 spreads the files over
        // folders d0 to d3.
        std::string content = i % 2 ? PseudoRandomBytes(i, 30000 + i * 997, 5) : std::string(5000 + i * 1500, 'a' + i % 26);
        WriteBytes(work / (L"game\\d" + std::to_wstring(i % 4) + L"\\f" + std::to_wstring(i)), content);
    }
    // 17 << 20 is 17 MiB of pseudo-random bytes, far past the 1 MiB folder size the packs below
    // ask for.
    WriteBytes(work / L"game\\large.bin", PseudoRandomBytes(99, 17 << 20, 5));
    std::string output;
    struct Case {
        int threads;
    };
    const std::vector<Case> cases = {{1}, {2}, {3}, {8}};
    // The trees made by the first case, full and incremental, against which every later thread
    // count is compared.
    std::map<std::wstring, std::string> first;
    std::map<std::wstring, std::string> firstIncremental;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        // Each thread count writes its own tree, so one case never packs over another's output.
        const std::wstring tree = work / (L"tree" + std::to_wstring(c.threads));
        ASSERT_EQ(Pack(work / L"game", tree, L"--folder-mib 1 --threads " + std::to_wstring(c.threads), &output), 0)
            << output;
        // The same release again with a tenth of the files changed.
        const std::wstring changedGame = work / (L"game" + std::to_wstring(c.threads));
        // Copies the game into a folder of its own; names ending in '0' (f0, f10 and so on up to
        // f50, six of sixty) get "changed" appended, and large.bin ends in 'n' so it stays the
        // same.
        for (const auto& file : FilesBelow(work / L"game\\")) {
            ASSERT_TRUE(WriteBytes(changedGame + L"\\" + file.first,
                                   file.first.back() == L'0' ? file.second + "changed" : file.second));
        }
        // Taken before the second pack, which writes into the same tree and adds to it.
        const auto full = FilesBelow(tree + L"\\");
        ASSERT_EQ(Pack(changedGame, tree,
                       L"--folder-mib 1 --previous config\\qx_config.txt --config-file r2.txt --threads " +
                           std::to_wstring(c.threads),
                       &output),
                  0)
            << output;
        auto incremental = FilesBelow(tree + L"\\");
        if (first.empty()) {
            first = full;
            firstIncremental = incremental;
            EXPECT_GE(first.size(), 3u);
            EXPECT_TRUE(firstIncremental.count(L"r2-1\\qx_game.qxpkg"));
        }
        // Map equality compares both the relative names and the full contents of every file.
        EXPECT_TRUE(full == first);
        EXPECT_TRUE(incremental == firstIncremental);
        // Each tree must also pass the same check a launcher's view is tested with below.
        ASSERT_EQ(RunQxPack(L"--verify " + Quote(tree), &output), 0) << output;
    }
}

TEST(QxPackVerify, FindsEveryFaultALauncherWouldMeet) {
    TempFolder work(L"qxpack_verify");
    for (int i = 0; i < 8; ++i) {
        WriteBytes(work / (L"game\\f" + std::to_wstring(i) + L".bin"), PseudoRandomBytes(i, 2000 + i * 100, 7));
    }
    WriteBytes(work / L"game\\Sub\\a.txt", "text of a");
    std::string output;
    const std::wstring pristine = work / L"pristine";
    // A folder size of 0 MiB is refused with 64, the same code --keep 0 gets in the prune test.
    ASSERT_EQ(Pack(work / L"game", pristine, L"--folder-mib 0", &output), 64) << "a folder of 0 MiB is refused";
    ASSERT_EQ(Pack(work / L"game", pristine, L"", &output), 0) << output;
    const std::string config = ReadAll(pristine + L"\\config\\qx_config.txt");
    // The line of f3.bin as written.
    const size_t at = config.find("f3.bin=");
    // f3 is f3.bin's whole line including its CRLF, so rows can append a copy, swap it whole, or
    // cut the CRLF off with size() - 2.
    const std::string f3 = config.substr(at, config.find("\r\n", at) + 2 - at);

    struct Case {
        const char* what;
        std::function<void(const std::wstring& tree)> fault;
        const char* problem;  // empty: the tree is whole
    };
    // Reads the tree's configuration, lets the row change the text and writes it back in place.
    auto editConfig = [](const std::wstring& tree, const std::function<void(std::string*)>& edit) {
        std::string text = ReadAll(tree + L"\\config\\qx_config.txt");
        edit(&text);
        ASSERT_TRUE(WriteBytes(tree + L"\\config\\qx_config.txt", text));
    };
    // Same pattern for the package file in folder 1, the one the byte-change and cut-short rows
    // damage.
    auto editPackage = [&](const std::wstring& tree, const std::function<void(std::string*)>& edit) {
        std::string bytes = ReadAll(tree + L"\\1\\qx_game.qxpkg");
        edit(&bytes);
        ASSERT_TRUE(WriteBytes(tree + L"\\1\\qx_game.qxpkg", bytes));
    };
    // Each row damages a fresh copy and names the text verify must print; the size-field rows add
    // "=n:" before the CRLF, and 2300 matches because f3.bin holds 2000 + 3*100 bytes, while 1
    // does not.
    const std::vector<Case> cases = {
        {"nothing wrong", [](const std::wstring&) {}, ""},
        {"a byte of a member changed", [&](const std::wstring& tree) { editPackage(tree, [](std::string* b) { (*b)[b->size() / 2] ^= 0x55; }); },
         "problem"},
        {"the package file cut short", [&](const std::wstring& tree) { editPackage(tree, [](std::string* b) { b->resize(b->size() - 10); }); },
         "is not inside"},
        {"the package file missing", [&](const std::wstring& tree) { RemoveTree(tree + L"\\1"); }, "missing"},
        {"a digest that does not match",
         [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { Replace(t, f3.substr(0, 12), "f3.bin=0000"); }); },
         "the line says 0000"},
        {"a file listed twice", [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { *t += f3; }); },
         "listed twice"},
        {"a name that differs only in letter case",
         [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { std::string l = f3; l[0] = 'F'; *t += l; }); },
         "ignores letter case"},
        {"a range one byte short of its member",
         [&](const std::wstring& tree) {
             // The number just before "=game" is taken as the range's length; it is made one
             // smaller, so a 2350 would read 2349, and the line is swapped in whole.
             editConfig(tree, [&](std::string* t) {
                 std::string l = f3;
                 size_t end = l.rfind("=game");
                 size_t start = l.rfind('=', end - 1) + 1;
                 l.replace(start, end - start, std::to_string(std::stoll(l.substr(start, end - start)) - 1));
                 Replace(t, f3, l);
             });
         },
         "not one whole gzip member"},
        {"a range that takes in the next member too",
         [&](const std::wstring& tree) {
             // The same field grown by 20, so the range runs into the bytes of the member after
             // it.
             editConfig(tree, [&](std::string* t) {
                 std::string l = f3;
                 size_t end = l.rfind("=game");
                 size_t start = l.rfind('=', end - 1) + 1;
                 l.replace(start, end - start, std::to_string(std::stoll(l.substr(start, end - start)) + 20));
                 Replace(t, f3, l);
             });
         },
         "goes on after its gzip member ends"},
        {"a size field that does not match",
         [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { Replace(t, f3.substr(0, f3.size() - 2), f3.substr(0, f3.size() - 2) + "=n:1"); }); },
         "content size"},
        {"a size field that matches",
         [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { Replace(t, f3.substr(0, f3.size() - 2), f3.substr(0, f3.size() - 2) + "=n:2300"); }); },
         ""},
        {"a further field of a kind it cannot check",
         [&](const std::wstring& tree) { editConfig(tree, [&](std::string* t) { Replace(t, f3.substr(0, f3.size() - 2), f3.substr(0, f3.size() - 2) + "=zz:1"); }); },
         "unknown kind"},
        {"a line the launcher reads otherwise", [&](const std::wstring& tree) { editConfig(tree, [](std::string* t) { *t += "lonely.txt=ABC\r\n"; }); },
         "is not name=md5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring tree = work / L"tree";
        // A fresh copy of the pristine tree for every row, so one row's fault never shows up in
        // the next.
        RemoveTree(tree);
        for (const auto& file : FilesBelow(pristine + L"\\")) ASSERT_TRUE(WriteBytes(tree + L"\\" + file.first, file.second));
        c.fault(tree);
        const int code = RunQxPack(L"--verify " + Quote(tree), &output);
        // An empty problem means the tree must pass with exit code 0 and say "whole"; any fault
        // gives 1 and its own text.
        if (*c.problem == '\0') {
            EXPECT_EQ(code, 0) << output;
            EXPECT_NE(output.find("whole"), std::string::npos) << output;
        } else {
            EXPECT_EQ(code, 1) << output;
            EXPECT_NE(output.find(c.problem), std::string::npos) << output;
        }
    }
}

// Builds three releases in one tree, lists what --keep 3, 2 and 1 would drop, then deletes for
// --keep 2 and checks the rest still verifies.
TEST(QxPackPrune, TheFilesOnlyOldReleasesUseGoWithThem) {
    TempFolder work(L"qxpack_prune");
    const std::wstring game = work / L"game\\";
    const std::wstring tree = work / L"tree";
    std::string output;
    // Release 1 in two package files; release 2 changes every file of the first, release 3 one
    // more file.
    for (int i = 0; i < 6; ++i) WriteBytes(game + L"f" + std::to_wstring(i), PseudoRandomBytes(i, 400000, 9));
    // Six incompressible files of 400000 bytes at 1 MiB to a folder, which the comment above puts
    // at two package files.
    ASSERT_EQ(Pack(game, tree, L"--folder-mib 1", &output), 0) << output;
    // The three configurations get write times one hour apart in release order: 1, 2 and 3 hours
    // past the same fixed day.
    SetWriteTime(tree + L"\\config\\qx_config.txt", 1);
    // Seed 10 instead of 9 gives f0 to f2 new content, while f3 to f5 stay as release 1 packed
    // them.
    for (int i = 0; i < 3; ++i) WriteBytes(game + L"f" + std::to_wstring(i), PseudoRandomBytes(i, 400000, 10));
    ASSERT_EQ(Pack(game, tree, L"--previous config\\qx_config.txt --config-file r2.txt", &output), 0) << output;
    SetWriteTime(tree + L"\\config\\r2.txt", 2);
    WriteBytes(game + L"f5", "changed again");
    ASSERT_EQ(Pack(game, tree, L"--previous config\\r2.txt --config-file r3.txt", &output), 0) << output;
    SetWriteTime(tree + L"\\config\\r3.txt", 3);
    // Signature files sit beside two configurations, so the delete below can show that one goes
    // with its configuration and the other stays.
    WriteBytes(tree + L"\\config\\r3.txt.minisig", "a signature statement stays beside its configuration");
    WriteBytes(tree + L"\\config\\qx_config.txt.minisig", "and goes with it");
    ASSERT_EQ(RunQxPack(L"--verify " + Quote(tree), &output), 0) << output;

    struct Case {
        int keep;
        std::vector<std::string> listed;
        std::vector<std::string> notListed;
    };
    const std::vector<Case> cases = {
        {3, {"kept configuration: config\\qx_config.txt", "unused package bytes 0"}, {"unused package file"}},
        {2, {"unused configuration: config\\qx_config.txt", "unused package file: 1\\qx_game.qxpkg"},
         {"unused package file: 2\\", "unused package file: r2-1", "unused configuration: config\\r2.txt"}},
        {1, {"unused configuration: config\\r2.txt", "unused package file: 1\\qx_game.qxpkg"},
         {"unused package file: 2\\", "unused package file: r2-1", "unused package file: r3-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        ASSERT_EQ(RunQxPack(L"--prune " + Quote(tree) + L" --keep " + std::to_wstring(c.keep), &output), 0) << output;
        for (const std::string& text : c.listed) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const std::string& text : c.notListed) EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
        EXPECT_TRUE(Exists(tree + L"\\1\\qx_game.qxpkg")) << "listing deletes nothing";
    }

    // Removing what releases 2 and 3 do not use leaves a tree that is whole.
    const auto before = FilesBelow(tree + L"\\");
    ASSERT_EQ(RunQxPack(L"--prune " + Quote(tree) + L" --keep 2 --delete", &output), 0) << output;
    EXPECT_FALSE(Exists(tree + L"\\1"));
    EXPECT_FALSE(Exists(tree + L"\\config\\qx_config.txt"));
    EXPECT_FALSE(Exists(tree + L"\\config\\qx_config.txt.minisig"));
    EXPECT_TRUE(Exists(tree + L"\\config\\r3.txt.minisig"));
    const auto after = FilesBelow(tree + L"\\");
    EXPECT_EQ(before.size() - after.size(), 3u);
    // Every file that survives must keep its exact bytes; before.at throws if prune left a name
    // that was not there before.
    for (const auto& file : after) EXPECT_TRUE(before.at(file.first) == file.second) << WideToAnsi(file.first);
    ASSERT_EQ(RunQxPack(L"--verify " + Quote(tree), &output), 0) << output;

    // A kept release whose package file is gone: nothing is deleted.
    RemoveTree(tree + L"\\r3-1");
    // With r3-1 gone, a kept release reads a missing package file, so prune exits with 1 and
    // r2.txt, which it would otherwise drop, stays.
    EXPECT_EQ(RunQxPack(L"--prune " + Quote(tree) + L" --keep 1 --delete", &output), 1) << output;
    EXPECT_NE(output.find("which is missing"), std::string::npos) << output;
    EXPECT_TRUE(Exists(tree + L"\\config\\r2.txt"));
    EXPECT_EQ(RunQxPack(L"--prune " + Quote(tree) + L" --keep 0", &output), 64);
}

TEST(QxPackProgress, TheLineTellsFilesBytesRateAndTimeLeft) {
    struct Case {
        PackProgress progress;
        double seconds;
        const wchar_t* line;
    };
    // As int64_t, mib keeps products such as 7201 * mib (about 7.5e9) from overflowing int.
    const int64_t mib = 1024 * 1024;
    // Each row gives files done and total, bytes done and total, and seconds elapsed; a rate shows
    // only once bytes have moved (row two still prints "--" after 3 s); 96 MiB in 2.5 s is 38.4
    // MiB/s, and 416 MiB left at that rate is about 10.8 s, shown as 0:11; 7200 MiB left at 1.0
    // MiB/s is 7200 s, shown as 2:00:00.
    const std::vector<Case> cases = {
        {{0, 2000, 0, 512 * mib}, 0.0, L"files 0/2000  bytes 0.0/512.0 MiB  -- MiB/s  left --"},
        {{10, 2000, 0, 512 * mib}, 3.0, L"files 10/2000  bytes 0.0/512.0 MiB  -- MiB/s  left --"},
        {{120, 2000, 96 * mib, 512 * mib}, 2.5, L"files 120/2000  bytes 96.0/512.0 MiB  38.4 MiB/s  left 0:11"},
        {{1, 5, 1 * mib, 7201 * mib}, 1.0, L"files 1/5  bytes 1.0/7201.0 MiB  1.0 MiB/s  left 2:00:00"},
        {{5, 5, 10 * mib, 10 * mib}, 4.0, L"files 5/5  bytes 10.0/10.0 MiB  2.5 MiB/s  left 0:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPackProgress(c.progress, c.seconds), c.line);
}

TEST(QxPackOutput, QuietForScriptsAndNoProgressLineIntoAPipe) {
    TempFolder work(L"qxpack_quiet");
    WriteBytes(work / L"game\\a.txt", "a");
    std::string output;
    // Output reaches the test through a pipe, so the normal run lists what it added but must print
    // no progress line, which is the only place "MiB/s" would appear.
    ASSERT_EQ(Pack(work / L"game", work / L"loud", L"", &output), 0) << output;
    EXPECT_NE(output.find("added: 1\\qx_game.qxpkg"), std::string::npos) << output;
    EXPECT_EQ(output.find("MiB/s"), std::string::npos) << output;
    ASSERT_EQ(Pack(work / L"game", work / L"quiet", L"--quiet", &output), 0) << output;
    // With --quiet, the only thing printed is the package address: the address passed to the pack
    // with config/qx_config.txt after it.
    EXPECT_EQ(output, "package address: http://127.0.0.1:1/pc/config/qx_config.txt\r\n");
}

}  // namespace
