/*
 * Starts the resource manager with a sink that copies each event into the shared ProgressQueue.
 * Run's thread then sleeps on a condition variable until the queue's wake or RequestStop signals
 * it. Each event taken is printed and then decided by DecideProgressEvent. A size notice leads to
 * the free-space check and the start of the batches, and a final outcome maps to an exit code
 * through kOutcomeExits.
 */
#include "update_runner.h"

#include "app/text_helpers.h"
#include "flow/progress_events.h"
#include "resources/resource_manager.h"

namespace {

// The exit code of each end the update can reach.
struct OutcomeExit {
    UpdateOutcome outcome;
    UpdateExitCode code;
};

// An action whose outcome matches none of these rows keeps Run waiting for the next event.
constexpr OutcomeExit kOutcomeExits[] = {
    {UpdateOutcome::GameReady, UpdateExitReady},
    {UpdateOutcome::LauncherUpdated, UpdateExitLauncherRestart},
    {UpdateOutcome::ConfigRequestFailed, UpdateExitConfigRequestFailed},
    {UpdateOutcome::ConfigEmpty, UpdateExitConfigNoContent},
    {UpdateOutcome::ConfigNotPackage, UpdateExitConfigParseFailed},
    {UpdateOutcome::ConfigRefused, UpdateExitConfigRefused},
    {UpdateOutcome::GameFilesFailed, UpdateExitGameBatchFailed},
    {UpdateOutcome::LauncherFilesFailed, UpdateExitLauncherBatchFailed},
};

}  // namespace

// The wake lambda captures the shared Signal, not this, so a late post after the runner is gone
// still reaches live memory. Each post adds one to wakes, so each wake is matched by one Take in
// Run.
UpdateRunner::UpdateRunner(std::function<void(const std::string&)> print, FreeSpaceQuery freeSpace)
    : m_print(std::move(print)), m_freeSpace(std::move(freeSpace)) {
    std::shared_ptr<Signal> signal = m_pSignal;
    m_pQueue = std::make_shared<ProgressQueue>([signal](int) {
        std::lock_guard<fw::OrderedLock> hold(signal->lock);
        ++signal->wakes;
        signal->wake.notify_one();
        return WakeResult::Woken;
    });
}

void UpdateRunner::RequestStop() {
    std::lock_guard<fw::OrderedLock> hold(m_pSignal->lock);
    m_pSignal->stopRequested = true;
    m_pSignal->wake.notify_one();
}

// Builds "STATE NAME" and adds the fields of the record's dynamic type. A progress record, for
// example, gives " downloadedBytes=500 totalBytes=1000".
void UpdateRunner::PrintEvent(int state, const ResourceManagerProgressInfoBase* record) {
    std::string line = std::to_string(state) + " " + ProgressStateName(state);
    if (auto* size = dynamic_cast<const RequestDownloadTotalSizeNoticeInfo*>(record)) {
        line += " totalBytes=" + std::to_string(size->totalBytes);
    } else if (auto* progress = dynamic_cast<const ResourceManagerUpdateProgressInfo*>(record)) {
        line += " downloadedBytes=" + std::to_string(progress->downloadedBytes) +
                " totalBytes=" + std::to_string(progress->totalBytes);
    } else if (auto* error = dynamic_cast<const ResourceManagerUpdateErrorInfo*>(record)) {
        line += " errorCode=" + std::to_string(error->errorCode);
        if (!error->blockedPath.empty()) line += " blockedPath=" + ToUtf8(error->blockedPath);
    } else if (auto* refused = dynamic_cast<const ReleaseRefusedInfo*>(record)) {
        line += " reason=\"" + refused->reason + "\"";
    } else if (auto* reading = dynamic_cast<const ConfigurationReadInfo*>(record)) {
        // A configuration read line for line prints as the bare state; one with lines left out
        // says how many and shows the first few, for the publisher to mend.
        const std::vector<std::string> skipped = DescribeSkippedLines(*reading);
        if (!skipped.empty()) {
            m_print(line + " " + skipped.front());
            for (size_t i = 1; i < skipped.size(); ++i) m_print("  " + skipped[i]);
            return;
        }
    }
    m_print(line);
}

void UpdateRunner::Print(const ProgressEvent& event) {
    auto* progress = dynamic_cast<const ResourceManagerUpdateProgressInfo*>(event.record.get());
    if (event.state == ProgressDownloadProgress && progress != nullptr && !m_options.everyProgressLine) {
        // The queue hands over the latest counts whenever this thread is free: lines are kept to
        // a few per second and the batch's last.
        const ULONGLONG now = GetTickCount64();
        // The line that reaches the total is always printed. Otherwise lines less than 200 ms
        // apart are held back: with a print at tick 1000, one at 1150 is held, and one at 1250
        // prints and drops the held one.
        if (progress->downloadedBytes < progress->totalBytes && now - m_lastProgressTick < 200) {
            m_pendingProgress.reset(progress->Clone());
            return;
        }
        m_lastProgressTick = now;
        m_pendingProgress.reset();
        PrintEvent(event.state, progress);
        return;
    }
    // A progress line still held back is printed before what follows it.
    if (m_pendingProgress) {
        PrintEvent(ProgressDownloadProgress, m_pendingProgress.get());
        m_pendingProgress.reset();
    }
    PrintEvent(event.state, event.record.get());
}

int UpdateRunner::HandleSizeKnown(int64_t total) {
    const FreeSpaceCheck space = CheckFreeSpace(m_options.rootDirectory, total, m_freeSpace);
    if (space.verdict == FreeSpaceVerdict::Unknown) {
        m_print("error: the free space of the disk cannot be read");
        return UpdateExitDiskSpaceUnknown;
    }
    if (space.verdict == FreeSpaceVerdict::Short) {
        m_print("error: not enough free space: " + std::to_string(space.missingBytes) + " more bytes are needed");
        return UpdateExitDiskFull;
    }
    // Waits for the dispatcher to go idle before StartUpdateBatches starts the batches.
    WaitForIdleDownloader(m_idlePause);
    StartUpdateBatches();
    // -1 tells Run to keep going; any other value is the exit code.
    return -1;
}

int UpdateRunner::Run(const UpdateRunOptions& options) {
    m_options = options;
    CResourceManager* manager = CResourceManager::GetInstance();
    // A run before this one in the same process may still have a worker ending.
    WaitForIdleDownloader(m_idlePause);
    std::shared_ptr<ProgressQueue> queue = m_pQueue;
    manager->Start([queue](ResourceManagerProgressState state,
                           ResourceManagerProgressInfoBase* info) { queue->PostCopy(state, info); },
                   options.launcherDirectory, options.rootDirectory, options.packageUrl);
    for (;;) {
        {
            Signal& signal = *m_pSignal;
            std::unique_lock<fw::OrderedLock> hold(signal.lock);
            // The predicate also covers spurious wakeups, and a stop request wins over any events
            // still pending.
            signal.wake.wait(hold, [&signal] { return signal.stopRequested || signal.wakes > 0; });
            if (signal.stopRequested) {
                // The lock is released before stopping: a worker posting an event takes this lock
                // in the queue's wake, so holding it while StopUpdate runs could leave that worker
                // blocked.
                hold.unlock();
                // What the launcher's close does: keep every file stored so far, then stop.
                StopUpdate(StopWaitUpTo(kStopWaitMs, m_idlePause,
                                        [] { return static_cast<uint64_t>(GetTickCount64()); }));
                m_print("stopped: version.txt saved, transfers stopped");
                return UpdateExitStopped;
            }
            --signal.wakes;
        }
        ProgressEvent event;
        // A wake with no event to take is skipped.
        if (!m_pQueue->Take(&event)) continue;
        Print(event);
        const ProgressEventAction action = DecideProgressEvent(event.state, event.record.get());
        if (action.followUp == ProgressFollowUp::CheckDiskSpace) {
            const int code = HandleSizeKnown(action.totalBytes);
            if (code >= 0) return code;
        }
        for (const OutcomeExit& end : kOutcomeExits) {
            if (end.outcome == action.outcome) return end.code;
        }
    }
}
