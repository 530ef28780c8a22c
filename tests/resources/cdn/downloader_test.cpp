/*
 * Tests CCDNResourceDownloader and the processors it creates, with the test class acting as the
 * downloader's event sink. A test plans expected digests in m_expectedDigests, gets a processor
 * from CreateDataProcessor and feeds it gzip bytes through Deliver, as the request engine would.
 * It then reports the task with OnTaskResult and, for whole batches, calls OnAllTasksFinished.
 * Checks look at the recorded events and at the files under a temporary game and launcher folder.
 * Further tests cover package configuration parsing and when the resource manager saves
 * version.txt.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <atomic>
#include <thread>

#include "app/text_helpers.h"
#include "net/request_timing.h"
#include "resources/file_store.h"
#include "resources/cdn_data_processors.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/resource_manager.h"
#include "support/download_tasks.h"
#include "trust/blake2b.h"
#include "support/files.h"
#include "support/manifest_entries.h"

namespace {

using testsupport::DownloadTask;

// Compresses content into a single gzip member: window bits 15 + 16 select the gzip wrapper. The
// buffer is deflateBound plus 32 bytes, so a single Z_FINISH call produces the whole stream, which
// is then trimmed to total_out.
std::string Gzip(const std::string& content) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, content.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Feeds a processor the way the request engine does: BeginData, chunks, EndData (after every
// attempt, also a refused one, whose refusal EndData's then turns into -3).
int Deliver(DownloadDataProcessor* processor, const std::string& body, size_t chunk = 1024) {
    // Codes follow the engine: -5 when BeginData refuses, and -4 when a write refuses, which also
    // stops later writes. EndData is called in every case, and its refusal overrides both with -3.
    // A body cut to 60 % is written without complaint but fails at EndData, giving -3.
    int code = 200;
    if (!processor->BeginData(static_cast<uint32_t>(body.size()))) code = -5;
    for (size_t at = 0; code == 200 && at < body.size(); at += chunk) {
        if (!processor->WriteData(body.data() + at, static_cast<uint32_t>(std::min(chunk, body.size() - at)))) code = -4;
    }
    return processor->EndData() ? code : -3;
}

// Records what the last OnBatchFinished carried and how many times it came.
struct BatchEnd {
    int calls = 0;
    CDNDownloadState state = CDNDownloadSucceeded;
    int kind = 0;
    int code = 0;
};

// The downloader's owner: records the batch ends, the stored files and the byte counts.
class DownloaderTest : public ::testing::Test, public CDNDownloaderEvents {
protected:
    void OnConfigResult(CDNDownloadState, std::vector<ResoureConfigInfo>&) override {}
    void OnBatchFinished(CDNDownloadState state, int kind, int code) override {
        ++end.calls;
        end.state = state;
        end.kind = kind;
        end.code = code;
    }
    void OnTaskBegin(const DownloadTaskInfo&) override {}
    // Only names reported through OnFileDownloaded land here, so tests use `stored` to see which
    // files were actually stored.
    void OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState) override { stored.push_back(task.name); }
    void OnDownloadProgress(int64_t done, int64_t total) override { progress.emplace_back(done, total); }
    void OnSegmentFinished(int) override {}

    void SetUp() override {
        root = testsupport::MakeTempFolder(L"downloader");
        downloader.m_gameDirectory = root + L"game\\";
        downloader.m_launcherDirectory = root + L"launcher\\";
        CreateDirectoryW(downloader.m_gameDirectory.c_str(), nullptr);
        CreateDirectoryW(downloader.m_launcherDirectory.c_str(), nullptr);
    }
    void TearDown() override { testsupport::RemoveTree(root); }

    // The digest the plan gives a file of the batch, as StartDownload records it.
    void Plan(const std::wstring& name, const std::string& content) {
        // Only the MD5 field is set, and it is the MD5 of the unpacked content, because callers
        // feed Gzip(content) and the processor checks what comes out of the unpacker.
        downloader.m_expectedDigests[name].md5 = Md5Hex(content);
    }

    // A processor as the dispatcher would get it, fed with the gzip of `content` (planned with
    // that content's digest), then its result reported.
    void RunTask(const DownloadTaskInfo& task, const std::string& content, int code) {
        Plan(task.name, content);
        auto* processor = downloader.CreateDataProcessor(task);
        ASSERT_NE(processor, nullptr);
        // For any other code the processor gets no bytes, like a request that failed before a body
        // arrived. OnTaskResult then reports that code.
        if (code == 200) {
            ASSERT_EQ(Deliver(processor, Gzip(content)), 200);
        }
        downloader.OnTaskResult(DownloadTaskResultInfo(task, code));
    }

    // launcher.tmp as it is being built (it takes its name only when the manager completes it).
    std::string LauncherPackage() {
        std::string bytes;
        testsupport::ReadBytes(downloader.GetLauncherPackageBuildPath(), &bytes);
        return bytes;
    }

    std::wstring root;
    BatchEnd end;
    std::vector<std::wstring> stored;
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Declared last, so it is constructed after the fields its events write to and destroyed
    // before them. It gets *this as its event sink.
    CCDNResourceDownloader downloader{*this};
};

// Builds a launcher package record: the name length as 4 little-endian bytes, the name, the
// content length as 4 little-endian bytes, then the content. Record("a.dll", "hello") is 05 00 00
// 00 "a.dll" 05 00 00 00 "hello".
std::string Record(const std::string& name, const std::string& content) {
    std::string a;
    std::string b;
    PackUInt32LE(static_cast<uint32_t>(name.size()), &a);
    PackUInt32LE(static_cast<uint32_t>(content.size()), &b);
    return a + name + b + content;
}

TEST_F(DownloaderTest, BatchCodeIsTheOrOfEveryResult) {
    struct Case {
        std::vector<int> codes;
        CDNDownloadState state;
        int code;
    };
    // The batch code is the bitwise OR of the results: 200 | 404 = 0xC8 | 0x194 = 0x1DC = 476. -2
    // has every bit set except bit 0, and both 200 and 404 are even, so ORing them into -2 leaves
    // -2.
    const std::vector<Case> cases = {
        {{200, 200}, CDNDownloadSucceeded, 200},
        {{200, 404}, CDNDownloadRequestFailed, 476},
        {{200, 404, -2}, CDNDownloadRequestFailed, -2},
    };
    for (const Case& c : cases) {
        end = BatchEnd();
        stored.clear();
        // Each case starts a new batch. Because end and stored are cleared above, the checks see
        // only this batch's calls.
        downloader.StartDownload({}, CDNTaskResource);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            RunTask(DownloadTask(L"f" + std::to_wstring(i)).Kind(CDNTaskResource), "content", c.codes[i]);
        }
        downloader.OnAllTasksFinished();
        EXPECT_EQ(end.calls, 1);
        EXPECT_EQ(end.state, c.state);
        EXPECT_EQ(end.kind, CDNTaskResource);
        EXPECT_EQ(end.code, c.code);
        // Only the files that arrived are reported as stored.
        EXPECT_EQ(stored.size(), 1u + (c.codes[1] == 200 ? 1u : 0u));
    }
}

TEST_F(DownloaderTest, RetriedRangeCountsEveryBytePositionOnce) {
    std::string content(5000, '\0');
    // Bytes from a formula instead of a constant give a compressed body of some length, so that
    // breaking it at 60 % falls well inside the stream.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 3);
    const std::string body = Gzip(content);
    ResourceUpdateTaskInfo planned;
    planned.name = L"sub\\data.bin";
    planned.rangeStart = 0;
    planned.rangeLength = static_cast<int32_t>(body.size());
    downloader.StartDownload({}, CDNTaskResource);
    // StartDownload with an empty plan counts nothing; count this task as the plan would.
    downloader.m_totalBytes = static_cast<int64_t>(body.size());
    Plan(planned.name, content);
    DownloadTaskInfo task =
        DownloadTask(planned.name).Range(0, static_cast<uint32_t>(body.size())).Kind(CDNTaskResource);
    auto* processor = downloader.CreateDataProcessor(task);
    ASSERT_NE(processor, nullptr);
    // First attempt breaks off after 60 % of the range: unpacking fails.
    EXPECT_EQ(Deliver(processor, body.substr(0, body.size() * 6 / 10)), -3);
    EXPECT_EQ(Deliver(processor, body), 200);
    downloader.OnTaskResult(DownloadTaskResultInfo(task, 200));
    EXPECT_EQ(downloader.m_doneBytes, static_cast<int64_t>(body.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, static_cast<int64_t>(body.size()));
    std::string written;
    ASSERT_TRUE(testsupport::ReadBytes(downloader.m_gameDirectory + L"sub\\data.bin", &written));
    EXPECT_EQ(written, content);
    EXPECT_EQ(testsupport::ListFolder(downloader.m_gameDirectory + L"sub"), std::vector<std::wstring>{L"data.bin"});
}

// One file's range against what the processor may store: only a whole gzip stream whose
// unpacked bytes have the planned digest replaces the installed file, whatever the chunks.
TEST_F(DownloaderTest, OnlyAWholeGzipRangeWithThePlannedDigestReplacesTheFile) {
    // 40000 pseudo-random bytes followed by 30000 equal bytes make a body that spans many chunks
    // of every size tried below.
    const std::string content = testsupport::PseudoRandomBytes(5, 40000, 1) + std::string(30000, 'z');
    const std::string gz = Gzip(content);
    std::string badTrailer = gz;
    // The gzip trailer is a 4-byte CRC-32 followed by a 4-byte size. Size - 6 is therefore the
    // CRC's third byte, and flipping it damages only the check value.
    badTrailer[badTrailer.size() - 6] = static_cast<char>(~badTrailer[badTrailer.size() - 6]);  // CRC
    struct Case {
        const char* what;
        std::string body;
        std::string planned;  // content whose digest the plan names
        int code;
        bool lowerCaseDigest;
    };
    // Three cases succeed: one whole member, a digest in lower case, and two members back to back
    // that unpack to the content. Every other case expects -3, which Deliver returns whenever
    // EndData refuses, whatever WriteData answered before.
    const std::vector<Case> cases = {
        {"the right range", gz, content, 200, false},
        {"the digest written in lower case", gz, content, 200, true},
        {"two gzip members of one file", Gzip(content.substr(0, 123)) + Gzip(content.substr(123)), content, 200, false},
        {"older bytes under a newer digest (a publish in progress)", Gzip("the previous version"), content, -3, false},
        {"a range starting a few bytes into the member", gz.substr(5), content, -3, false},
        {"bytes that are not gzip at all", "<html><body>502 Bad Gateway</body></html>", content, -3, false},
        {"a range cut before its end", gz.substr(0, gz.size() - 10), content, -3, false},
        {"a damaged check value", badTrailer, content, -3, false},
        {"more bytes after the member", gz + "trailing", content, -3, false},
        {"an empty body", "", content, -3, false},
    };
    const std::wstring target = downloader.m_gameDirectory + L"dir\\file.bin";
    // Every case runs with chunks of 1 byte, 7 bytes, 1 KiB and 1 MiB. Header, member boundary and
    // trailer then fall inside or across chunks, and the outcome must be the same each time.
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{1024}, size_t{1} << 20}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", chunks of " + std::to_string(chunk));
            // The target is reset to "installed" before each case, so a refused case must leave
            // exactly that text behind.
            ASSERT_TRUE(testsupport::WriteBytes(target, "installed"));
            // The range as the plan gives it: the processor knows where the file's bytes end.
            DownloadTaskInfo task =
                DownloadTask(L"dir\\file.bin").Range(0, static_cast<uint32_t>(c.body.size())).Kind(CDNTaskResource);
            std::wstring digest = Md5Hex(c.planned);
            if (c.lowerCaseDigest) std::transform(digest.begin(), digest.end(), digest.begin(), ::towlower);
            downloader.m_expectedDigests[task.name].md5 = digest;
            stored.clear();
            auto* processor = downloader.CreateDataProcessor(task);
            ASSERT_NE(processor, nullptr);
            EXPECT_EQ(Deliver(processor, c.body, chunk), c.code);
            // The installed file changes only on 200. On any refusal it still reads "installed",
            // whatever was unpacked before the refusal.
            EXPECT_TRUE(testsupport::ReadBytes(target) == (c.code == 200 ? content : "installed"));
            // Recorded the moment it was stored, and only then.
            EXPECT_EQ(stored.size(), c.code == 200 ? 1u : 0u);
            // Nothing else is left beside it.
            EXPECT_EQ(testsupport::ListFolder(downloader.m_gameDirectory + L"dir"),
                      std::vector<std::wstring>{L"file.bin"});
            downloader.OnTaskResult(DownloadTaskResultInfo(task, c.code));
        }
    }
}

// A line with b2: and n: is checked against them, not against its MD5: a member whose content
// has the line's MD5 but not its BLAKE2b-256 or size is refused; and the unpacker stops a range
// at the size plus one byte, so a small member that inflates without end is refused with its
// first chunk, before it could fill the disk.
TEST_F(DownloaderTest, StrongDigestAndSizeDecideWhenTheLineGivesThem) {
    // 64 MiB of zeros compress into a small body that unpacks far past the 50000 bytes the line
    // names.
    const std::string content = testsupport::PseudoRandomBytes(6, 50000, 1);
    const std::string bomb = Gzip(std::string(64u << 20, '\0'));
    struct Case {
        const char* what;
        std::string body;
        std::string md5Of;     // the content whose MD5 the line names
        std::string strongOf;  // the content whose BLAKE2b-256 it names ("" for none)
        int64_t size;          // the size it names (-1 for none)
        int code;
    };
    // With a named size of 49999, unpacking stops at 49999 + 1 = 50000 bytes and the write is
    // refused, giving -4. The MD5 twin unpacks fully, so only EndData can refuse it, giving -3.
    const std::vector<Case> cases = {
        {"the right content", Gzip(content), content, content, 50000, 200},
        {"the line's MD5 but another BLAKE2b-256 (an MD5 twin)", Gzip(content), content, "the reviewed file", 50000, -3},
        {"the right digests but another size", Gzip(content), content, content, 49999, -4},
        {"a member that inflates past its size", bomb, content, content, 50000, -4},
        {"no strong fields: the MD5 decides", Gzip(content), content, "", -1, 200},
    };
    const std::wstring target = downloader.m_gameDirectory + L"strong.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testsupport::WriteBytes(target, "installed"));
        DownloadTaskInfo task =
            DownloadTask(L"strong.bin").Range(0, static_cast<uint32_t>(c.body.size())).Kind(CDNTaskResource);
        CCDNResourceDownloader::ExpectedContent& expected = downloader.m_expectedDigests[task.name];
        expected.md5 = Md5Hex(c.md5Of);
        expected.strongDigest = c.strongOf.empty() ? L"" : AnsiToWide(trust::Blake2b256Hex(c.strongOf));
        expected.size = c.size;
        auto* processor = downloader.CreateDataProcessor(task);
        ASSERT_NE(processor, nullptr);
        // Fed as the engine feeds it; the refusal of the bomb comes with its first chunk.
        int code = processor->BeginData(static_cast<uint32_t>(c.body.size())) ? 200 : -5;
        size_t accepted = 0;
        for (size_t at = 0; code == 200 && at < c.body.size(); at += 1024) {
            if (!processor->WriteData(c.body.data() + at, static_cast<uint32_t>(std::min<size_t>(1024, c.body.size() - at)))) {
                code = -4;
            } else {
                ++accepted;
            }
        }
        // Unlike Deliver, this loop keeps a WriteData refusal as -4. -3 is used only for a refusal
        // first seen at EndData.
        if (!processor->EndData()) code = code == 200 ? -3 : code;
        EXPECT_EQ(code, c.code);
        if (c.body == bomb) {
            // accepted counts the chunks WriteData took, so 0 means the very first 1 KiB chunk was
            // refused.
            EXPECT_EQ(accepted, 0u) << "the member was inflated past its size plus one byte";
        }
        EXPECT_TRUE(testsupport::ReadBytes(target) == (c.code == 200 ? content : "installed"));
        // strong.bin must be the only file in the folder, so a refused range leaves no temporary
        // file beside its target.
        EXPECT_EQ(testsupport::ListFolder(downloader.m_gameDirectory), std::vector<std::wstring>{L"strong.bin"});
        downloader.OnTaskResult(DownloadTaskResultInfo(task, c.code));
    }
}

TEST_F(DownloaderTest, DownloadNamesNeverMeetAnotherEntrysFile) {
    // "data" and "data.t" at once: neither download touches the other's file.
    const std::map<std::wstring, std::string> files = {{L"data", "the data"}, {L"data.t", "a file named data.t"}};
    // data.t already holds other bytes, and both processors are begun before either writes. In the
    // end each file holds its own planned content and the folder has exactly two files, so the
    // download of "data" never reached data.t.
    ASSERT_TRUE(testsupport::WriteBytes(downloader.m_gameDirectory + L"data.t", "installed data.t"));
    std::vector<DownloadDataProcessor*> processors;
    for (const auto& file : files) {
        Plan(file.first, file.second);
        processors.push_back(downloader.CreateDataProcessor(DownloadTask(file.first).Kind(CDNTaskResource)));
        ASSERT_NE(processors.back(), nullptr);
        ASSERT_EQ(processors.back()->BeginData(0), 1);
    }
    size_t index = 0;
    for (const auto& file : files) {
        const std::string body = Gzip(file.second);
        EXPECT_EQ(processors[index]->WriteData(body.data(), static_cast<uint32_t>(body.size())), 1);
        ++index;
    }
    for (DownloadDataProcessor* processor : processors) EXPECT_EQ(processor->EndData(), 1);
    for (const auto& file : files) {
        EXPECT_EQ(testsupport::ReadBytes(downloader.m_gameDirectory + file.first), file.second);
        downloader.OnTaskResult(DownloadTaskResultInfo(DownloadTask(file.first).Kind(CDNTaskResource), 200));
    }
    EXPECT_EQ(testsupport::ListFolder(downloader.m_gameDirectory).size(), 2u);
}

TEST_F(DownloaderTest, WhatStandsWhereAFileMustGo) {
    const std::wstring game = downloader.m_gameDirectory;
    struct Case {
        const char* what;
        std::vector<std::wstring> files;    // present before, with content "old"
        std::vector<std::wstring> folders;  // present before
        std::wstring name;                  // the file to download
        std::wstring blocked;               // the path named in the way, or empty when stored
    };
    // A file is stored only when what stands in its way holds nothing: a tree of empty folders
    // named like the file is removed. A folder with a file in it, or a file where a folder of the
    // path must go, is left untouched. That path is reported through BlockedPath and, for the
    // batch, through GetBatchBlockedPath.
    const std::vector<Case> cases = {
        {"an emptied folder of the file's name gives way", {}, {L"a\\b\\c"}, L"a", L""},
        {"a folder holding a file stays and is named", {L"b\\keep.txt"}, {}, L"b", L"b"},
        {"a file where a folder must go stays and is named", {L"c"}, {}, L"c\\inner\\x.bin", L"c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& file : c.files) ASSERT_TRUE(testsupport::WriteBytes(game + file, "old"));
        for (const auto& folder : c.folders) CreateDirectories(game + folder);
        Plan(c.name, "new content");
        auto* processor = static_cast<CDNResourceDataProcessor*>(
            downloader.CreateDataProcessor(DownloadTask(c.name).Kind(CDNTaskResource)));
        ASSERT_NE(processor, nullptr);
        const int code = Deliver(processor, Gzip("new content"));
        EXPECT_EQ(code, c.blocked.empty() ? 200 : -3);
        EXPECT_EQ(processor->BlockedPath(), c.blocked.empty() ? L"" : game + c.blocked);
        if (c.blocked.empty()) {
            EXPECT_EQ(testsupport::ReadBytes(game + c.name), "new content");
        }
        for (const auto& file : c.files) EXPECT_EQ(testsupport::ReadBytes(game + file), "old");
        downloader.OnTaskResult(DownloadTaskResultInfo(DownloadTask(c.name).Kind(CDNTaskResource), code));
        if (!c.blocked.empty()) {
            EXPECT_EQ(downloader.GetBatchBlockedPath(), game + c.blocked);
        }
        // Empties the game folder and starts a new batch, so the next case meets only its own
        // obstacles and its own blocked path.
        testsupport::RemoveTree(game);
        CreateDirectoryW(game.c_str(), nullptr);
        downloader.StartDownload({}, CDNTaskResource);
    }
}

TEST_F(DownloaderTest, UnsafeNamesGetNoProcessor) {
    downloader.StartDownload({}, CDNTaskResource);
    // A parent escape, a drive path, a path that climbs out through a subfolder and a UNC share
    // path each get no processor at all, so no byte can be written for them.
    for (const wchar_t* name : {L"..\\escape.txt", L"C:\\abs.txt", L"a\\..\\..\\b", L"\\\\host\\share\\x"}) {
        EXPECT_EQ(downloader.CreateDataProcessor(DownloadTask(name).Kind(CDNTaskResource)), nullptr)
            << WideToAnsi(name);
    }
}

TEST_F(DownloaderTest, LauncherFilesAreStagedAndPackedNeverWrittenOverTheLiveOnes) {
    const std::wstring live = downloader.m_launcherDirectory + L"a.dll";
    ASSERT_TRUE(testsupport::WriteBytes(live, "LIVE!"));
    downloader.StartDownload({}, CDNTaskLauncher);
    // A fresh launcher batch starts its build file with a single 0x00 flag byte and no records.
    EXPECT_EQ(LauncherPackage(), std::string(1, '\0'));
    RunTask(DownloadTask(L"a.dll").Kind(CDNTaskLauncher), "hello", 200);
    RunTask(DownloadTask(L"bin\\b.dll").Kind(CDNTaskLauncher), "world!", 200);
    downloader.OnAllTasksFinished();
    EXPECT_EQ(end.state, CDNDownloadSucceeded);
    EXPECT_EQ(end.kind, CDNTaskLauncher);
    // Flag still 0x00: the resource manager completes the file with the manifest record, and
    // only then does it become launcher.tmp.
    EXPECT_EQ(LauncherPackage(), std::string(1, '\0') + Record("a.dll", "hello") + Record("bin\\b.dll", "world!"));
    EXPECT_FALSE(testsupport::Exists(downloader.GetLauncherPackagePath()));
    std::string liveContent;
    ASSERT_TRUE(testsupport::ReadBytes(live, &liveContent));
    EXPECT_EQ(liveContent, "LIVE!");
    // b.dll went only into the package. No bin folder appears in the live launcher folder, and the
    // staging folder is gone once the batch ends.
    EXPECT_FALSE(testsupport::Exists(downloader.m_launcherDirectory + L"bin"));
    EXPECT_FALSE(testsupport::Exists(downloader.GetLauncherStagingDirectory()));
}

TEST_F(DownloaderTest, FailedLauncherBatchLosesItsPackageAndKeepsTheLiveFiles) {
    const std::wstring live = downloader.m_launcherDirectory + L"a.dll";
    ASSERT_TRUE(testsupport::WriteBytes(live, "LIVE!"));
    downloader.StartDownload({}, CDNTaskLauncher);
    RunTask(DownloadTask(L"b.dll").Kind(CDNTaskLauncher), "new b", 200);
    // a.dll: the transfer began (its processor unpacked part of it) and then failed.
    DownloadTaskInfo failing = DownloadTask(L"a.dll").Kind(CDNTaskLauncher);
    Plan(failing.name, "new a");
    auto* processor = downloader.CreateDataProcessor(failing);
    ASSERT_NE(processor, nullptr);
    // Eight bytes of the gzip stream are not a whole member, so EndData refuses and Deliver gives
    // -3. The task is then reported with 404.
    EXPECT_EQ(Deliver(processor, Gzip("new a").substr(0, 8)), -3);
    downloader.OnTaskResult(DownloadTaskResultInfo(failing, 404));
    downloader.OnAllTasksFinished();
    EXPECT_EQ(end.state, CDNDownloadRequestFailed);
    EXPECT_EQ(end.code, 404 | 200);
    // One failed file fails the whole launcher batch: the package, its build file and the staging
    // folder are all gone, including b.dll's stored record.
    EXPECT_FALSE(testsupport::Exists(downloader.GetLauncherPackagePath()));
    EXPECT_FALSE(testsupport::Exists(downloader.GetLauncherPackageBuildPath()));
    EXPECT_FALSE(testsupport::Exists(downloader.GetLauncherStagingDirectory()));
    std::string liveContent;
    ASSERT_TRUE(testsupport::ReadBytes(live, &liveContent));
    EXPECT_EQ(liveContent, "LIVE!");
}

TEST_F(DownloaderTest, Addresses) {
    RequestEnvironment fixedClock;
    fixedClock.unixSeconds = [] { return int64_t{1700000000}; };
    // A downloader on a fixed clock, so the stamp added to the configuration URL is known in
    // advance.
    CCDNResourceDownloader stamped(*this, fixedClock);
    stamped.m_baseUrl = L"http://cdn.test/x/";
    for (const wchar_t* config : {L"http://cdn.test/x/y/cfg.txt", L"http://cdn.test/x/y/cfg.txt?v=2"}) {
        stamped.m_configUrl = config;
        std::wstring url = stamped.MakeUrl(CDNTaskConfig, L"ignored");
        // "?r=" plus a 14-character stamp is appended to the whole configured URL. For the first
        // address that is 27 + 3 + 14 = 44 characters.
        ASSERT_EQ(url.size(), wcslen(config) + 3 + 14);
        EXPECT_EQ(url.substr(0, wcslen(config) + 3), std::wstring(config) + L"?r=");
        EXPECT_EQ(url.substr(url.size() - 14), FormatTimeStamp(1700000000));
    }
    // Resource URLs are the base, the given folder and qx_game.qxpkg. Launcher URLs leave the
    // folder out, and an unknown kind (7) gives empty text.
    EXPECT_EQ(stamped.MakeUrl(CDNTaskResource, L"105"), L"http://cdn.test/x/105/qx_game.qxpkg");
    EXPECT_EQ(stamped.MakeUrl(CDNTaskLauncher, L""), L"http://cdn.test/x/qx_game.qxpkg");
    EXPECT_EQ(stamped.MakeUrl(7, L"105"), L"");
}

TEST(PackageConfiguration, OnlyManifestTextIsAccepted) {
    const std::wstring digest = L"0123456789ABCDEF0123456789abcdef";
    // Digest and a range: the fields every entry of a packed configuration has.
    const std::wstring d = digest + L"=1=0=5";
    struct Case {
        const char* what;
        std::wstring text;
        bool accepted;
        size_t entries;
    };
    // A text is accepted when at least one line is a whole entry. Names that collide when letter
    // case is ignored reject the text, but only within one folder kind. A range whose last byte
    // would pass 2^63 - 2 is refused: start 9223372036854775797 with length 10 ends there. Lengths
    // up to 2147483647 pass. Unsafe names are counted, but only when a safe entry stands beside
    // them.
    const std::vector<Case> cases = {
        {"a packed configuration", L"a.txt=" + digest + L"=1=0=26=game\r\nb=" + digest + L"=1=26=9=launcher\r\n", true, 2},
        {"LF line ends and a trailing blank line", L"a=" + d + L"\n\n", true, 1},
        {"empty text", L"", false, 0},
        {"an HTML error page",
         L"<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"refresh\" content=\"0\"></head>\r\n"
         L"<body>Login required</body></html>\r\n",
         false, 0},
        // A whole entry is an entry wherever it stands; the lines around it are left out.
        {"an HTML page with a line that is an entry",
         L"<html>\r\nbody=" + d + L"\r\n</html>\r\n", true, 1},
        // The line that is no entry is left out (and the list then deletes no installed file).
        {"cut off in the middle of a digest", L"a=" + d + L"\r\nb=01234", true, 1},
        {"garbage after a line of blanks", L"a=" + d + L"\r\n   \r\n<html>\r\n", true, 1},
        {"a digest with a blank in it", L"a= " + digest.substr(1) + L"=1=0=5\r\n", false, 0},
        {"only unsafe names", L"..\\a=" + d + L"\r\nC:\\b=" + d + L"\r\n", false, 0},
        {"unsafe names beside a safe one: accepted, the manager leaves them out",
         L"..\\a=" + d + L"\r\nok=" + d + L"\r\n", true, 2},
        // Ranges that cannot be fetched.
        {"no range at all", L"a=" + digest + L"\r\n", false, 0},
        {"a length of -1", L"a=" + digest + L"=1=0=-1\r\n", false, 0},
        {"a length of 0", L"a=" + digest + L"=1=0=0\r\n", false, 0},
        {"a length beyond 32 bits", L"a=" + digest + L"=1=0=4294967296\r\n", false, 0},
        {"a negative start", L"a=" + digest + L"=1=-5=10\r\n", false, 0},
        {"a start near 2^63", L"a=" + digest + L"=1=9223372036854775800=10\r\n", false, 0},
        {"a start beyond 64 bits", L"a=" + digest + L"=1=99999999999999999999=10\r\n", false, 0},
        {"the last byte at 2^63 - 2", L"a=" + digest + L"=1=9223372036854775797=10\r\n", true, 1},
        {"the largest length", L"a=" + digest + L"=1=0=2147483647\r\n", true, 1},
        // Names that meet on a disk that ignores letter case.
        {"two names differing only in letter case", L"Readme.txt=" + d + L"\r\nREADME.txt=" + d + L"\r\n", false, 0},
        {"a folder differing only in letter case",
         L"Data\\a.bin=" + d + L"\r\ndata\\A.BIN=" + d + L"\r\n", false, 0},
        {"a file named like another's folder", L"data=" + d + L"\r\nDATA\\x.bin=" + d + L"\r\n", false, 0},
        {"files sharing a folder written alike", L"data\\a=" + d + L"\r\ndata\\b=" + d + L"\r\n", true, 2},
        {"one name twice: the first is used", L"a=" + d + L"\r\na=" + d + L"\r\n", true, 2},
        {"a launcher file and a game file of one name in other folders",
         L"Readme.txt=" + d + L"=launcher\r\nREADME.txt=" + d + L"=game\r\n", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ResoureConfigInfo> entries;
        // Every rejected case expects 0 entries, so a rejection leaves the list empty even when
        // some lines parsed.
        EXPECT_EQ(ParsePackageConfiguration(c.text, &entries), c.accepted);
        EXPECT_EQ(entries.size(), c.entries);
    }
}

}  // namespace

namespace {

// The shared manager reports an empty hash before any start, even though a version.txt with an
// entry lies in the current folder. The working folder is changed only for the call and then
// restored.
TEST(ResourceManager, HashBeforeTheFirstStartIsEmptyWhateverLiesInTheWorkingFolder) {
    std::wstring folder = testsupport::MakeTempFolder(L"hash");
    ASSERT_TRUE(testsupport::WriteBytes(folder + L"version.txt", "a=0123456789ABCDEF0123456789ABCDEF\r\n"));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.c_str());
    EXPECT_EQ(CResourceManager::GetInstance()->GetResourceHash(), L"");
    SetCurrentDirectoryW(previous);
    testsupport::RemoveTree(folder);
}

}  // namespace

namespace {

TEST(ResourceManager, ExitPathSaveRunsSafelyWhileWorkersRecordFiles) {
    // The exit path saves version.txt on the user-interface thread while download workers may
    // still be recording stored files.
    std::wstring root = testsupport::MakeTempFolder(L"save_race");
    CResourceManager* manager = CResourceManager::GetInstance();
    const std::wstring digest = L"0123456789ABCDEF0123456789ABCDEF";
    manager->m_rootDirectory = root;
    // 3000 planned entries keep the worker busy long enough to overlap many of the 200 saves
    // below.
    for (int i = 0; i < 3000; ++i) {
        ResoureConfigInfo entry;
        entry.name = L"f" + std::to_wstring(i);
        entry.md5 = digest;
        manager->m_cdnResources[entry.name] = entry;
    }
    manager->m_localResources[L"installed"] = testsupport::ManifestEntry(L"installed", digest);
    // The worker reports every planned file as stored while this thread saves repeatedly. The
    // final save after join must list all 3000 files plus the installed entry, as 3001
    // newline-ended lines.
    std::thread worker([&] {
        for (const auto& item : manager->m_cdnResources) {
            DownloadTaskInfo task;
            task.name = item.first;
            task.kind = CDNTaskResource;
            manager->OnFileDownloaded(task, CDNDownloadSucceeded);
        }
    });
    for (int i = 0; i < 200; ++i) manager->SaveLocalResourceInfo();
    worker.join();
    manager->SaveLocalResourceInfo();
    std::string version;
    ASSERT_TRUE(testsupport::ReadBytes(root + L"version.txt", &version));
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 3001);

    // The manager is the process-wide instance, so its fields are cleared for the tests that
    // follow.
    manager->m_rootDirectory.clear();
    manager->m_cdnResources.clear();
    manager->m_localResources.clear();
    testsupport::RemoveTree(root);
}

}  // namespace

namespace {

// While a game batch runs, a stored file's record reaches version.txt after the last file of
// its segment, or once it has waited 30 s, whichever comes first (the clock is the test's).
TEST(ResourceManager, StoredFilesReachVersionTxtAfterEachSegmentAndEvery30Seconds) {
    std::wstring root = testsupport::MakeTempFolder(L"save_timing");
    // A manager of its own, never started: it reports to no sink.
    CResourceManager own;
    CResourceManager* manager = &own;
    // Static, so the capture-free lambda given as tickMs can read it.
    static std::atomic<uint64_t> now;
    now = 5000000;
    // No batch runs on this manager: its downloader takes the clock at once.
    RequestEnvironment clocked;
    clocked.tickMs = [] { return now.load(); };
    // Returns true because no batch runs on this manager. The test ends by restoring a default
    // environment the same way.
    ASSERT_TRUE(manager->Downloader().UseEnvironment(clocked));
    const std::wstring digest = L"0123456789ABCDEF0123456789ABCDEF";
    manager->m_rootDirectory = root;
    for (const wchar_t* name : {L"a", L"b", L"c"})
        manager->m_cdnResources[name] = testsupport::ManifestEntry(name, digest);
    manager->m_localResources[L"installed"] = testsupport::ManifestEntry(L"installed", digest);
    // This save at 5000000 ms is the one the 30 s wait for "a" is measured from.
    manager->SaveLocalResourceInfo();
    // Reads version.txt back as a resource list and looks for the name.
    auto recorded = [&](const wchar_t* name) {
        std::vector<ResoureConfigInfo> entries;
        LoadResourceList(root + L"version.txt", &entries);
        for (const auto& entry : entries)
            if (entry.name == name) return true;
        return false;
    };
    auto store = [&](const wchar_t* name) {
        manager->OnFileDownloaded(DownloadTask(name).Kind(CDNTaskResource), CDNDownloadSucceeded);
    };

    now += 1000;
    store(L"a");
    EXPECT_FALSE(recorded(L"a"));
    now += 28999;
    manager->OnDownloadProgress(1, 2);
    EXPECT_FALSE(recorded(L"a"));
    // The clock now reads 5000000 + 1000 + 28999 + 1 = 5030000, exactly 30000 ms after the save at
    // 5000000, so this progress report writes "a". One millisecond earlier it did not.
    now += 1;
    manager->OnDownloadProgress(1, 2);
    EXPECT_TRUE(recorded(L"a")) << "30 s after the last save";

    store(L"b");
    EXPECT_FALSE(recorded(L"b"));
    // The end of a launcher segment saves nothing. The end of a resource segment writes "b" at
    // once, without waiting the 30 s.
    manager->OnSegmentFinished(CDNTaskLauncher);
    EXPECT_FALSE(recorded(L"b")) << "launcher files are not in version.txt";
    manager->OnSegmentFinished(CDNTaskResource);
    EXPECT_TRUE(recorded(L"b")) << "the last file of a segment";

    // Nothing waiting, nothing written: the next save comes with the next stored file.
    testsupport::WriteBytes(root + L"version.txt", "");
    // 60 s pass and a segment ends, but nothing new was stored, so the emptied file stays empty.
    now += 60000;
    manager->OnDownloadProgress(1, 2);
    manager->OnSegmentFinished(CDNTaskResource);
    EXPECT_EQ(testsupport::ReadBytes(root + L"version.txt"), "");
    store(L"c");
    // The last save was at 5030000 and the clock now reads 5090000, more than 30 s later, so
    // storing "c" writes it at once.
    EXPECT_TRUE(recorded(L"c"));

    // Gives the manager back a default environment, so later users of it do not read this test's
    // clock.
    EXPECT_TRUE(manager->Downloader().UseEnvironment(RequestEnvironment()));
    manager->m_rootDirectory.clear();
    manager->m_cdnResources.clear();
    manager->m_localResources.clear();
    testsupport::RemoveTree(root);
}

}  // namespace
