#include "resources/cdn_resource_downloader.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "app/text_helpers.h"
#include "framework/file.h"
#include "framework/log.h"
#include "framework/scoped_handle.h"
#include "handover/launcher_package.h"
#include "net/request_url.h"
#include "resources/cdn_data_processors.h"
#include "resources/file_store.h"
#include "resources/resource_name.h"
#include "trust/trust_file.h"

namespace {

const char* BatchName(int kind) {
    switch (kind) {
    case CDNTaskConfig: return "configuration";
    case CDNTaskResource: return "game files";
    case CDNTaskLauncher: return "launcher files";
    case CDNTaskStatement: return "release statement";
    default: return "unknown";
    }
}

// The folder holding a folder (both ending with a backslash): C:\L\ for C:\L\game\.
std::wstring ParentFolderOf(const std::wstring& folder) {
    const size_t slash = folder.size() < 2 ? std::wstring::npos : folder.rfind(L'\\', folder.size() - 2);
    return slash == std::wstring::npos ? folder : folder.substr(0, slash + 1);
}

}  // namespace

CCDNResourceDownloader::CCDNResourceDownloader(CDNDownloaderEvents& events, RequestEnvironment environment)
    : m_events(events), m_environment(std::move(environment)) {}

bool CCDNResourceDownloader::UseEnvironment(RequestEnvironment environment) {
    if (m_pDispatcher != nullptr && !m_pDispatcher->IsIdle()) return false;
    // Its idle workers keep the environment they were made with; the next batch makes new ones.
    m_pDispatcher.reset();
    m_environment = std::move(environment);
    return true;
}

bool CCDNResourceDownloader::UseReleaseRules(ReleaseRules rules) {
    if (m_pDispatcher != nullptr && !m_pDispatcher->IsIdle()) return false;
    m_releaseRules = std::move(rules);
    return true;
}

std::wstring CCDNResourceDownloader::GetTrustFilePath() const { return m_launcherDirectory + trust::kTrustFileName; }

std::string CCDNResourceDownloader::GetRefusalReason() {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    return m_refusalReason;
}

std::wstring CCDNResourceDownloader::MakeUrl(int kind, const std::wstring& folder) const {
    if (kind == CDNTaskConfig) return m_configUrl + L"?r=" + FormatTimeStamp(m_environment.unixSeconds());
    if (kind == CDNTaskStatement) {
        // Beside the configuration: its path followed by ".minisig", before any query it has.
        const size_t query = m_configUrl.find(L'?');
        const std::wstring path = m_configUrl.substr(0, query);
        return path + kStatementSuffix + L"?r=" + FormatTimeStamp(m_environment.unixSeconds());
    }
    if (kind == CDNTaskResource || kind == CDNTaskLauncher) {
        return MakePackageDataUrl(m_baseUrl, folder);
    }
    return L"";
}

bool CCDNResourceDownloader::StartDownload(const std::vector<ResourceUpdateTaskInfo>& list, int kind) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        m_statusOr = 0;
        m_bBatchDiskFull = false;
        m_batchBlockedPath.clear();
    }
    {
        std::lock_guard<fw::OrderedLock> hold(m_bytesLock);
        m_doneBytes = 0;
        m_totalBytes = 0;
    }
    m_batchKind = kind;
    if (!m_pDispatcher) {
        m_pDispatcher = std::make_unique<DownloaderTaskDispatcher>(m_environment);
        m_pDispatcher->m_pProcessor = this;
        m_pDispatcher->m_nMaxWorkers = 3;
    }
    {
        std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
        m_expectedDigests.clear();
        for (const ResourceUpdateTaskInfo& entry : list) {
            m_expectedDigests[entry.name] = ExpectedContent{entry.cdnMd5, entry.cdnStrongDigest, entry.cdnSize};
        }
    }
    if (kind == CDNTaskLauncher) {
        fw::RemoveFolderTree(GetLauncherStagingDirectory());
        DeleteLauncherPackage();
        if (!WriteLauncherPackageFlag(kLauncherPackageBuilding)) {
            // Nothing could be packed: the batch fails before any transfer.
            {
                std::lock_guard<fw::OrderedLock> hold(m_statusLock);
                m_statusOr |= -3;
                m_bBatchDiskFull = m_bBatchDiskFull || IsDiskFullError(::GetLastError());
            }
            FinishBatch();
            return true;
        }
    }
    if (kind != CDNTaskConfig) fw::Log("batch of ", BatchName(kind), " starts: ", list.size(), " files");
    std::vector<DownloadTaskInfo> tasks;
    for (const ResourceUpdateTaskInfo& entry : list) {
        DownloadTaskInfo task;
        task.url = MakeUrl(kind, entry.folder);
        task.name = entry.name;
        task.kind = kind;
        task.folder = entry.folder;
        task.rangeStart = entry.rangeStart;
        task.rangeLength = static_cast<uint32_t>(entry.rangeLength);
        tasks.push_back(task);
        std::lock_guard<fw::OrderedLock> hold(m_bytesLock);
        m_totalBytes += static_cast<uint32_t>(entry.rangeLength);
    }
    m_pDispatcher->AddTasks(tasks);
    return true;
}

bool CCDNResourceDownloader::RequestConfig() {
    if (m_pDispatcher) m_pDispatcher->ClearPending();
    {
        std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
        m_bStatementPresent = false;
        m_statement.clear();
        m_configCap = kMaxConfigurationAnswerBytes;
        m_signedLength = -1;
        m_refusalReason.clear();
        m_packageRelease = LauncherPackageRelease();
    }
    // The statement first: it bounds what the configuration's answer may hold.
    StartDownload({ResourceUpdateTaskInfo()}, CDNTaskStatement);
    return true;
}

DownloadDataProcessor* CCDNResourceDownloader::CreateDataProcessor(const DownloadTaskInfo& task) {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    std::unique_ptr<DownloadDataProcessor> processor;
    if (task.kind == CDNTaskStatement) {
        processor.reset(new CDNStatementDataProcessor(task));
    } else if (task.kind == CDNTaskConfig) {
        processor.reset(new CDNResourceConfigDataProcessor(task, m_configCap, m_signedLength));
    } else if (task.kind == CDNTaskResource || task.kind == CDNTaskLauncher) {
        // The resource manager never plans an unsafe name; this keeps any other caller from
        // writing outside the target folder.
        if (!IsSafeResourceName(task.name)) return nullptr;
        auto* file = new CDNResourceDataProcessor(task);
        processor.reset(file);
        file->m_directory = task.kind == CDNTaskResource ? m_gameDirectory : GetLauncherStagingDirectory();
        // Game files: from the folder that holds game\ (game\ itself may not be a link either);
        // launcher files: from the launcher folder, which holds their working folder.
        file->m_linkBase = task.kind == CDNTaskResource ? ParentFolderOf(m_gameDirectory) : m_launcherDirectory;
        auto digest = m_expectedDigests.find(task.name);
        if (digest != m_expectedDigests.end()) {
            file->m_expectedMd5 = digest->second.md5;
            file->m_expectedStrongDigest = digest->second.strongDigest;
            file->m_expectedSize = digest->second.size;
        }
        file->m_onProgress = [this](int64_t delta) { OnProcessorProgress(delta); };
        // The processor's own copy of the task: a segment makes hundreds of processors at once,
        // and a second copy in each callback would double what they hold.
        file->m_onStored = [this, file] { OnFileStored(file->m_info); };
        file->m_pStorer = &m_storer;
    } else {
        return nullptr;
    }
    if (!m_processors.emplace(task.name, processor.get()).second) return nullptr;
    DownloadDataProcessor* made = processor.release();
    if (task.kind == CDNTaskResource || task.kind == CDNTaskLauncher) m_events.OnTaskBegin(task);
    return made;
}

void CCDNResourceDownloader::OnTaskResult(const DownloadTaskResultInfo& result) {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    auto found = m_processors.find(result.name);
    if (found == m_processors.end()) return;
    std::unique_ptr<DownloadDataProcessor> processor(found->second);
    m_processors.erase(found);
    if (result.kind == CDNTaskStatement) {
        OnStatementResult(result, processor.get());
    } else if (result.kind == CDNTaskConfig) {
        OnConfigResult(result, processor.get());
    } else if (result.kind == CDNTaskResource || result.kind == CDNTaskLauncher) {
        OnFileResult(result, processor.get());
    }
}

void CCDNResourceDownloader::OnStatementResult(const DownloadTaskResultInfo& result,
                                               DownloadDataProcessor* processor) {
    if (result.result == 200) {
        m_bStatementPresent = true;
        m_statement = static_cast<CDNStatementDataProcessor*>(processor)->m_text;
    } else if (result.result != kStatementAbsentStatus) {
        // Neither a statement nor the answer that there is none: the configuration cannot be
        // checked, so it is not fetched.
        {
            std::lock_guard<fw::OrderedLock> hold(m_statusLock);
            m_statusOr |= result.result;
        }
        std::vector<ResoureConfigInfo> none;
        m_events.OnConfigResult(CDNDownloadRequestFailed, none);
        return;
    }
    m_configCap = ConfigurationAnswerCap(m_bStatementPresent, m_statement);
    uint64_t length = 0;
    m_signedLength = m_bStatementPresent && ReadSignedLength(m_statement, &length) && length <= m_configCap
                         ? static_cast<int64_t>(length)
                         : -1;
    StartDownload({ResourceUpdateTaskInfo()}, CDNTaskConfig);
}

CDNDownloadState CCDNResourceDownloader::CheckConfiguration(CDNResourceConfigDataProcessor* processor,
                                                            std::string* body, PackageConfigurationReading* reading) {
    if (!processor->GetData(body)) return CDNDownloadNoContent;
    // The raw bytes as served, a byte order mark included: those are the bytes signed.
    const std::string& served = processor->m_text;
    const trust::ReleaseCheckResult check = CheckServedRelease(
        m_releaseRules, GetTrustFilePath(), m_environment.unixSeconds(), served, m_bStatementPresent, m_statement);
    if (!trust::IsAccepted(check.verdict)) {
        m_refusalReason = trust::DescribeVerdict(check.verdict);
        fw::Log("configuration ", HostOfAddress(m_configUrl), ": refused, ", m_refusalReason);
        return CDNDownloadRefused;
    }
    if (!ReadPackageConfiguration(TextFromBytes(*body), reading)) return CDNDownloadParseFailed;
    // The serial accepted is on the disk before anything of the configuration is used (qxupdate
    // may be given a launcher folder that does not exist yet).
    if (check.trustChanged) CreateDirectories(m_launcherDirectory);
    if (check.trustChanged && !trust::WriteTrustFile(GetTrustFilePath(), check.trust)) {
        *reading = PackageConfigurationReading();
        m_refusalReason = "the trust file cannot be written";
        fw::Log("configuration ", HostOfAddress(m_configUrl), ": refused, ", m_refusalReason);
        return CDNDownloadRefused;
    }
    // A signed configuration's length is checked, so it is whole as surely as an announced one.
    if (check.verdict == trust::ReleaseVerdict::kAcceptedSigned) m_bConfigComplete = true;
    m_packageRelease.configuration = served;
    m_packageRelease.hasStatement = m_bStatementPresent;
    m_packageRelease.statement = m_bStatementPresent ? m_statement : std::string();
    return CDNDownloadSucceeded;
}

void CCDNResourceDownloader::OnConfigResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        m_statusOr |= result.result;
    }
    auto* config = static_cast<CDNResourceConfigDataProcessor*>(processor);
    CDNDownloadState state = CDNDownloadRequestFailed;
    PackageConfigurationReading reading;
    m_packageRelease = LauncherPackageRelease();
    m_bConfigComplete = result.result == 200 && config->m_bLengthAnnounced;
    std::string body;
    m_configBytes = 0;
    if (result.result == 200) {
        state = CheckConfiguration(config, &body, &reading);
        m_configBytes = static_cast<int64_t>(body.size());
    } else if (config->m_bOverCap) {
        // Longer than its statement says (or than any configuration may be): not the publisher's.
        state = CDNDownloadRefused;
        m_refusalReason = m_bStatementPresent ? "configuration longer than its signed length"
                                              : "configuration larger than any configuration may be";
    }
    if (state != CDNDownloadSucceeded) reading = PackageConfigurationReading();
    m_configSkippedLines = reading.skippedLines;
    m_configFirstSkipped = reading.firstSkipped;
    fw::Log("configuration ", HostOfAddress(m_configUrl), ": result ", result.result, ", ", body.size(), " bytes, length announced and received ", m_bConfigComplete, ", state ", state, ", ", reading.entries.size(), " entries");
    if (reading.skippedLines > 0) {
        ConfigurationReadInfo skipped;
        skipped.skippedLines = reading.skippedLines;
        skipped.entryCount = static_cast<int64_t>(reading.entries.size());
        skipped.firstSkipped = reading.firstSkipped;
        for (const std::string& line : DescribeSkippedLines(skipped)) fw::Log("configuration: ", line);
    }
    m_events.OnConfigResult(state, reading.entries);
}

void CCDNResourceDownloader::FailBatch(int32_t code, bool diskFull) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        m_statusOr |= code;
        m_bBatchDiskFull = m_bBatchDiskFull || diskFull;
    }
    if (m_pDispatcher) m_pDispatcher->StopAll();
}

void CCDNResourceDownloader::OnFileResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor) {
    auto* file = static_cast<CDNResourceDataProcessor*>(processor);
    if (result.result != 200) {
        fw::Log("file ", result.name, " (package folder ", result.folder, ", range ", result.rangeStart, "+", result.rangeLength, ") failed with ", result.result, ", disk full ", file->DiskFull(), ", blocked path ", file->BlockedPath().empty() ? std::wstring(L"(none)") : file->BlockedPath());
        {
            std::lock_guard<fw::OrderedLock> hold(m_statusLock);
            if (m_batchBlockedPath.empty()) m_batchBlockedPath = file->BlockedPath();
        }
        FailBatch(result.result, file->DiskFull());
        return;
    }
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        m_statusOr |= result.result;
    }
    if (result.kind == CDNTaskLauncher) {
        std::string content;
        std::string record;
        // An unreadable staged copy must not become an empty file in launcher.tmp, and a name
        // the restart step would read as another name fails the batch instead.
        if (!file->GetData(&content) || !MakeLauncherPackageRecord(result.name, content, &record)) {
            FailBatch(-3, false);
            return;
        }
        if (!WriteLauncherPackage(record, true)) {
            FailBatch(-3, IsDiskFullError(::GetLastError()));
            return;
        }
        // Its content now lives in launcher.tmp; the staged copy is not needed any more.
        DeleteFileIfExists(file->TargetPath());
        m_events.OnFileDownloaded(result, CDNDownloadSucceeded);
    }
    // A game file was reported when it was stored (OnFileStored).
}

void CCDNResourceDownloader::OnFileStored(const DownloadTaskInfo& task) {
    // Under no lock: the worker whose processor stored the file may hold the processor lock
    // while it waits for this very file (a processor going away), so taking it here would make
    // the record wait for the end of the segment, or for ever.
    if (task.kind == CDNTaskResource) m_events.OnFileDownloaded(task, CDNDownloadSucceeded);
}

void CCDNResourceDownloader::OnSegmentFinished(const SegmentDownloadTaskInfo& segment) {
    if (segment.tasks.empty()) return;
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    m_events.OnSegmentFinished(segment.tasks.front().kind);
}

void CCDNResourceDownloader::OnAllTasksFinished() {
    if (m_batchKind == CDNTaskConfig || m_batchKind == CDNTaskStatement) return;
    FinishBatch();
}

void CCDNResourceDownloader::FinishBatch() {
    int32_t code;
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        code = m_bBatchDiskFull ? kBatchCodeDiskFull : m_statusOr;
    }
    if (m_batchKind == CDNTaskLauncher) fw::RemoveFolderTree(GetLauncherStagingDirectory());
    fw::Log("batch of ", BatchName(m_batchKind), " ended with ", code, code == kBatchCodeDiskFull ? " (the disk is full)" : code == 200 ? " (every file in place)" : " (the codes of its failed requests, ORed)");
    if (code == 200) {
        m_events.OnBatchFinished(CDNDownloadSucceeded, m_batchKind, 200);
        return;
    }
    if (m_batchKind == CDNTaskLauncher) DeleteLauncherPackage();
    m_events.OnBatchFinished(CDNDownloadRequestFailed, m_batchKind, code);
}

bool CCDNResourceDownloader::IsIdle() const {
    return !m_pDispatcher || m_pDispatcher->IsIdle();
}

void CCDNResourceDownloader::StopAll() {
    if (m_pDispatcher) m_pDispatcher->StopAll();
}

bool CCDNResourceDownloader::IsConfigurationComplete() {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    return m_bConfigComplete;
}

ConfigurationReadInfo CCDNResourceDownloader::GetConfigurationReading() {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    ConfigurationReadInfo info;
    info.configBytes = m_configBytes;
    info.skippedLines = m_configSkippedLines;
    info.firstSkipped = m_configFirstSkipped;
    return info;
}

std::wstring CCDNResourceDownloader::GetBatchBlockedPath() {
    std::lock_guard<fw::OrderedLock> hold(m_statusLock);
    return m_batchBlockedPath;
}

void CCDNResourceDownloader::OnProcessorProgress(int64_t delta) {
    int64_t done;
    int64_t total;
    {
        std::lock_guard<fw::OrderedLock> hold(m_bytesLock);
        m_doneBytes += delta;
        done = m_doneBytes;
        total = m_totalBytes;
    }
    m_events.OnDownloadProgress(done, total);
}

std::wstring CCDNResourceDownloader::GetLauncherPackageBuildPath() const {
    return GetLauncherPackagePath() + kDownloadSuffix;
}

LauncherPackageBuilder CCDNResourceDownloader::PackageBuilder() const {
    return LauncherPackageBuilder(GetLauncherPackagePath(), GetLauncherPackageBuildPath(),
                                  LauncherPackageConfigurationPath(m_launcherDirectory),
                                  LauncherPackageStatementPath(m_launcherDirectory));
}

bool CCDNResourceDownloader::WriteLauncherPackage(const std::string& bytes, bool append) {
    return PackageBuilder().Write(bytes, append);
}

bool CCDNResourceDownloader::WriteLauncherPackageFlag(unsigned char value) {
    return PackageBuilder().WriteFlag(value);
}

bool CCDNResourceDownloader::CompleteLauncherPackage() {
    // Written by the configuration's result before any file batch starts, read when the launcher
    // batch that followed it ends: never at the same time.
    return PackageBuilder().Complete(m_packageRelease);
}

void CCDNResourceDownloader::DeleteLauncherPackage() { PackageBuilder().Delete(); }
