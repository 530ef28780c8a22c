#include "resources/file_storer.h"

#include <cstring>
#include <vector>

#include "net/downloader_task_dispatcher.h"
#include "resources/file_store.h"

namespace {

// Renames the open file over `target`, replacing whatever file is there: through the handle
// already open rather than opening the file again by its name, one step fewer for every file.
bool RenameOver(HANDLE file, const std::wstring& target) {
    const size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, target.data(), nameBytes);
    return ::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

}  // namespace

void StoreFile(StoreFileJob* job) {
    bool ok = true;
    // The bytes reach the disk before the file takes the target's place, and so before its
    // digest is recorded: after a power cut the record never names data that is not there.
    if (job->flush && !job->file.Flush()) {
        job->error = ::GetLastError();
        ok = false;
    }
    // Checked again right before the rename: a link made since the download began is not followed.
    std::wstring link;
    if (ok && !job->linkBase.empty() && FindLinkOnPath(job->linkBase, job->target, &link)) {
        job->blockedPath = link;
        ok = false;
    }
    if (ok && FolderExists(job->target) && !RemoveFolderHoldingNoFiles(job->target)) {
        job->blockedPath = job->target;
        ok = false;
    }
    // One step: whoever looks at the target sees the old file or the new one, never a part.
    bool replaced = false;
    if (ok && !RenameOver(job->file.Get(), job->target)) {
        job->error = ::GetLastError();
        ok = false;
    } else {
        replaced = ok;
    }
    if (!job->file.Close() && ok) {
        job->error = ::GetLastError();
        ok = false;
    }
    if (!ok) ::DeleteFileW(job->temporary.c_str());
    job->stored = ok;
    // From the rename on the target holds the new bytes, whatever closing the handle said: the
    // record follows the content (a failed close still fails the attempt, which is repeated).
    if (replaced && job->onStored) job->onStored();
}

FileStorer::FileStorer() : m_lock(kLockLevelFileStorer, "FileStorer::m_lock") {}

FileStorer::~FileStorer() {
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        m_bStopping = true;
    }
    m_work.notify_all();
    // Each thread empties the queue before it ends.
    m_threads.clear();
}

void FileStorer::Submit(const std::shared_ptr<StoreFileJob>& job) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        while (m_threads.size() < kThreads) {
            auto thread = std::make_unique<fw::WorkerThread>();
            if (!thread->Start([this] { Run(); })) break;
            m_threads.push_back(std::move(thread));
        }
        if (!m_threads.empty()) {
            m_queue.push_back(job);
            m_work.notify_one();
            return;
        }
    }
    StoreFile(job.get());
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    job->done = true;
}

void FileStorer::Wait(const std::shared_ptr<StoreFileJob>& job) {
    std::unique_lock<fw::OrderedLock> hold(m_lock);
    m_done.wait(hold, [&] { return job->done; });
}

void FileStorer::Run() {
    std::unique_lock<fw::OrderedLock> hold(m_lock);
    for (;;) {
        m_work.wait(hold, [this] { return m_bStopping || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopping, and nothing left to do
        std::shared_ptr<StoreFileJob> job = m_queue.front();
        m_queue.pop_front();
        hold.unlock();
        StoreFile(job.get());
        hold.lock();
        job->done = true;
        m_done.notify_all();
    }
}
