/*
 * Drives one resource-manager update on the calling thread and records what the manager reports.
 * RunUpdate starts the manager with a sink that clones each report into a queue guarded by a mutex
 * and condition variable, then drains that queue and folds sizes, progress and error codes into an
 * UpdateRecord. On the size notice it waits for the downloader to go idle and starts the launcher
 * update, falling back to the resource update when none was started; the failure and ready states
 * end the loop. WaitForIdleDownloader polls the manager, and UseRequestEnvironment waits on it
 * before handing over a new request environment.
 */
#include "resources/cdn/update_driver.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "resources/resource_manager.h"

namespace cdntest {

// Keeps every state but drops a 17 that directly follows another 17, so {5,17,17,17,9,17} becomes
// {5,17,9,17}.
std::vector<int> UpdateRecord::Compact() const {
    std::vector<int> compact;
    for (int state : states) {
        if (state == 17 && !compact.empty() && compact.back() == 17) continue;
        compact.push_back(state);
    }
    return compact;
}

// Polls IsIdle every 16 ms with no time limit, so a downloader that never goes idle blocks the
// caller for good.
void WaitForIdleDownloader(CResourceManager* manager) {
    if (manager == nullptr) manager = CResourceManager::GetInstance();
    while (!manager->IsIdle()) Sleep(16);
}

// Waits on the process singleton, not on any manager a test passed to RunUpdate, and returns
// whatever the downloader answers.
bool UseRequestEnvironment(RequestEnvironment environment) {
    WaitForIdleDownloader();
    return CResourceManager::GetInstance()->Downloader().UseEnvironment(std::move(environment));
}

RequestEnvironment WithoutPauses() {
    RequestEnvironment environment;
    // Only the pause hook is replaced, with one that returns at once; every other field keeps its
    // default.
    environment.pause = [](uint32_t) {};
    return environment;
}

UpdateRecord RunUpdate(const std::wstring& launcherDirectory, const std::wstring& rootDirectory,
                       const std::wstring& packageUrl, std::function<bool(int)> onState, CResourceManager* manager) {
    struct Event {
        int state;
        std::unique_ptr<ResourceManagerProgressInfoBase> record;
    };
    // Shared with the manager's sink, which it keeps after this run.
    struct Events {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Event> queue;
    };
    // The lambda below captures this shared_ptr by value, so a report that arrives after RunUpdate
    // returns still lands in a live queue and not in freed stack memory.
    auto shared = std::make_shared<Events>();
    std::mutex& lock = shared->lock;
    std::condition_variable& wake = shared->wake;
    std::deque<Event>& events = shared->queue;
    UpdateRecord record;

    if (manager == nullptr) manager = CResourceManager::GetInstance();
    WaitForIdleDownloader(manager);
    // GetTickCount64 counts milliseconds, so the limit is five minutes from here; it is checked
    // only when a 50 ms wait ends with nothing queued.
    const ULONGLONG deadline = GetTickCount64() + 300000;
    manager->Start(
        [shared](ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info) {
            std::lock_guard<std::mutex> hold(shared->lock);
            // The report is cloned under the lock so the queue owns its own copy; a null info
            // queues a null record, which matches none of the casts below.
            shared->queue.push_back({state, std::unique_ptr<ResourceManagerProgressInfoBase>(info ? info->Clone() : nullptr)});
            shared->wake.notify_one();
        },
        launcherDirectory, rootDirectory, packageUrl);
    for (bool done = false; !done;) {
        Event event;
        {
            std::unique_lock<std::mutex> hold(lock);
            // An empty wait drops the lock before calling onState, so the sink can keep pushing;
            // onState(0) returning false ends the run without setting timedOut.
            if (!wake.wait_for(hold, std::chrono::milliseconds(50), [&] { return !events.empty(); })) {
                hold.unlock();
                if (GetTickCount64() > deadline) {
                    record.timedOut = true;
                    break;
                }
                if (onState && !onState(0)) break;
                continue;
            }
            // The event is moved out while the lock is held; everything after this block runs
            // unlocked.
            event = std::move(events.front());
            events.pop_front();
        }
        record.states.push_back(event.state);
        // Each record matches at most one branch, so one event updates only the size, only the
        // progress fields or only the error code.
        if (auto* size = dynamic_cast<RequestDownloadTotalSizeNoticeInfo*>(event.record.get())) {
            record.sizeKnown = size->totalBytes;
        } else if (auto* progress = dynamic_cast<ResourceManagerUpdateProgressInfo*>(event.record.get())) {
            record.lastDownloaded = progress->downloadedBytes;
            record.lastTotal = progress->totalBytes;
            // The maximum survives a later, lower report: 500 and then 300 give lastDownloaded 300
            // and maxDownloaded 500.
            record.maxDownloaded = std::max(record.maxDownloaded, progress->downloadedBytes);
        } else if (auto* error = dynamic_cast<ResourceManagerUpdateErrorInfo*>(event.record.get())) {
            record.errorCode = error->errorCode;
        }
        // The record is already updated when onState runs, but the flow's own action has not
        // happened; false leaves with no terminal state recorded.
        if (onState && !onState(event.state)) break;
        switch (event.state) {
        case ProgressDownloadSizeKnown: {
            WaitForIdleDownloader(manager);
            bool started = false;
            // The resource update starts only when StartLauncherUpdate succeeded and started
            // nothing; if the call fails, nothing is started here.
            if (manager->StartLauncherUpdate(started) && !started) manager->StartResourceUpdate();
            break;
        }
        case ProgressServerCompareFailed:
        case ProgressServerFetchFailed:
        case ProgressServerUnpackFailed:
        case ProgressServerLoadFailed:
        case ProgressLauncherLoadFailed:
        case ProgressLauncherUpdated:
        case ProgressResourcesReady:
            // Each of these ends the loop after the state has been recorded and passed to onState.
            done = true;
            break;
        default:
            break;
        }
    }
    // Reports that arrive after the loop are drained and not added to states; only progress
    // records of state 17 still raise maxDownloaded.
    WaitForIdleDownloader(manager);
    {
        std::lock_guard<std::mutex> hold(lock);
        while (!events.empty()) {
            if (events.front().state == 17) {
                if (auto* progress = dynamic_cast<ResourceManagerUpdateProgressInfo*>(events.front().record.get())) {
                    record.maxDownloaded = std::max(record.maxDownloaded, progress->downloadedBytes);
                }
            }
            events.pop_front();
        }
    }
    return record;
}

}  // namespace cdntest
