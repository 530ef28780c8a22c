#include "net/downloader_task.h"

#include <vector>

#include "net/downloader_task_dispatcher.h"
#include "net/segment_download_data_processor.h"

DownloaderTask::DownloaderTask(RequestEnvironment environment)
    : m_environment(std::move(environment)), m_stateLock(kLockLevelTaskState, "DownloaderTask::m_stateLock") {}

DownloaderTask::~DownloaderTask() {
    StopAndWait();
    m_pTransfer.reset();
}

void DownloaderTask::StopAndWait() {
    Stop();
    m_thread.Join();
}

void DownloaderTask::Stop() {
    m_bRunning.exchange(0);
    if (m_pTransfer) m_pTransfer->Cancel();
}

int DownloaderTask::Start() {
    if (!m_getSegment) return 0;
    {
        std::lock_guard<fw::OrderedLock> lock(m_stateLock);
        if (m_bRunning.load() == 1) {
            // The worker may just have found nothing to do; it looks once more before it ends.
            m_bStartWanted = true;
            return 1;
        }
    }
    // A previous worker has left its loop; let it end before a new one shares the transfer
    // (when Start runs on that worker itself, Join only lets go of it).
    m_thread.Join();
    m_bStartWanted = false;
    if (!m_pTransfer) {
        m_pTransfer = std::make_unique<HttpTransfer>(m_environment);
        m_pTransfer->UseFormHeaders();
        if (m_bJsonContentType != 0) m_pTransfer->UseJsonHeaders();
    }
    // A cancel stays with the transfer until the run it was meant for has ended; this is a new
    // run. The flag is cleared only after m_bRunning is set: a Stop that comes in between
    // clears m_bRunning again, which ends the new worker before it takes anything.
    m_bRunning.exchange(1);
    m_pTransfer->ClearCancel();
    if (!m_thread.Start([this] { Run(); })) {
        m_bRunning.exchange(0);
        return 0;
    }
    return 1;
}

void DownloaderTask::Run() {
    for (;;) {
        // The next segment is taken at once: a pause before it would only wait.
        while (m_bRunning.load() == 1) {
            SegmentDownloadTaskInfo segment;
            const int got = m_getSegment ? m_getSegment(&segment) : 0;
            // A segment handed out at the very moment of a stop is dropped without results.
            if (got == 0 || m_bRunning.load() != 1) break;
            ServeSegment(segment);
        }
        if (!FinishOrContinue()) break;
    }
    // A copy: the callback may start this task again, which binds new callbacks.
    const OnFinished finished = m_onFinished;
    if (finished) finished(this);
}

bool DownloaderTask::FinishOrContinue() {
    std::lock_guard<fw::OrderedLock> lock(m_stateLock);
    if (m_bStartWanted && m_bRunning.load() == 1) {
        m_bStartWanted = false;
        return true;
    }
    m_bStartWanted = false;
    m_bRunning.exchange(0);
    return false;
}

void DownloaderTask::ServeSegment(const SegmentDownloadTaskInfo& segment) {
    std::vector<DownloadDataProcessor*> processors;
    for (const DownloadTaskInfo& task : segment.tasks) {
        DownloadDataProcessor* processor = m_createProcessor ? m_createProcessor(task) : nullptr;
        if (processor != nullptr) processors.push_back(processor);
    }
    const bool anyProcessor = !processors.empty();
    SegmentDownloadDataProcessor segmentProcessor(segment, std::move(processors));
    int32_t code = -1;  // no processor at all: no request is made
    if (anyProcessor && m_bRunning.load() != 1) {
        // Stopped while the processors were made: the owner still hears of every task it made
        // one for, but no request goes out.
        code = -2;
    } else if (anyProcessor) {
        m_pTransfer->m_nAttempts = m_nAttempts;
        code = m_pTransfer->Execute(segment.url, &segmentProcessor, m_nVerb, segment.postData, segment.rangeStart,
                                    segment.rangeLength);
    }
    for (const DownloadTaskInfo& task : segment.tasks)
        if (m_onResult) m_onResult(DownloadTaskResultInfo(task, code));
    if (m_onSegmentDone) m_onSegmentDone(segment);
}
