/*
 * Fetches a package configuration and batches of file downloads from a CDN, then reports each step
 * to a CDNDownloaderEvents owner. StartDownload turns planned updates into tasks for a dispatcher
 * that is created once with three workers. The dispatcher calls CreateDataProcessor for each task,
 * which registers the processor by name in m_processors. OnTaskResult removes it again, owns it
 * until it returns, and sends it to the config or file handler. The batch's ORed result code,
 * disk-full flag and first blocked path are kept under m_statusLock, and its byte counts under
 * m_bytesLock. FinishBatch turns these into a single OnBatchFinished report.
 */
#include "resources/cdn_resource_downloader.h"

#include <windows.h>

#include <cwctype>
#include <limits>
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

namespace {

// Used only for log text; a kind outside the three known ones logs as "unknown".
const char* BatchName(int kind) {
    switch (kind) {
    case CDNTaskConfig: return "configuration";
    case CDNTaskResource: return "game files";
    case CDNTaskLauncher: return "launcher files";
    default: return "unknown";
    }
}

bool IsHexDigest(const std::wstring& text) {
    // Exactly 32 digits, upper or lower case, because iswxdigit accepts both; an empty text fails
    // here.
    if (text.size() != 32) return false;
    for (wchar_t c : text) {
        if (!std::iswxdigit(c)) return false;
    }
    return true;
}

// The folder holding a folder (both ending with a backslash): C:\L\ for C:\L\game\.
std::wstring ParentFolderOf(const std::wstring& folder) {
    const size_t slash = folder.size() < 2 ? std::wstring::npos : folder.rfind(L'\\', folder.size() - 2);
    return slash == std::wstring::npos ? folder : folder.substr(0, slash + 1);
}

}  // namespace

bool ParsePackageConfiguration(const std::wstring& text, std::vector<ResoureConfigInfo>* entries) {
    entries->clear();
    for (const std::wstring& line : SplitManifestText(text, L"\r\n")) {
        std::vector<std::wstring> fields = SplitManifestText(line, L"=");
        // This check runs on the raw fields of every line before ParseResourceList. One bad line
        // refuses the whole text.
        if (fields.size() < 2 || !IsHexDigest(fields[1])) return false;
        // The fields as they stand, before the parser clamps them into their types: a length
        // of -1 or a start near 2^63 is a broken list, not a range to ask for.
        const int64_t start = fields.size() > 3 ? ParseManifestInteger(fields[3]) : 0;
        // A missing length becomes 0, which the next check refuses, so every line needs at least
        // five fields; a missing start is allowed and counts as 0.
        const int64_t length = fields.size() > 4 ? ParseManifestInteger(fields[4]) : 0;
        // The last clause tests start + length against the 64-bit limit without computing the sum.
        // For example, start 2^63 - 10 with length 20 is refused.
        if (start < 0 || length <= 0 || length > std::numeric_limits<int32_t>::max() ||
            start > std::numeric_limits<int64_t>::max() - length)
            return false;
    }
    std::vector<ResoureConfigInfo> parsed;
    // A second, typed parse builds the entries; if it fails, the text is refused even though every
    // line passed the field checks.
    if (!ParseResourceList(text, &parsed)) return false;
    bool usable = false;
    std::vector<std::wstring> gameNames;
    std::vector<std::wstring> launcherNames;
    for (const ResoureConfigInfo& entry : parsed) {
        // One entry with a safe name is enough to make the list usable. Entries with unsafe names
        // still go into the name lists for the conflict check.
        usable = usable || IsSafeResourceName(entry.name);
        (IsLauncherCategory(entry.category) ? launcherNames : gameNames).push_back(entry.name);
    }
    if (!usable) return false;
    // Names that meet on disk would make every update fail on the same file, for every player.
    if (FindNameConflict(gameNames, nullptr, nullptr) || FindNameConflict(launcherNames, nullptr, nullptr))
        return false;
    *entries = std::move(parsed);
    return true;
}

CCDNResourceDownloader::CCDNResourceDownloader(CDNDownloaderEvents& events, RequestEnvironment environment)
    : m_events(events), m_environment(std::move(environment)) {}

bool CCDNResourceDownloader::UseEnvironment(RequestEnvironment environment) {
    // Refused while any worker is active; with no dispatcher yet, the environment is simply
    // stored.
    if (m_pDispatcher != nullptr && !m_pDispatcher->IsIdle()) return false;
    // Its idle workers keep the environment they were made with; the next batch makes new ones.
    m_pDispatcher.reset();
    m_environment = std::move(environment);
    return true;
}

std::wstring CCDNResourceDownloader::MakeUrl(int kind, const std::wstring& folder) const {
    // The configuration URL carries the current Unix time as a query, so successive requests have
    // different URLs. The folder is ignored for this kind.
    if (kind == CDNTaskConfig) return m_configUrl + L"?r=" + FormatTimeStamp(m_environment.unixSeconds());
    if (kind == CDNTaskResource || kind == CDNTaskLauncher) {
        return MakePackageDataUrl(m_baseUrl, folder);
    }
    // An unknown kind gets an empty URL.
    return L"";
}

bool CCDNResourceDownloader::StartDownload(const std::vector<ResourceUpdateTaskInfo>& list, int kind) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        // The status starts at 0 and every request result is ORed in, so a batch whose results are
        // all 200 ends with exactly 200.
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
    // The dispatcher is made once, with the environment current at that moment. Its m_pProcessor
    // sends every callback back to this object.
    if (!m_pDispatcher) {
        m_pDispatcher = std::make_unique<DownloaderTaskDispatcher>(m_environment);
        m_pDispatcher->m_pProcessor = this;
        m_pDispatcher->m_nMaxWorkers = 3;
    }
    {
        std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
        m_expectedDigests.clear();
        // If a name appears twice in the list, the later entry's digest wins.
        for (const ResourceUpdateTaskInfo& entry : list) m_expectedDigests[entry.name] = entry.cdnMd5;
    }
    // A launcher batch first removes the old staging folder and package, then marks a new package
    // as being built.
    if (kind == CDNTaskLauncher) {
        fw::RemoveFolderTree(GetLauncherStagingDirectory());
        DeleteLauncherPackage();
        if (!WriteLauncherPackageFlag(kLauncherPackageBuilding)) {
            // Nothing could be packed: the batch fails before any transfer.
            {
                std::lock_guard<fw::OrderedLock> hold(m_statusLock);
                // GetLastError is read right after the failed write, so a disk-full cause can be
                // recognised.
                m_statusOr |= -3;
                m_bBatchDiskFull = m_bBatchDiskFull || IsDiskFullError(::GetLastError());
            }
            // The batch ends here with no tasks added, and the owner still gets its
            // OnBatchFinished through FinishBatch.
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
        // The total below adds the same 32-bit lengths that are requested, so progress and total
        // count the same bytes.
        task.rangeLength = static_cast<uint32_t>(entry.rangeLength);
        tasks.push_back(task);
        std::lock_guard<fw::OrderedLock> hold(m_bytesLock);
        m_totalBytes += static_cast<uint32_t>(entry.rangeLength);
    }
    m_pDispatcher->AddTasks(tasks);
    return true;
}

bool CCDNResourceDownloader::RequestConfig() {
    // Tasks of an earlier batch that are still queued are dropped before the configuration
    // request.
    if (m_pDispatcher) m_pDispatcher->ClearPending();
    // A single task built from default fields; the configuration URL does not depend on them.
    StartDownload({ResourceUpdateTaskInfo()}, CDNTaskConfig);
    return true;
}

DownloadDataProcessor* CCDNResourceDownloader::CreateDataProcessor(const DownloadTaskInfo& task) {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    std::unique_ptr<DownloadDataProcessor> processor;
    if (task.kind == CDNTaskConfig) {
        processor.reset(new CDNResourceConfigDataProcessor(task));
    } else if (task.kind == CDNTaskResource || task.kind == CDNTaskLauncher) {
        // The resource manager never plans an unsafe name; this keeps any other caller from
        // writing outside the target folder.
        if (!IsSafeResourceName(task.name)) return nullptr;
        auto* file = new CDNResourceDataProcessor(task);
        processor.reset(file);
        // Game files go straight into the game folder, while launcher files only go to the staging
        // folder.
        file->m_directory = task.kind == CDNTaskResource ? m_gameDirectory : GetLauncherStagingDirectory();
        // Game files: from the folder that holds game\ (game\ itself may not be a link either);
        // launcher files: from the launcher folder, which holds their working folder.
        file->m_linkBase = task.kind == CDNTaskResource ? ParentFolderOf(m_gameDirectory) : m_launcherDirectory;
        auto digest = m_expectedDigests.find(task.name);
        // With no planned digest, m_expectedMd5 stays unset.
        if (digest != m_expectedDigests.end()) file->m_expectedMd5 = digest->second;
        file->m_onProgress = [this](int64_t delta) { OnProcessorProgress(delta); };
        // The processor's own copy of the task: a segment makes hundreds of processors at once,
        // and a second copy in each callback would double what they hold.
        file->m_onStored = [this, file] { OnFileStored(file->m_info); };
        file->m_pStorer = &m_storer;
    } else {
        return nullptr;
    }
    // A name already in flight (including a second configuration task, whose name is empty) gets
    // no processor. The unique_ptr then deletes the new one.
    if (!m_processors.emplace(task.name, processor.get()).second) return nullptr;
    DownloadDataProcessor* made = processor.release();
    // The owner hears of a task only after its processor is registered; configuration tasks are
    // not reported.
    if (task.kind != CDNTaskConfig) m_events.OnTaskBegin(task);
    return made;
}

void CCDNResourceDownloader::OnTaskResult(const DownloadTaskResultInfo& result) {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    auto found = m_processors.find(result.name);
    // A result for a name with no registered processor is ignored.
    if (found == m_processors.end()) return;
    // Taking ownership here means the processor is deleted when this method returns, after its
    // handler has used it.
    std::unique_ptr<DownloadDataProcessor> processor(found->second);
    m_processors.erase(found);
    if (result.kind == CDNTaskConfig) {
        OnConfigResult(result, processor.get());
    } else if (result.kind == CDNTaskResource || result.kind == CDNTaskLauncher) {
        OnFileResult(result, processor.get());
    }
}

void CCDNResourceDownloader::OnConfigResult(const DownloadTaskResultInfo& result, DownloadDataProcessor* processor) {
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        // This is ORed into the status, but a configuration batch never reaches FinishBatch (see
        // OnAllTasksFinished).
        m_statusOr |= result.result;
    }
    CDNDownloadState state = CDNDownloadRequestFailed;
    std::vector<ResoureConfigInfo> list;
    // Set whenever a configuration answer arrives, whatever its outcome; it is true only for a 200
    // answer whose length was announced.
    m_bConfigComplete =
        result.result == 200 && static_cast<CDNResourceConfigDataProcessor*>(processor)->m_bLengthAnnounced;
    std::string body;
    if (result.result == 200) {
        // A 200 answer whose data cannot be read is reported as CDNDownloadNoContent rather than
        // as a parse failure.
        if (!processor->GetData(&body)) {
            state = CDNDownloadNoContent;
        } else {
            state = ParsePackageConfiguration(TextFromBytes(body), &list) ? CDNDownloadSucceeded
                                                                           : CDNDownloadParseFailed;
        }
    }
    // Reset on every answer, so a failed configuration leaves no release from an earlier one.
    m_packageRelease = LauncherPackageRelease();
    if (state == CDNDownloadSucceeded) {
        m_packageRelease.configuration = static_cast<CDNResourceConfigDataProcessor*>(processor)->m_text;
    }
    if (state != CDNDownloadSucceeded) list.clear();
    fw::Log("configuration ", HostOfAddress(m_configUrl), ": result ", result.result, ", ", body.size(), " bytes, length announced and received ", m_bConfigComplete, ", state ", state, ", ", list.size(), " entries");
    m_events.OnConfigResult(state, list);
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
            // Only the first blocked path of a batch is kept; later failures do not overwrite it.
            if (m_batchBlockedPath.empty()) m_batchBlockedPath = file->BlockedPath();
        }
        // A single failed file stops every transfer of the batch.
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
            // -3 marks a packaging failure; ORed with the request codes, it keeps the batch code
            // from being 200.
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
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    // Launcher files are not reported here; OnFileResult reports them once they have been written
    // into the package.
    if (task.kind == CDNTaskResource) m_events.OnFileDownloaded(task, CDNDownloadSucceeded);
}

void CCDNResourceDownloader::OnSegmentFinished(const SegmentDownloadTaskInfo& segment) {
    // A segment with no tasks has no kind to report, so nothing is sent.
    if (segment.tasks.empty()) return;
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    m_events.OnSegmentFinished(segment.tasks.front().kind);
}

void CCDNResourceDownloader::OnAllTasksFinished() {
    // A configuration batch reports through OnConfigResult only, never through OnBatchFinished.
    if (m_batchKind == CDNTaskConfig) return;
    FinishBatch();
}

void CCDNResourceDownloader::FinishBatch() {
    int32_t code;
    {
        std::lock_guard<fw::OrderedLock> hold(m_statusLock);
        // Disk-full overrides the ORed code. Otherwise, results of 200 and 404 give 0xC8 | 0x194 =
        // 0x1DC = 476, which is not 200, so the batch fails. A batch whose status was never set
        // beyond 0 also fails.
        code = m_bBatchDiskFull ? kBatchCodeDiskFull : m_statusOr;
    }
    // The staging folder is removed whether the batch succeeded or not.
    if (m_batchKind == CDNTaskLauncher) fw::RemoveFolderTree(GetLauncherStagingDirectory());
    fw::Log("batch of ", BatchName(m_batchKind), " ended with ", code, code == kBatchCodeDiskFull ? " (the disk is full)" : code == 200 ? " (every file in place)" : " (the codes of its failed requests, ORed)");
    if (code == 200) {
        m_events.OnBatchFinished(CDNDownloadSucceeded, m_batchKind, 200);
        return;
    }
    // A failed launcher batch leaves no package behind.
    if (m_batchKind == CDNTaskLauncher) DeleteLauncherPackage();
    m_events.OnBatchFinished(CDNDownloadRequestFailed, m_batchKind, code);
}

bool CCDNResourceDownloader::IsIdle() const {
    // No dispatcher yet means nothing has run, which counts as idle.
    return !m_pDispatcher || m_pDispatcher->IsIdle();
}

void CCDNResourceDownloader::StopAll() {
    if (m_pDispatcher) m_pDispatcher->StopAll();
}

bool CCDNResourceDownloader::IsConfigurationComplete() {
    std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
    return m_bConfigComplete;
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
    // The build path is the package path with kDownloadSuffix appended.
    return GetLauncherPackagePath() + kDownloadSuffix;
}

LauncherPackageBuilder CCDNResourceDownloader::PackageBuilder() const {
    // A new builder is made from the current paths on each call; no builder state is kept between
    // calls.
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
    LauncherPackageRelease release;
    {
        std::lock_guard<fw::ReentrantOrderedLock> hold(m_processorLock);
        // The release is copied under the lock, and the builder then runs on the copy without
        // holding the lock.
        release = m_packageRelease;
    }
    return PackageBuilder().Complete(release);
}

void CCDNResourceDownloader::DeleteLauncherPackage() { PackageBuilder().Delete(); }
