#pragma once

// The process-wide object that knows what is installed, learns from the CDN what should be,
// plans the file updates and carries them out: the launcher's own files first (ending in a
// restart), the game files only when the launcher is current. Every step is reported to one
// progress sink, on whatever thread it happens. The sink is handed to Start, which takes it only
// while no download worker exists (the downloader is idle), so no worker ever calls a sink that
// is being replaced; every worker that can call it is started after it was set.
//
// It owns the CDN downloader it works through and takes that downloader's events
// (CDNDownloaderEvents), handed over once when both are made.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ordered_lock.h"
#include "net/download_task_info.h"
#include "net/downloader_task_dispatcher.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/progress_info.h"
#include "resources/update_plan.h"

class CResourceManager : public CDNDownloaderEvents {
public:
    using ProgressCallback = std::function<void(ResourceManagerProgressState, ResourceManagerProgressInfoBase*)>;

    // While a game batch runs, version.txt is saved after the last file of each segment and
    // whenever a stored file has waited this long for its record to reach the disk: a crash, a
    // kill or a power cut loses at most this much of the work done.
    static constexpr uint64_t kSaveIntervalMs = 30000;

    // The process's one manager, made on first use and kept until the process ends.
    static CResourceManager* GetInstance();

    // Tests make their own beside it; the launcher and qxupdate only use GetInstance().
    CResourceManager();
    CResourceManager(const CResourceManager&) = delete;
    CResourceManager& operator=(const CResourceManager&) = delete;

    // Starts a run that reports to `sink` (which copies what it keeps: a record lives only for
    // the call). Both folders end with a backslash. False, and nothing done, while a worker of
    // the downloader is still active: the caller starts again once IsIdle() holds.
    bool Start(ProgressCallback sink, const std::wstring& launcherDirectory, const std::wstring& rootDirectory,
               const std::wstring& packageUrl);
    bool StartLauncherUpdate(bool& started);
    bool StartResourceUpdate();
    // Safe on any thread at any time: a file being recorded by a worker waits for the write.
    void SaveLocalResourceInfo();
    std::wstring GetResourceHash();

    // The downloader is idle: no worker of it is active (see CCDNResourceDownloader::IsIdle).
    bool IsIdle() const { return m_downloader.IsIdle(); }
    // Stops the running transfers (the launcher's close and qxupdate's stop); waits for nothing.
    void StopAll() { m_downloader.StopAll(); }
    CCDNResourceDownloader& Downloader() { return m_downloader; }

    // The downloader's events; called on download worker threads.
    void OnConfigResult(CDNDownloadState state, std::vector<ResoureConfigInfo>& list) override;
    void OnBatchFinished(CDNDownloadState state, int kind, int code) override;
    void OnTaskBegin(const DownloadTaskInfo& task) override;
    void OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState state) override;
    void OnDownloadProgress(int64_t downloaded, int64_t total) override;
    void OnSegmentFinished(int kind) override;

    std::wstring m_gameDirectory;
    std::wstring m_rootDirectory;
    std::wstring m_launcherDirectory;
    std::wstring m_configUrl;
    std::wstring m_baseUrl;
    // Guards the four resource maps below, which workers update as files arrive, and is held
    // while version.txt is written. Not re-entrant: no holder takes it again. Its place in the
    // download path's lock order: net/downloader_task_dispatcher.h.
    fw::OrderedLock m_lock{kLockLevelResourceManager, "CResourceManager::m_lock"};
    ResourceMap m_localResources;
    ResourceMap m_localLauncher;
    ResourceMap m_cdnResources;
    ResourceMap m_cdnLauncher;
    std::vector<ResourceUpdateTaskInfo> m_launcherDownloads;
    std::vector<ResourceUpdateTaskInfo> m_launcherRemovals;
    std::vector<ResourceUpdateTaskInfo> m_resourceDownloads;
    std::vector<ResourceUpdateTaskInfo> m_resourceRemovals;
    // Whether the last configuration may delete game files: it arrived whole, no line of it was
    // left out, and it lists at least one game file. Any other list makes no removals.
    bool m_bRemovalsAllowed = false;

private:
    void Reset();
    void LoadLocalResourceInfo();
    void LoadLauncherInfo();
    void ConnectDownloader();
    void RequestCdnInfo();
    bool WriteLauncherManifestRecord();
    // The save interval is measured on the clock of the downloader's requests, which the program
    // that drives the update (or a test) hands over when it configures the downloader.
    uint64_t SaveClockMs() const { return m_downloader.Environment().tickMs(); }
    // After a failed game batch: the files it never replaced get back the digests they had.
    void RestoreDigestsOfFilesNotReplaced();
    // Saves version.txt when a stored file waits for its record and `due` says so.
    void SaveIfRecordsWait(bool due);
    void Report(ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info = nullptr);

    // A stored game file is recorded in m_localResources but not yet in version.txt.
    std::atomic<bool> m_bRecordsWaiting{false};
    std::atomic<uint64_t> m_lastSaveTick{0};
    // Written by Start only while no worker exists; read by Report on any thread after that.
    ProgressCallback m_sink;
    CCDNResourceDownloader m_downloader{*this};
};
