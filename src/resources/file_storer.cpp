#include "resources/file_storer.h"

#include "resources/file_store.h"

void StoreFile(StoreFileJob* job) {
    bool ok = true;
    // The bytes reach the disk before the file takes the target's place, and so before its
    // digest is recorded: after a power cut the record never names data that is not there.
    if (job->flush && !job->file.Flush()) {
        job->error = ::GetLastError();
        ok = false;
    }
    if (!job->file.Close() && ok) {
        job->error = ::GetLastError();
        ok = false;
    }
    if (ok && FolderExists(job->target) && !RemoveFolderHoldingNoFiles(job->target)) {
        job->blockedPath = job->target;
        ok = false;
    }
    // One step: whoever looks at the target sees the old file or the new one, never a part.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (job->flush ? MOVEFILE_WRITE_THROUGH : 0);
    if (ok && !::MoveFileExW(job->temporary.c_str(), job->target.c_str(), flags)) {
        job->error = ::GetLastError();
        ok = false;
    }
    if (!ok) ::DeleteFileW(job->temporary.c_str());
    job->stored = ok;
}

FileStorer::~FileStorer() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bStopping = true;
    }
    m_changed.notify_all();
    // Each thread empties the queue before it ends.
    m_threads.clear();
}

void FileStorer::Submit(const std::shared_ptr<StoreFileJob>& job) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        while (m_threads.size() < kThreads) {
            auto thread = std::make_unique<fw::WorkerThread>();
            if (!thread->Start([this] { Run(); })) break;
            m_threads.push_back(std::move(thread));
        }
        if (!m_threads.empty()) {
            m_queue.push_back(job);
            m_changed.notify_all();
            return;
        }
    }
    StoreFile(job.get());
    std::lock_guard<std::mutex> hold(m_lock);
    job->done = true;
}

void FileStorer::Wait(const std::shared_ptr<StoreFileJob>& job) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return job->done; });
}

void FileStorer::Run() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_changed.wait(hold, [this] { return m_bStopping || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, and nothing left to do
        std::shared_ptr<StoreFileJob> job = m_queue.front();
        m_queue.pop_front();
        hold.unlock();
        StoreFile(job.get());
        hold.lock();
        job->done = true;
        m_changed.notify_all();
    }
}
