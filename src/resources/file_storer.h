#pragma once

// Puts verified downloads in place: pushes a file's bytes to the disk, closes it, and lets it
// replace its target in one step. Pushing to the disk waits for the disk, a millisecond or more
// for every file; a download worker that did it for hundreds of small files at the end of each
// segment held its next request back all that time. Files are handed over as soon as they are
// verified and stored on threads of the storer's own, while the workers go on receiving; whoever
// handed a file over waits for its outcome before reporting it.

#include <windows.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/file.h"
#include "framework/ordered_lock.h"
#include "framework/worker_thread.h"

// One verified file on its way into place.
struct StoreFileJob {
    fw::File file;           // open for writing and deleting (DELETE access); closed by the job
    std::wstring temporary;  // where `file` lies
    std::wstring target;
    // The folder the launcher owns above target: a link on the way from it fails the job.
    std::wstring linkBase;
    bool flush = true;       // push the bytes to the disk before the file takes the target's place
    // Called once the file has taken the target's place (also when closing it failed after
    // that), on the thread that put it there (a storer thread, or whoever carried the job out),
    // under no lock and before the job counts as done: whoever waits for the job knows its call
    // has returned.
    std::function<void()> onStored;
    // The outcome, once the job is done.
    bool stored = false;
    DWORD error = 0;           // the system's error code of the step that failed
    std::wstring blockedPath;  // a folder holding files that stands at the target, or a link on the way
    bool done = false;         // set and read under the storer's lock
};

// Carries out one job on the calling thread. A failed job leaves no temporary file behind.
void StoreFile(StoreFileJob* job);

class FileStorer {
public:
    // Threads storing files at once: one waiting for the disk leaves another free.
    static constexpr size_t kThreads = 2;

    FileStorer();
    // Finishes every job handed over, then ends its threads.
    ~FileStorer();
    FileStorer(const FileStorer&) = delete;
    FileStorer& operator=(const FileStorer&) = delete;

    // Hands a job over; its threads start with the first one. When no thread can be made, the
    // job is carried out at once on the calling thread.
    void Submit(const std::shared_ptr<StoreFileJob>& job);
    // Waits until the job is done; its outcome may be read afterwards.
    void Wait(const std::shared_ptr<StoreFileJob>& job);

private:
    void Run();

    // Guards everything below and every job's `done`; nothing is called under it. Its place in
    // the download path's lock order (net/downloader_task_dispatcher.h) is set by the constructor.
    fw::OrderedLock m_lock;
    std::condition_variable_any m_work;  // a job was handed over, or the storer is stopping
    std::condition_variable_any m_done;  // a job is done
    std::deque<std::shared_ptr<StoreFileJob>> m_queue;
    bool m_bStopping = false;
    std::vector<std::unique_ptr<fw::WorkerThread>> m_threads;
};
