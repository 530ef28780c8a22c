#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "framework/ordered_lock.h"
#include "framework/worker_thread.h"
#include "net/custom_instance_id.h"
#include "net/download_data_processor.h"
#include "net/download_task_info.h"
#include "net/http_transfer.h"
#include "net/request_timing.h"

// One worker thread: it keeps asking m_getSegment for the next segment, gets a processor for
// each of its tasks, runs one request for the segment and reports one result per task. The
// callbacks run on the worker thread and are set before Start; m_onSegmentDone may stay empty.
// Its requests run with the environment it is made with.
class DownloaderTask : public CCustomInstanceID {
public:
    using GetSegment = std::function<int(SegmentDownloadTaskInfo*)>;
    using OnFinished = std::function<void(DownloaderTask*)>;
    // The processor for one task, or null. It stays the owner's: this worker writes into it
    // until it reports the task's result, and the owner deletes it when it handles that result.
    using CreateProcessor = std::function<DownloadDataProcessor*(const DownloadTaskInfo&)>;
    using OnResult = std::function<void(const DownloadTaskResultInfo&)>;
    using OnSegmentDone = std::function<void(const SegmentDownloadTaskInfo&)>;

    explicit DownloaderTask(RequestEnvironment environment = RequestEnvironment());
    // Stops the worker, cancels its request and waits for the thread to end: nothing of this
    // object is touched by the worker afterwards. Never destroy a task from its own callbacks.
    ~DownloaderTask() override;

    // 1 when a worker runs (also when one already ran), 0 when none could be started. A worker
    // that is running picks up whatever its source hands out next, even when it had just found
    // nothing more to do.
    int Start();
    // The worker thread's body.
    void Run();
    // Asks the worker to end after its current request and cancels that request (closing its
    // handles). The stop holds until the worker has taken it: a segment the worker took just
    // before is reported as cancelled without a request, and a request it is about to start
    // ends as cancelled.
    void Stop();
    // Stop, then wait until the worker thread has ended.
    void StopAndWait();

    int32_t m_nVerb = HttpTransfer::kVerbGet;
    GetSegment m_getSegment;
    OnFinished m_onFinished;
    CreateProcessor m_createProcessor;
    OnResult m_onResult;
    OnSegmentDone m_onSegmentDone;
    int32_t m_nAttempts = 10;
    int32_t m_bJsonContentType = 0;

private:
    void ServeSegment(const SegmentDownloadTaskInfo& segment);
    // True when the worker should look for work once more before it ends.
    bool FinishOrContinue();

    const RequestEnvironment m_environment;
    // 1 while the worker is meant to run; others end it only through Stop.
    std::atomic<int32_t> m_bRunning{0};
    // Made by the first Start and kept for every later run of this task.
    std::unique_ptr<HttpTransfer> m_pTransfer;

    fw::WorkerThread m_thread;
    // Guards the hand-over between Start and a worker that is about to end; its level in the
    // download path's lock order is set by the constructor.
    fw::OrderedLock m_stateLock;
    bool m_bStartWanted = false;
};
