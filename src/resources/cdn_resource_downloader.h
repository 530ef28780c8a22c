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
#include "resources/release_gate.h"
#include "resources/package_configuration.h"
#include "resources/progress_info.h"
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
    // One file was stored: a game file the moment it is in place (on the thread that put it
    // there, under no lock), a launcher file once it is in launcher.tmp (under the processor
    // lock).
    virtual void OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState state) = 0;
    // Bytes of the running batch stored so far, each position counted once, of its total.
    virtual void OnDownloadProgress(int64_t downloaded, int64_t total) = 0;
    // Every file of one segment of a batch of this kind has been reported.
    virtual void OnSegmentFinished(int kind) = 0;

protected:
    ~CDNDownloaderEvents() = default;
};

class CDNResourceConfigDataProcessor;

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

    // The rules the release gate (resources/release_gate.h) applies from the next configuration
    // on; the build's own unless the program that drives the downloader names others (qxupdate's
    // operator key). Refused (false) while a worker of a batch is active.
    bool UseReleaseRules(ReleaseRules rules);
    // The trust file: in the launcher folder.
    std::wstring GetTrustFilePath() const;
    // Why the last configuration was refused (CDNDownloadRefused), in a few English words.
    std::string GetRefusalReason();

    // Fetches the release statement, then the configuration (never more than the statement's
    // signed length), and reports the configuration once the gate accepted it.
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
    // A processor put its verified file in place (on the thread that did, under no lock): a game
    // file is recorded at once, whatever becomes of the rest of its segment.
    void OnFileStored(const DownloadTaskInfo& task);

    // The last configuration answer arrived whole: its length was announced and every byte of
    // it received. Only then does a missing entry mean a file the package no longer has.
    bool IsConfigurationComplete();
    // How the last configuration was read: its size, and the lines left out of it (none unless
    // it was a package configuration). entryCount is left to the caller.
    ConfigurationReadInfo GetConfigurationReading();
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
    // What each file of the current batch must be, by name; a file without it is never stored.
    struct ExpectedContent {
        std::wstring md5;
        std::wstring strongDigest;  // empty: the MD5 decides
        int64_t size = -1;          // -1: unknown
    };
    std::map<std::wstring, ExpectedContent> m_expectedDigests;
    bool m_bConfigComplete = false;
    // The last accepted configuration's bytes as served and its statement, which a launcher
    // package built from it carries beside it. Written by RequestConfig and the configuration's
    // result, before a file batch starts; read when the launcher batch ends (under the
    // dispatcher's lock, where m_processorLock may not be taken): never at the same time.
    LauncherPackageRelease m_packageRelease;
    // The statement fetched before the configuration (under m_processorLock): whether the server
    // had one (404: none), its bytes, and the cap of the configuration answer it gives.
    bool m_bStatementPresent = false;
    std::string m_statement;
    uint32_t m_configCap = kMaxConfigurationAnswerBytes;
    int64_t m_signedLength = -1;
    std::string m_refusalReason;
    // Of the last configuration answer (under m_processorLock).
    int64_t m_configBytes = 0;
    size_t m_configSkippedLines = 0;
    std::vector<SkippedConfigurationLine> m_configFirstSkipped;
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
    // Replaced only while no worker is active, like the environment.
    ReleaseRules m_releaseRules = BuiltInReleaseRules();

    void OnStatementResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor);
    void OnConfigResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor);
    // The configuration's answer through the gate: the state to report and, when accepted, its
    // entries; the trust file is kept before the configuration counts as accepted.
    CDNDownloadState CheckConfiguration(CDNResourceConfigDataProcessor* processor, std::string* body,
                                        PackageConfigurationReading* reading);
    void OnFileResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor);
    // Fails the batch with this code (or for want of disk space) and stops its transfers.
    void FailBatch(int32_t code, bool diskFull);
    void FinishBatch();
};
