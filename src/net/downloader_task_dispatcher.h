#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "framework/log.h"
#include "framework/ordered_lock.h"
#include "net/downloader_task.h"
#include "net/downloader_task_processor.h"
#include "net/request_timing.h"

// Lock order of the download path. A thread that holds a lock of this list takes only locks
// further down it, never one above:
//   1. CCDNResourceDownloader::m_processorLock
//   2. DownloaderTaskDispatcher::m_lock
//   3. DownloaderTask::m_stateLock
//   4. CCDNResourceDownloader::m_statusLock
//   5. CCDNResourceDownloader::m_bytesLock
//   6. CResourceManager::m_lock
//   7. the file store's folder lock (CreateDirectories)
//   8. the locks of the resource manager's progress sink: the flow's ProgressQueue::m_lock, and
//      the lock of the consumer that its wake signals (qxupdate's UpdateRunner); no two of them
//      are held together, since the queue wakes holding none
//   9. HttpTransfer's process-wide handle lock (http_transfer.cpp): taken by a Stop (under 2,
//      and under 1 when a failed file stops its batch) to close a running request's handles,
//      and by every worker around its WinINet calls; no other lock is taken under it
//  10. FileStorer's lock (resources/file_storer.h): taken by workers handing a verified file
//      over or waiting for it (under 1 when a processor goes away while its file is stored);
//      no other lock is taken under it, and its threads store files holding no lock at all
//  11. the log's queue lock (framework/log.h, level fw::kLogLockLevel, above every other): taken
//      by every thread that writes a log line, under any lock of this list or none; no other
//      lock is taken under it, and the log's writer thread writes to disk holding none
// The paths that nest today:
//   - the end of a batch: the last worker holds 2 (OnWorkerFinished) while it calls
//     OnAllTasksFinished, which reads the batch's result under 4 and lets it go, then reports
//     the batch to the resource manager (OnBatchFinished), which saves version.txt under 6
//     (and 7) and reports to its progress sink (8), all still under 2;
//   - a task's result: the CDN downloader handles it under 1; a failed file stops the batch
//     (StopAll: 2, then 9 for each running request), a stored one is recorded under 6; the
//     configuration result is compared under 6, reported to the sink (8), and may start the next
//     batch at once (below), all under 1;
//   - a file verified and put in place: its processor, on the worker under no lock, has the
//     CDN downloader record it (1, then 6); the end of a segment likewise saves version.txt
//     (1, then 6 and 7);
//   - the start of a batch (on the owner's thread, or under 1 as above): 4, 5, then 2 to queue
//     the segments and, under it, 3 for each task it starts; a configuration batch first clears
//     the queue under 2. Starting a pooled task joins the thread it ran on before, still under
//     2: that thread left the lists under 2 and takes no lock afterwards.
// Which callbacks run under which lock:
//   - DownloaderTaskProcessor::CreateDataProcessor, OnTaskResult and OnSegmentFinished: on a
//     worker, without 2; the CDN downloader holds 1 for all three, and so for the events it
//     sends the resource manager from them (CDNDownloaderEvents: OnTaskBegin, OnFileDownloaded,
//     OnConfigResult, OnSegmentFinished);
//   - DownloaderTaskProcessor::OnAllTasksFinished: on the last worker, with 2 held, and so the
//     CDN downloader's OnBatchFinished event;
//   - the CDN downloader's byte counts (OnDownloadProgress): on a worker, under none;
//   - the resource manager's progress sink: under 1, under 2 or under none, depending on the
//     state it reports; the notice request's handler: on its own worker, under none.
// So the progress sink and the notice handler only post what they learnt to the flow's
// ProgressQueue; they never wait for another thread and never call back into the manager or the
// downloader. The sink is set by CResourceManager::Start only while no worker exists.
// Re-entrant, because a path above takes them again while holding them: only
//   - 1, since a configuration result handled under 1 starts the next batch, which takes 1
//     again (StartDownload), and asks whether the answer was whole (IsConfigurationComplete);
//   - 2, since StartWorkers holds it while it starts a task and takes it once more, nested, to
//     record the task as active, and the dispatcher's destructor stops the workers under it.
// Every other lock of the list is taken once: a holder never takes it again.
// Every lock of the list carries its number below as its level (framework/ordered_lock.h):
// debug and test builds stop a thread that takes a lock whose level is not above every level it
// holds (two locks of one level are never held together), or a lock it holds already that is
// not re-entrant.
enum DownloadLockLevel : int {
    kLockLevelCdnProcessor = 1,
    kLockLevelDispatcher = 2,
    kLockLevelTaskState = 3,
    kLockLevelCdnStatus = 4,
    kLockLevelCdnBytes = 5,
    kLockLevelResourceManager = 6,
    kLockLevelFolderCreation = 7,
    kLockLevelProgressReceiver = 8,
    kLockLevelHttpHandles = 9,
    kLockLevelFileStorer = 10,
    kLockLevelLog = fw::kLogLockLevel,
};
static_assert(kLockLevelLog > kLockLevelFileStorer, "the log's lock comes after every other lock");

// Runs an owner's downloads on up to m_nMaxWorkers pooled workers. Tasks are sorted by offset and
// adjacent ranges of one address and body are merged into segments of about 10 MiB, so many
// small files travel in few requests; each task still gets its own processor and result.
// The owner must outlive the dispatcher: destroying it stops and joins every worker, and the
// results of the requests that were running still reach the owner meanwhile. Every worker it
// makes runs its requests with the environment the dispatcher is made with.
class DownloaderTaskDispatcher {
public:
    // A segment keeps absorbing adjacent tasks while it is shorter than this.
    static constexpr uint32_t kSegmentTargetBytes = 0xA00000;

    explicit DownloaderTaskDispatcher(RequestEnvironment environment = RequestEnvironment())
        : m_environment(std::move(environment)) {}
    ~DownloaderTaskDispatcher();
    DownloaderTaskDispatcher(const DownloaderTaskDispatcher&) = delete;
    DownloaderTaskDispatcher& operator=(const DownloaderTaskDispatcher&) = delete;

    // Sorts tasks in place, queues them as segments and starts workers; always 1. An empty list
    // starts nothing and reports nothing.
    int AddTasks(std::vector<DownloadTaskInfo>& tasks);
    // Stops every active worker after its current request and cancels that request; waits for
    // nothing and leaves the queue alone.
    void StopAll();
    // Forgets every segment still waiting for a worker.
    void ClearPending();
    // True when no worker is active: the owner has been told of the end of the last batch (if
    // one ran), and the next batch will not be taken up by a worker of the previous one.
    bool IsIdle() const;
    // What the lists hold at this moment, for checks.
    size_t ActiveTaskCount() const;
    size_t IdleTaskCount() const;
    size_t PendingCount() const;

    // The segments for tasks already sorted by rangeStart, in the order they are queued.
    static std::vector<SegmentDownloadTaskInfo> GroupTasks(const std::vector<DownloadTaskInfo>& sortedTasks);

    // Bound into every task it starts; called on worker threads.
    int TakeSegment(SegmentDownloadTaskInfo* segment);
    void OnWorkerFinished(DownloaderTask* task);
    DownloadDataProcessor* CreateDataProcessor(const DownloadTaskInfo& task);
    void OnTaskResult(const DownloadTaskResultInfo& result);
    void OnSegmentFinished(const SegmentDownloadTaskInfo& segment);

    DownloaderTaskProcessor* m_pProcessor = nullptr;
    int32_t m_nMaxWorkers = 1;

private:
    void StartWorkers();

    const RequestEnvironment m_environment;
    // Guards the three lists below; re-entrant, since StartWorkers holds it while a task starts.
    mutable fw::ReentrantOrderedLock m_lock{kLockLevelDispatcher, "DownloaderTaskDispatcher::m_lock"};
    std::deque<std::unique_ptr<SegmentDownloadTaskInfo>> m_pending;
    // Both lists own their tasks.
    std::list<DownloaderTask*> m_idleTasks;
    std::list<DownloaderTask*> m_activeTasks;
};
