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

void StopUpdate() {
    CResourceManager* manager = CResourceManager::GetInstance();
    manager->SaveLocalResourceInfo();
    manager->StopAll();
}
