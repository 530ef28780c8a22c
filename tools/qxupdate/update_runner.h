#pragma once

// Runs one resource update the way the launcher's flow does after the package address is
// known, printing every progress state as one line, and gives the process exit code. Events come
// through the flow's ProgressQueue, as they do to the launcher window (its wake signals this
// runner's condition variable), and each is decided by the flow's one table
// (DecideProgressEvent): the size notice leads to the free-space check and the downloads, an end
// of the update to the exit code.

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "flow/progress_queue.h"
#include "flow/update_steps.h"
#include "framework/ordered_lock.h"
#include "net/downloader_task_dispatcher.h"
#include "resources/progress_info.h"

enum UpdateExitCode {
    UpdateExitReady = 0,            // the game files are current
    UpdateExitUsage = 1,
    UpdateExitLauncherRestart = 2,  // launcher files updated: launcher.tmp waits for the restart
    UpdateExitConfigRequestFailed = 3,
    UpdateExitConfigNoContent = 4,
    UpdateExitConfigParseFailed = 5,
    UpdateExitGameBatchFailed = 6,
    UpdateExitLauncherBatchFailed = 7,
    UpdateExitDiskSpaceUnknown = 8,
    UpdateExitDiskFull = 9,
    UpdateExitStopped = 10,         // stopped by the operator (Ctrl+C / Ctrl+Break / close)
    UpdateExitConfigRefused = 11,   // the release statement refused the configuration (or none was there)
};

struct UpdateRunOptions {
    std::wstring rootDirectory;      // ends with a backslash
    std::wstring launcherDirectory;  // ends with a backslash
    std::wstring packageUrl;
    bool everyProgressLine = false;  // otherwise progress lines are thinned to a few per second
};

class UpdateRunner {
public:
    // print: takes every line. freeSpace: the free bytes of a volume (given its root), false when
    // they cannot be read; the system's unless a test hands in its own.
    explicit UpdateRunner(std::function<void(const std::string&)> print,
                          FreeSpaceQuery freeSpace = QueryVolumeFreeBytes);

    int Run(const UpdateRunOptions& options);
    // From the console control handler's thread: do what the launcher's close does.
    void RequestStop();

    // Pause while waiting for the dispatcher to go idle.
    std::function<void()> m_idlePause = [] { Sleep(16); };

private:
    // Prints the event, holding back progress lines that come quicker than a few per second
    // (unless every one is asked for); a held-back line is printed before the next state.
    void Print(const ProgressEvent& event);
    void PrintEvent(int state, const ResourceManagerProgressInfoBase* record);
    int HandleSizeKnown(int64_t total);

    std::function<void(const std::string&)> m_print;
    const FreeSpaceQuery m_freeSpace;
    UpdateRunOptions m_options;
    // What wakes Run's thread. Shared with the queue's wake, which a late report of a stopped
    // run may still call after this runner is gone.
    struct Signal {
        // Guards the two below. The queue's wake takes it on the posting worker, under the
        // download path's locks (it stands at the progress sink's place in their order,
        // net/downloader_task_dispatcher.h) and under no lock of the queue.
        fw::OrderedLock lock{kLockLevelProgressReceiver, "UpdateRunner's wake lock"};
        std::condition_variable_any wake;
        size_t wakes = 0;  // events announced and not taken yet
        bool stopRequested = false;
    };
    std::shared_ptr<Signal> m_pSignal = std::make_shared<Signal>();
    // Every event of the run, from the resource manager's workers to Run's thread.
    std::shared_ptr<ProgressQueue> m_pQueue;
    std::unique_ptr<ResourceManagerProgressInfoBase> m_pendingProgress;  // a held-back line
    uint64_t m_lastProgressTick = 0;
};
