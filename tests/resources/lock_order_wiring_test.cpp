#include <gtest/gtest.h>

#include <string>

#include "framework/ordered_lock.h"
#include "support/processes.h"

using namespace testsupport;

namespace {

// Every lock of the download path's written order carries its level and its name in the objects
// that own it: taken through its owner while a lock after the whole order is held, it stops a
// checked build, and the output names it with its place in the order.
TEST(DownloadLockOrder, EveryLockOfTheOrderIsCheckedWithItsLevel) {
    if (!fw::kLockOrderChecked)
        GTEST_SKIP() << "this build does not check the lock order (a Debug build, or TROVAN_LOCK_ORDER_CHECK=ON, does)";
    struct Wiring {
        const wchar_t* probeCase;
        const char* taken;
    };
    const Wiring locks[] = {
        {L"cdn-processor", "CCDNResourceDownloader::m_processorLock (level 1)"},
        {L"dispatcher", "DownloaderTaskDispatcher::m_lock (level 2)"},
        {L"task-state", "DownloaderTask::m_stateLock (level 3)"},
        {L"cdn-status", "CCDNResourceDownloader::m_statusLock (level 4)"},
        {L"cdn-bytes", "CCDNResourceDownloader::m_bytesLock (level 5)"},
        {L"resource-manager", "CResourceManager::m_lock (level 6)"},
        {L"folder", "the file store's folder lock (CreateDirectories) (level 7)"},
        {L"http-handles", "HttpTransfer's handle lock (level 9)"},
        {L"file-storer", "FileStorer::m_lock (level 10)"},
    };
    for (const Wiring& lock : locks) {
        std::string output;
        const int code =
            RunProcess(Quote(ProgramFolder() + L"download_lock_probe.exe") + L" " + lock.probeCase, &output);
        EXPECT_EQ(static_cast<unsigned long>(code), fw::kLockOrderFaultExitCode) << lock.taken << ": " << output;
        EXPECT_NE(output.find(std::string(lock.taken) + " taken while probe lock after the download path (level 11) is held"),
                  std::string::npos)
            << lock.taken << ": " << output;
    }
}

}  // namespace
