/*
 * Queues an owner's download tasks as segments and runs them on pooled DownloaderTask workers.
 * AddTasks sorts and groups the tasks, pushes the segments onto m_pending under m_lock and starts
 * workers up to m_nMaxWorkers. Each worker pulls segments through TakeSegment and reports every
 * task's result and every segment's end to m_pProcessor. When a worker leaves its loop, it moves
 * itself from m_activeTasks to m_idleTasks, and the last active one tells the owner that the batch
 * has ended. Tasks are reused from the idle list and deleted only by the destructor.
 */
#include "net/downloader_task_dispatcher.h"

#include <algorithm>
#include <map>
#include <string>

#include "app/text_helpers.h"

DownloaderTaskDispatcher::~DownloaderTaskDispatcher() {
    std::vector<DownloaderTask*> tasks;
    {
        std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
        StopAll();
        // The copy is taken under the lock, so each task appears in it exactly once, even if a
        // worker moves between the lists afterwards.
        tasks.assign(m_activeTasks.begin(), m_activeTasks.end());
        tasks.insert(tasks.end(), m_idleTasks.begin(), m_idleTasks.end());
    }
    // Joined without the lock, since an ending worker still reports to OnWorkerFinished; and
    // all of them before any is deleted, since that report looks at every active task.
    for (DownloaderTask* task : tasks) task->Stop();
    for (DownloaderTask* task : tasks) task->StopAndWait();
    for (DownloaderTask* task : tasks) delete task;
    m_activeTasks.clear();
    m_idleTasks.clear();
    // Segments that no worker took are dropped without any result being reported for them.
    m_pending.clear();
}

int DownloaderTaskDispatcher::AddTasks(std::vector<DownloadTaskInfo>& tasks) {
    // A stable sort keeps tasks with equal rangeStart, such as whole-body tasks at -1, in the
    // order they were given.
    std::stable_sort(tasks.begin(), tasks.end(), [](const DownloadTaskInfo& a, const DownloadTaskInfo& b) {
        return a.rangeStart < b.rangeStart;
    });
    std::vector<SegmentDownloadTaskInfo> segments = GroupTasks(tasks);
    {
        std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
        for (SegmentDownloadTaskInfo& segment : segments)
            m_pending.push_back(std::make_unique<SegmentDownloadTaskInfo>(std::move(segment)));
    }
    StartWorkers();
    return 1;
}

std::vector<SegmentDownloadTaskInfo> DownloaderTaskDispatcher::GroupTasks(const std::vector<DownloadTaskInfo>& sortedTasks) {
    // Key: address, "?", then the body read as ANSI text; compared code unit by code unit.
    std::map<std::wstring, std::vector<SegmentDownloadTaskInfo>> byKey;
    for (const DownloadTaskInfo& task : sortedTasks) {
        // Tasks with address u and an empty body share the key "u?". Tasks whose bodies differ
        // never share a segment.
        std::vector<SegmentDownloadTaskInfo>& segments = byKey[task.url + L"?" + AnsiToWide(task.postData)];
        if (!segments.empty()) {
            SegmentDownloadTaskInfo& last = segments.back();
            // Whole-body tasks (start -1, length 0) of one address meet here too, since -1 + 0 is
            // -1: they share one request without a range, and every one of them gets the body.
            if (last.rangeLength < kSegmentTargetBytes &&
                last.rangeStart + static_cast<int64_t>(last.rangeLength) == task.rangeStart) {
                // Example: a segment at 0 with length 0x900000 absorbs a task at 0x900000 with
                // length 0x300000 and grows to 0xC00000. It is no longer below
                // kSegmentTargetBytes, so the next adjacent task opens a new segment. A segment
                // can therefore exceed the target by up to one task.
                last.tasks.push_back(task);
                last.rangeLength += task.rangeLength;
                continue;
            }
        }
        segments.emplace_back(task);
    }
    std::vector<SegmentDownloadTaskInfo> queued;
    // The queue order follows map key order, then offset within each key, not the input order
    // across addresses.
    for (auto& entry : byKey)
        for (SegmentDownloadTaskInfo& segment : entry.second) queued.push_back(std::move(segment));
    return queued;
}

void DownloaderTaskDispatcher::StartWorkers() {
    int32_t available = 0;
    {
        // Workers end and leave m_activeTasks at any time, so even the count is read locked.
        std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
        // Example: 4 workers allowed, 1 active and 5 pending gives 3 starts; with only 2 pending
        // it gives 2 starts.
        available = m_nMaxWorkers - static_cast<int32_t>(m_activeTasks.size());
        if (available < 1) return;
        if (static_cast<int32_t>(m_pending.size()) < available) available = static_cast<int32_t>(m_pending.size());
    }
    for (int32_t i = 0; i < available; ++i) {
        std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
        DownloaderTask* task = nullptr;
        if (!m_idleTasks.empty()) {
            task = m_idleTasks.front();
            m_idleTasks.pop_front();
        } else {
            task = new DownloaderTask(m_environment);  // owned by the lists from here on
        }
        // Callbacks are rebound on every start, including for pooled tasks. They capture this,
        // which holds because the destructor joins every task before the dispatcher goes away.
        task->m_getSegment = [this](SegmentDownloadTaskInfo* segment) { return TakeSegment(segment); };
        task->m_onFinished = [this](DownloaderTask* finished) { OnWorkerFinished(finished); };
        task->m_createProcessor = [this](const DownloadTaskInfo& info) { return CreateDataProcessor(info); };
        task->m_onResult = [this](const DownloadTaskResultInfo& result) { OnTaskResult(result); };
        task->m_onSegmentDone = [this](const SegmentDownloadTaskInfo& segment) { OnSegmentFinished(segment); };
        // Start runs under m_lock and takes the task's state lock below it, matching the lock
        // order.
        if (task->Start() != 0) {
            std::lock_guard<fw::ReentrantOrderedLock> nested(m_lock);
            m_activeTasks.push_back(task);
        } else {
            // A task that could not start goes back to the pool, and its segments stay pending.
            m_idleTasks.push_back(task);
        }
    }
}

void DownloaderTaskDispatcher::StopAll() {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    for (DownloaderTask* task : m_activeTasks) task->Stop();
}

void DownloaderTaskDispatcher::ClearPending() {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    m_pending.clear();
}

bool DownloaderTaskDispatcher::IsIdle() const {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    return m_activeTasks.empty();
}

size_t DownloaderTaskDispatcher::ActiveTaskCount() const {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    return m_activeTasks.size();
}

size_t DownloaderTaskDispatcher::IdleTaskCount() const {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    return m_idleTasks.size();
}

size_t DownloaderTaskDispatcher::PendingCount() const {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    return m_pending.size();
}

int DownloaderTaskDispatcher::TakeSegment(SegmentDownloadTaskInfo* segment) {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    // Returning 0 ends the worker's loop.
    if (m_pending.empty() || segment == nullptr) return 0;
    *segment = std::move(*m_pending.front());
    m_pending.pop_front();
    return 1;
}

void DownloaderTaskDispatcher::OnWorkerFinished(DownloaderTask* task) {
    std::lock_guard<fw::ReentrantOrderedLock> lock(m_lock);
    for (auto it = m_activeTasks.begin(); it != m_activeTasks.end();) {
        // Every entry that matches either by pointer or by instance id is moved to the idle list.
        if (*it == task || (*it)->m_nInstanceId == task->m_nInstanceId) {
            m_idleTasks.push_back(*it);
            it = m_activeTasks.erase(it);
        } else {
            ++it;
        }
    }
    // This runs with m_lock still held, so no worker can become active between the emptiness check
    // and the owner's notice.
    if (m_activeTasks.empty() && m_pProcessor != nullptr) m_pProcessor->OnAllTasksFinished();
}

DownloadDataProcessor* DownloaderTaskDispatcher::CreateDataProcessor(const DownloadTaskInfo& task) {
    // A null result means no request is made for this task.
    return m_pProcessor != nullptr ? m_pProcessor->CreateDataProcessor(task) : nullptr;
}

void DownloaderTaskDispatcher::OnTaskResult(const DownloadTaskResultInfo& result) {
    if (m_pProcessor != nullptr) m_pProcessor->OnTaskResult(result);
}

void DownloaderTaskDispatcher::OnSegmentFinished(const SegmentDownloadTaskInfo& segment) {
    if (m_pProcessor != nullptr) m_pProcessor->OnSegmentFinished(segment);
}
