#include "flow/update_steps.h"

#include <windows.h>

#include "flow/flow_texts.h"
#include "flow/text_format.h"
#include "resources/resource_manager.h"

std::wstring VolumeRootOf(const std::wstring& folder) {
    const size_t cut = folder.find(L'\\');
    return cut == std::wstring::npos ? folder : folder.substr(0, cut + 1);
}

bool QueryVolumeFreeBytes(const std::wstring& root, uint64_t* freeBytes) {
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    ULARGE_INTEGER free;
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) return false;
    *freeBytes = free.QuadPart;
    return true;
}

FreeSpaceCheck CheckFreeSpace(const std::wstring& folder, int64_t totalBytes, const FreeSpaceQuery& query) {
    FreeSpaceCheck check;
    check.root = VolumeRootOf(folder);
    uint64_t freeBytes = 0;
    if (!query || !query(check.root, &freeBytes)) {
        check.verdict = FreeSpaceVerdict::Unknown;
        return check;
    }
    const uint64_t needed = static_cast<uint64_t>(totalBytes);
    if (needed > freeBytes) {
        check.verdict = FreeSpaceVerdict::Short;
        check.missingBytes = needed - freeBytes;
    } else {
        check.verdict = FreeSpaceVerdict::Enough;
    }
    return check;
}

std::wstring DiskShortfallText(const FreeSpaceCheck& check) {
    return FillPlaceholders(kDiskShortfallFormat, {check.root, FormatSize(check.missingBytes)});
}

bool IsDownloaderIdle() { return CResourceManager::GetInstance()->IsIdle(); }

void WaitForIdleDownloader(const std::function<void()>& pause) {
    while (!IsDownloaderIdle()) pause();
}

void StartUpdateBatches() {
    CResourceManager* manager = CResourceManager::GetInstance();
    bool started = false;
    if (manager->StartLauncherUpdate(started) && !started) manager->StartResourceUpdate();
}

std::function<bool()> StopWaitUpTo(uint64_t limitMs, std::function<void()> pause, std::function<uint64_t()> tickMs) {
    bool started = false;
    uint64_t start = 0;
    return [=]() mutable {
        if (!started) {
            started = true;
            start = tickMs();
        }
        if (tickMs() - start >= limitMs) return false;
        pause();
        return true;
    };
}

std::function<bool()> StopWaitUpTo(uint64_t limitMs) {
    return StopWaitUpTo(limitMs, [] { ::Sleep(16); }, [] { return static_cast<uint64_t>(::GetTickCount64()); });
}

void StopUpdate(const std::function<bool()>& keepWaiting) {
    CResourceManager* manager = CResourceManager::GetInstance();
    manager->StopAll();
    // What is recorded now is saved at once, in case the transfers do not end in time.
    manager->SaveLocalResourceInfo();
    // A stopped batch ends like a failed one: its workers hear of the stop once their current
    // read returns, every file put in place meanwhile is recorded, and the files it never
    // replaced get their old digests back. A read that waits on a server sending nothing may
    // outlast the wait; the files it never replaced then stay without a digest and are fetched
    // again.
    while (!manager->IsIdle() && keepWaiting()) {
    }
    manager->SaveLocalResourceInfo();
}
