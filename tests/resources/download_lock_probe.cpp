// Holds a lock that stands after every lock of the download path's order, then takes one lock of
// that order through the real object that owns it, as its one argument names. A build that checks
// the lock order stops it there, naming both locks; lock_order_wiring_test.cpp runs every case.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "framework/ordered_lock.h"
#include "net/downloader_task.h"
#include "net/downloader_task_dispatcher.h"
#include "net/http_transfer.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/file_store.h"
#include "resources/file_storer.h"
#include "resources/resource_manager.h"

namespace {

struct Case {
    const char* name;
    void (*take)();
};

const Case kCases[] = {
    {"cdn-processor", [] { CResourceManager().Downloader().IsConfigurationComplete(); }},
    {"dispatcher", [] { DownloaderTaskDispatcher().IsIdle(); }},
    {"task-state",
     [] {
         DownloaderTask task;
         task.m_getSegment = [](SegmentDownloadTaskInfo*) { return 0; };
         task.Start();
     }},
    {"cdn-status", [] { CResourceManager().Downloader().GetBatchBlockedPath(); }},
    {"cdn-bytes", [] { CResourceManager().Downloader().OnProcessorProgress(0); }},
    {"resource-manager", [] { CResourceManager::GetInstance()->GetResourceHash(); }},
    {"folder", [] { CreateDirectories(L"C:\\lock-order-probe\\"); }},
    {"http-handles", [] { HttpTransfer().Cancel(); }},
    {"file-storer", [] { FileStorer().Submit(std::make_shared<StoreFileJob>()); }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    fw::OrderedLock after(kLockLevelFileStorer + 1, "probe lock after the download path");
    for (const Case& probe : kCases) {
        if (std::strcmp(argv[1], probe.name) != 0) continue;
        std::lock_guard<fw::OrderedLock> hold(after);
        probe.take();
        std::printf("probe finished\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
