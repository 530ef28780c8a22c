#include "update_runner.h"

#include "app/text_helpers.h"
#include "flow/update_steps.h"
#include "resources/resource_manager.h"

void UpdateRunner::OnProgress(ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info) {
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    auto* progress = dynamic_cast<ResourceManagerUpdateProgressInfo*>(info);
    if (state == ProgressDownloadProgress && progress && !m_options.everyProgressLine) {
        // Progress arrives per received chunk: only the latest is kept, and it is handed to the
        // printing thread a few times per second and at the end of the batch.
        m_pendingProgress.reset(new ResourceManagerUpdateProgressInfo(*progress));
        const ULONGLONG now = GetTickCount64();
        if (progress->downloadedBytes < progress->totalBytes && now - m_lastProgressTick < 200) return;
        m_lastProgressTick = now;
        m_events.push_back({state, std::move(m_pendingProgress)});
        m_wake.notify_one();
        return;
    }
    // A progress report still held back is printed before what follows it.
    if (m_pendingProgress) m_events.push_back({ProgressDownloadProgress, std::move(m_pendingProgress)});
    m_events.push_back({state, std::unique_ptr<ResourceManagerProgressInfoBase>(info ? info->Clone() : nullptr)});
    m_wake.notify_one();
}

void UpdateRunner::RequestStop() {
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    m_stopRequested = true;
    m_wake.notify_one();
}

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
    }
    m_print(line);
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
    WaitForIdleDownloader(m_idlePause);
    StartUpdateBatches();
    return -1;
}

int UpdateRunner::Run(const UpdateRunOptions& options) {
    m_options = options;
    CResourceManager* manager = CResourceManager::GetInstance();
    manager->SetProgressCallback([this](ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info) {
        OnProgress(state, info);
    });
    manager->Start(options.launcherDirectory, options.rootDirectory, options.packageUrl);
    for (;;) {
        Event event;
        {
            std::unique_lock<fw::OrderedLock> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stopRequested || !m_events.empty(); });
            if (m_stopRequested) {
                hold.unlock();
                // What the launcher's close does: keep every file stored so far, then stop.
                StopUpdate();
                m_print("stopped: version.txt saved, transfers stopped");
                return UpdateExitStopped;
            }
            event = std::move(m_events.front());
            m_events.pop_front();
        }
        PrintEvent(event.state, event.record.get());
        switch (event.state) {
        case ProgressDownloadSizeKnown:
            if (auto* size = dynamic_cast<RequestDownloadTotalSizeNoticeInfo*>(event.record.get())) {
                int code = HandleSizeKnown(size->totalBytes);
                if (code >= 0) return code;
            }
            break;
        case ProgressServerCompareFailed: return UpdateExitConfigRequestFailed;
        case ProgressServerFetchFailed: return UpdateExitConfigNoContent;
        case ProgressServerUnpackFailed: return UpdateExitConfigParseFailed;
        case ProgressServerLoadFailed: return UpdateExitGameBatchFailed;
        case ProgressLauncherLoadFailed: return UpdateExitLauncherBatchFailed;
        case ProgressLauncherUpdated: return UpdateExitLauncherRestart;
        case ProgressResourcesReady: return UpdateExitReady;
        default: break;
        }
    }
}
