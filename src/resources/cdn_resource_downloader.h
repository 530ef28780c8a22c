#pragma once

// The one object through which the resource manager talks to the CDN: it turns planned file
// updates into ranged downloads on its dispatcher, has every file unpacked, verified against
// its planned digest and put in place as it arrives, keeps the running batch's byte counts and
// result code, and builds launcher.tmp while launcher files arrive. Everything it learns goes to
// its owner through one CDNDownloaderEvents, handed over at construction and called on download
// worker threads; the owner asks it whether it is idle and stops it, and reads nothing else of
// its transport.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/ordered_lock.h"
#include "handover/handover.h"
#include "handover/launcher_package.h"
#include "net/downloader_task_dispatcher.h"
#include "net/request_timing.h"
#include "resources/file_storer.h"
#include "resources/resource_manifest.h"
#include "resources/update_task_info.h"

// What the CDN downloader tells its owner (the resource manager), on download worker threads.
// Which lock each one runs under is written in net/downloader_task_dispatcher.h.
class CDNDownloaderEvents {
public:
    // The package configuration was fetched and parsed (or why not); `list` is empty unless
    // `state` is CDNDownloadSucceeded.
    virtual void OnConfigResult(CDNDownloadState state, std::vector<ResoureConfigInfo>& list) = 0;
    // A file batch ended: its kind and the OR of its result codes (or kBatchCodeDiskFull).
    virtual void OnBatchFinished(CDNDownloadState state, int kind, int code) = 0;
    // A file task got its processor and is about to be requested.
    virtual void OnTaskBegin(const DownloadTaskInfo& task) = 0;
    // One file was stored (a game file in place, a launcher file in launcher.tmp).
    virtual void OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState state) = 0;
    // Bytes of the running batch stored so far, each position counted once, of its total.
    virtual void OnDownloadProgress(int64_t downloaded, int64_t total) = 0;
    // Every file of one segment of a batch of this kind has been reported.
    virtual void OnSegmentFinished(int kind) = 0;

protected:
    ~CDNDownloaderEvents() = default;
};

class CCDNResourceDownloader : public DownloaderTaskProcessor {
public:
    // Reports to `events` for as long as it lives (the owner outlives it). Every request of the
    // downloader runs with `environment`.
    explicit CCDNResourceDownloader(CDNDownloaderEvents& events, RequestEnvironment environment = RequestEnvironment());
    CCDNResourceDownloader(const CCDNResourceDownloader&) = delete;
    CCDNResourceDownloader& operator=(const CCDNResourceDownloader&) = delete;

    // The environment of the requests from the next batch on, for the process-wide object: the
    // program that drives it hands its own over when it configures the object, before a batch
    // runs (qxupdate, its pause between attempts). Refused (false, nothing changes) while a
    // worker of a batch is active: every worker runs a whole batch with one environment. The
    // idle workers of earlier batches go; the next batch makes new ones.
    bool UseEnvironment(RequestEnvironment environment);
    const RequestEnvironment& Environment() const { return m_environment; }

    bool RequestConfig();
    bool StartDownload(const std::vector<ResourceUpdateTaskInfo>& list, int kind);
    std::wstring MakeUrl(int kind, const std::wstring& folder) const;
    std::wstring GetLauncherPackagePath() const { return LauncherPackagePath(m_launcherDirectory); }
    // launcher.tmp is built under this name and takes its own only once it is whole, so that the
    // restart never finds a torn or a stale package under it.
    std::wstring GetLauncherPackageBuildPath() const;
    // Launcher files are unpacked here, never over the live files, which the entrance program
    // replaces from launcher.tmp after the restart.
    std::wstring GetLauncherStagingDirectory() const { return LauncherStagingDirectory(m_launcherDirectory); }
    // The package being built (handover/launcher_package.h): writes at its end when `append` is
    // set, else at its start; false when any of it failed (the batch then fails).
    bool WriteLauncherPackage(const std::string& bytes, bool append);
    bool WriteLauncherPackageFlag(unsigned char value);
    // Leaves the release the package was built from beside it (handover/handover.h), pushes
    // the package being built to the disk and puts it in place as launcher.tmp.
    bool CompleteLauncherPackage();
    // Deletes launcher.tmp, the package being built and the release beside them.
    void DeleteLauncherPackage();
    void OnProcessorProgress(int64_t delta);
    // A processor put its verified file in place (on its worker, under no lock): a game file is
    // recorded at once, whatever becomes of the rest of its segment.
    void OnFileStored(const DownloadTaskInfo& task);

    // The last configuration answer arrived whole: its length was announced and every byte of
    // it received. Only then does a missing entry mean a file the package no longer has.
    bool IsConfigurationComplete();
    // The path that stood in the way of a file of the last batch, or empty text.
    std::wstring GetBatchBlockedPath();

    // True when no worker is active: the owner has been told of the end of the last batch (if
    // one ran), and the next batch will not be taken up by a worker of the previous one.
    bool IsIdle() const;
    // Stops every running transfer after its current request; waits for nothing.
    void StopAll();

    DownloadDataProcessor* CreateDataProcessor(const DownloadTaskInfo& task) override;
    void OnTaskResult(const DownloadTaskResultInfo& result) override;
    void OnAllTasksFinished() override;
    void OnSegmentFinished(const SegmentDownloadTaskInfo& segment) override;

    std::wstring m_baseUrl;
    std::wstring m_configUrl;
    std::wstring m_gameDirectory;
    std::wstring m_launcherDirectory;


    std::map<std::wstring, DownloadDataProcessor*> m_processors;
    // The digest each file of the current batch must have, by name; a file without one is never
    // stored.
    std::map<std::wstring, std::wstring> m_expectedDigests;
    bool m_bConfigComplete = false;
    // The last accepted configuration's bytes as served and its statement, which a launcher
    // package built from it carries beside it (under m_processorLock).
    LauncherPackageRelease m_packageRelease;
    int32_t m_statusOr = 0;
    // Why the current batch failed beyond its code (under m_statusLock).
    bool m_bBatchDiskFull = false;
    std::wstring m_batchBlockedPath;
    int64_t m_doneBytes = 0;
    int64_t m_totalBytes = 0;
    int32_t m_batchKind = 0;
    // Their places in the download path's lock order (net/downloader_task_dispatcher.h).
    fw::ReentrantOrderedLock m_processorLock{kLockLevelCdnProcessor, "CCDNResourceDownloader::m_processorLock"};
    fw::OrderedLock m_bytesLock{kLockLevelCdnBytes, "CCDNResourceDownloader::m_bytesLock"};
    fw::OrderedLock m_statusLock{kLockLevelCdnStatus, "CCDNResourceDownloader::m_statusLock"};
    // Puts the verified files of every batch in place while the workers go on receiving.
    FileStorer m_storer;

private:
    LauncherPackageBuilder PackageBuilder() const;

    CDNDownloaderEvents& m_events;
    // Made by the first StartDownload; lives as long as this object.
    std::unique_ptr<DownloaderTaskDispatcher> m_pDispatcher;
    // The clocks, pause and time-outs of every request; replaced only while no worker is active.
    RequestEnvironment m_environment;

    void OnConfigResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor);
    void OnFileResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor);
    // Fails the batch with this code (or for want of disk space) and stops its transfers.
    void FailBatch(int32_t code, bool diskFull);
    void FinishBatch();
};

// Whether a configuration text is a package configuration at all: every line a manifest entry
// with a 32-digit hex digest and a byte range that can be fetched (start 0 or more, length 1 to
// 2^31 - 1, its end within 64 bits), no two names of the game or of the launcher that would
// meet on disk (FindNameConflict), and at least one entry with a safe name. Anything else (an
// HTML page from a proxy, a cut-off answer, a hand-made list that no update could carry out) is
// refused as a whole.
bool ParsePackageConfiguration(const std::wstring& text, std::vector<ResoureConfigInfo>* entries);
