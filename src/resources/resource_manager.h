#pragma once

// The process-wide object that knows what is installed, learns from the CDN what should be,
// plans the file updates and carries them out: the launcher's own files first (ending in a
// restart), the game files only when the launcher is current. Every step is reported through
// one progress callback, on whatever thread it happens.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ordered_lock.h"
#include "net/download_task_info.h"
#include "net/downloader_task_dispatcher.h"
#include "resources/progress_info.h"
#include "resources/update_plan.h"

class CResourceManager {
public:
    using ProgressCallback = std::function<void(ResourceManagerProgressState, ResourceManagerProgressInfoBase*)>;

    // While a game batch runs, version.txt is saved after the last file of each segment and
    // whenever a stored file has waited this long for its record to reach the disk: a crash, a
    // kill or a power cut loses at most this much of the work done.
    static constexpr uint64_t kSaveIntervalMs = 30000;

    static CResourceManager* GetInstance();

    void SetProgressCallback(ProgressCallback callback) { m_progressCallback = std::move(callback); }
    // Both folders end with a backslash.
    void Start(const std::wstring& launcherDirectory, const std::wstring& rootDirectory, const std::wstring& packageUrl);
    bool StartLauncherUpdate(bool& started);
    bool StartResourceUpdate();
    // Safe on any thread at any time: a file being recorded by a worker waits for the write.
    void SaveLocalResourceInfo();
    std::wstring GetResourceHash();

    // Bound into the CDN downloader; called on download worker threads.
    void OnCdnConfig(CDNDownloadState state, std::vector<ResoureConfigInfo>& list);
    void OnBatchFinished(CDNDownloadState state, int kind, int code);
    void OnTaskBegin(const DownloadTaskInfo& task);
    void OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState state);
    void OnDownloadProgress(int64_t downloaded, int64_t total);
    void OnSegmentFinished(int kind);

    std::wstring m_gameDirectory;
    std::wstring m_rootDirectory;
    std::wstring m_launcherDirectory;
    std::wstring m_configUrl;
    std::wstring m_baseUrl;
    // Guards the four resource maps below, which workers update as files arrive, and is held
    // while version.txt is written. Not re-entrant: no holder takes it again. Its place in the
    // download path's lock order: net/downloader_task_dispatcher.h.
    fw::OrderedLock m_lock{kLockLevelResourceManager, "CResourceManager::m_lock"};
    ProgressCallback m_progressCallback;
    ResourceMap m_localResources;
    ResourceMap m_localLauncher;
    ResourceMap m_cdnResources;
    ResourceMap m_cdnLauncher;
    std::vector<ResourceUpdateTaskInfo> m_launcherDownloads;
    std::vector<ResourceUpdateTaskInfo> m_launcherRemovals;
    std::vector<ResourceUpdateTaskInfo> m_resourceDownloads;
    std::vector<ResourceUpdateTaskInfo> m_resourceRemovals;
    // Whether the last configuration may delete game files: it arrived whole and lists at
    // least one game file. A cut or launcher-only list makes no removals.
    bool m_bRemovalsAllowed = false;

private:
    void Reset();
    void LoadLocalResourceInfo();
    void LoadLauncherInfo();
    void ConnectDownloader();
    void RequestCdnInfo();
    bool WriteLauncherManifestRecord();
    // Saves version.txt when a stored file waits for its record and `due` says so.
    void SaveIfRecordsWait(bool due);
    void Report(ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info = nullptr);

    // A stored game file is recorded in m_localResources but not yet in version.txt.
    std::atomic<bool> m_bRecordsWaiting{false};
    std::atomic<uint64_t> m_lastSaveTick{0};
};
