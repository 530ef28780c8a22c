/*
 * Tests FileStorer, which takes StoreFileJob items whose temporary file is still open and moves
 * each onto its target, recording stored or blockedPath on the job. Download builds such a job,
 * writing the content into name=.t beside the target and leaving the handle open in job->file.
 */
#include "resources/file_storer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "support/files.h"

using testsupport::ListFolder;
using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::WriteBytes;

namespace {

// A verified download as a processor hands it over: its temporary file open for writing.
std::shared_ptr<StoreFileJob> Download(const TempFolder& scratch, const std::wstring& name, const std::string& content) {
    auto job = std::make_shared<StoreFileJob>();
    job->temporary = scratch / (name + L"=.t");
    job->target = scratch / name;
    // The file is created with DELETE access and no sharing and is not closed here; the storer
    // receives it open.
    EXPECT_TRUE(job->file.Open(job->temporary, GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS));
    EXPECT_TRUE(job->file.Write(content.data(), content.size()));
    return job;
}

TEST(FileStorer, EveryFileHandedOverTakesItsPlace) {
    TempFolder scratch;
    // f3 exists beforehand, so one job replaces an installed file rather than creating one.
    ASSERT_TRUE(WriteBytes(scratch / L"f3", "the installed file"));
    std::vector<std::shared_ptr<StoreFileJob>> jobs;
    {
        FileStorer storer;
        for (int i = 0; i < 40; ++i) {
            jobs.push_back(Download(scratch, L"f" + std::to_wstring(i), "content " + std::to_string(i)));
            storer.Submit(jobs.back());
        }
        // Waited for, or left to the storer's end: both see the job carried out.
        for (int i = 0; i < 20; ++i) storer.Wait(jobs[i]);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(jobs[i]->stored) << i;
        EXPECT_EQ(ReadBytes(scratch / (L"f" + std::to_wstring(i))), "content " + std::to_string(i));
    }
    EXPECT_EQ(ListFolder(scratch.Path()).size(), 40u);  // no temporary file left
}

// A folder with contents at the target blocks the store: the job is not stored, blockedPath names
// the folder, the folder's file is kept, and the temporary file is gone.
TEST(FileStorer, AFolderHoldingFilesAtTheTargetIsNamedAndNothingIsLeft) {
    TempFolder scratch;
    ASSERT_TRUE(::CreateDirectoryW((scratch / L"a").c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(scratch / L"a\\keep.txt", "kept"));
    FileStorer storer;
    auto job = Download(scratch, L"a", "new");
    storer.Submit(job);
    storer.Wait(job);
    EXPECT_FALSE(job->stored);
    EXPECT_EQ(job->blockedPath, scratch / L"a");
    EXPECT_EQ(ReadBytes(scratch / L"a\\keep.txt"), "kept");
    EXPECT_EQ(ListFolder(scratch.Path()), std::vector<std::wstring>{L"a"});
}

}  // namespace
