#pragma once

#include "net/download_data_processor.h"
#include "net/download_task_info.h"

// Implemented by the owner of a DownloaderTaskDispatcher; called on worker threads. Which lock
// each call runs under is written with the lock order in downloader_task_dispatcher.h.
class DownloaderTaskProcessor {
public:
    // The processor that receives this task's bytes, or null for none. It stays the owner's:
    // the worker that asked for it writes into it until it reports the task's result, and the
    // owner deletes it when it handles that result (OnTaskResult). Called without the
    // dispatcher's lock.
    virtual DownloadDataProcessor* CreateDataProcessor(const DownloadTaskInfo& task) = 0;
    // The outcome of one task. Called without the dispatcher's lock.
    virtual void OnTaskResult(const DownloadTaskResultInfo& result) = 0;
    // The last active worker has ended. Called with the dispatcher's lock held.
    virtual void OnAllTasksFinished() = 0;
    // Every task of one segment has been reported (its results came just before). Called
    // without the dispatcher's lock; owners that keep a record of stored files save it here.
    virtual void OnSegmentFinished(const SegmentDownloadTaskInfo& /*segment*/) {}

protected:
    ~DownloaderTaskProcessor() = default;
};
