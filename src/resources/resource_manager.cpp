#include "resources/resource_manager.h"

#include <windows.h>

#include "app/local_layout.h"
#include "app/text_helpers.h"
#include "framework/file.h"
#include "framework/log.h"
#include "handover/launcher_package.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/file_store.h"

namespace {

std::vector<ResoureConfigInfo> Entries(const ResourceMap& map) {
    std::vector<ResoureConfigInfo> list;
    for (const auto& item : map) list.push_back(item.second);
    return list;
}

}  // namespace

CResourceManager* CResourceManager::GetInstance() {
    static CResourceManager* instance = new CResourceManager();
    return instance;
}

CResourceManager::CResourceManager() = default;

void CResourceManager::Report(ResourceManagerProgressState state, ResourceManagerProgressInfoBase* info) {
    if (m_sink) m_sink(state, info);
}

void CResourceManager::Reset() {
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    m_localResources.clear();
    m_localLauncher.clear();
    m_cdnResources.clear();
    m_cdnLauncher.clear();
    m_gameDirectory.clear();
    m_rootDirectory.clear();
    m_launcherDirectory.clear();
    m_configUrl.clear();
    m_baseUrl.clear();
}

bool CResourceManager::Start(ProgressCallback sink, const std::wstring& launcherDirectory,
                             const std::wstring& rootDirectory, const std::wstring& packageUrl) {
    // Idle means the last worker has left the dispatcher's lists (under its lock) after its last
    // report: none is calling the sink now, and none that could is left.
    if (!m_downloader.IsIdle()) return false;
    m_sink = std::move(sink);
    Reset();
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        m_rootDirectory = rootDirectory;
        m_gameDirectory = GameDirectoryIn(rootDirectory);
        m_launcherDirectory = launcherDirectory;
        m_configUrl = packageUrl;
        for (auto& c : m_configUrl) {
            if (c == L'\\') c = L'/';
        }
        m_baseUrl = GetPackageBaseUrl(packageUrl);
    }
    LoadLocalResourceInfo();
    LoadLauncherInfo();
    ConnectDownloader();
    RequestCdnInfo();
    return true;
}

void CResourceManager::LoadLocalResourceInfo() {
    Report(ProgressLocalCheckBegin);
    std::vector<ResoureConfigInfo> entries;
    LoadResourceList(m_rootDirectory + kGameManifestFileName, &entries);
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        InsertSafeEntries(entries, &m_localResources);
    }
    Report(ProgressLocalCheckEnd);
}

void CResourceManager::LoadLauncherInfo() {
    Report(ProgressLauncherCheckBegin);
    std::vector<ResoureConfigInfo> entries;
    LoadResourceList(m_launcherDirectory + kLauncherManifestFileName, &entries);
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        InsertSafeEntries(entries, &m_localLauncher);
    }
    Report(ProgressLauncherCheckEnd);
}

void CResourceManager::ConnectDownloader() {
    // The downloader is idle (Start checked): no worker reads these meanwhile.
    m_downloader.m_configUrl = m_configUrl;
    m_downloader.m_baseUrl = m_baseUrl;
    m_downloader.m_gameDirectory = m_gameDirectory;
    m_downloader.m_launcherDirectory = m_launcherDirectory;
}

void CResourceManager::RequestCdnInfo() {
    Report(ProgressServerCompareBegin);
    m_downloader.RequestConfig();
}

void CResourceManager::OnConfigResult(CDNDownloadState state, std::vector<ResoureConfigInfo>& list) {
    m_launcherDownloads.clear();
    m_launcherRemovals.clear();
    m_resourceDownloads.clear();
    m_resourceRemovals.clear();
    if (state == CDNDownloadNoContent) {
        Report(ProgressServerFetchFailed);
        return;
    }
    if (state == CDNDownloadParseFailed) {
        Report(ProgressServerUnpackFailed);
        return;
    }
    if (state != CDNDownloadSucceeded) {
        Report(ProgressServerCompareFailed);
        return;
    }
    Report(ProgressServerCompareEnd);
    const bool complete = m_downloader.IsConfigurationComplete();
    int64_t total = 0;
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        std::vector<ResoureConfigInfo> launcher;
        std::vector<ResoureConfigInfo> game;
        for (const ResoureConfigInfo& entry : list) (IsLauncherCategory(entry.category) ? launcher : game).push_back(entry);
        InsertSafeEntries(launcher, &m_cdnLauncher);
        InsertSafeEntries(game, &m_cdnResources);
        PlanUpdate(m_localLauncher, m_cdnLauncher, m_launcherDownloads, m_launcherRemovals, L"");
        PlanUpdate(m_localResources, m_cdnResources, m_resourceDownloads, m_resourceRemovals, m_gameDirectory);
        // A list without an announced length that ends after a whole line looks complete; every
        // installed file after the cut would be deleted. So would every game file for a list of
        // launcher files only. Files are deleted only for a whole list that names the game.
        m_bRemovalsAllowed = complete && !m_cdnResources.empty();
        if (!m_bRemovalsAllowed) m_resourceRemovals.clear();
        for (const auto& task : m_launcherDownloads) total += static_cast<uint32_t>(task.rangeLength);
        for (const auto& task : m_resourceDownloads) total += static_cast<uint32_t>(task.rangeLength);
        fw::Log("plan: ", m_cdnResources.size(), " game and ", m_cdnLauncher.size(), " launcher files listed; fetch ", m_launcherDownloads.size(), " launcher and ", m_resourceDownloads.size(), " game files, ", total, " bytes; remove ", m_resourceRemovals.size(), " game files (removals allowed ", m_bRemovalsAllowed, ", list whole ", complete, ")");
    }
    SaveLocalResourceInfo();
    if (total != 0) {
        RequestDownloadTotalSizeNoticeInfo info(total);
        Report(ProgressDownloadSizeKnown, &info);
        return;
    }
    bool started = false;
    StartLauncherUpdate(started);
    if (!started) StartResourceUpdate();
}

bool CResourceManager::StartLauncherUpdate(bool& started) {
    started = false;
    if (m_launcherDownloads.empty()) return true;
    started = true;
    Report(ProgressLauncherUpdateBegin);
    m_downloader.StartDownload(m_launcherDownloads, CDNTaskLauncher);
    return true;
}

bool CResourceManager::StartResourceUpdate() {
    // A removal never passes through a link (from the folder that holds game\ on): it would
    // delete whatever lies where the link leads. Before anything is deleted, a link on the way
    // of any removal fails the update naming the link, as a folder in the way does.
    for (const ResourceUpdateTaskInfo& removal : m_resourceRemovals) {
        std::wstring link;
        if (FindLinkOnPath(m_rootDirectory, m_gameDirectory + removal.name, &link)) {
            ResourceManagerUpdateErrorInfo info(kBatchCodeBlocked);
            info.blockedPath = link;
            Report(ProgressServerLoadFailed, &info);
            return false;
        }
    }
    for (const ResourceUpdateTaskInfo& removal : m_resourceRemovals) {
        const std::wstring path = m_gameDirectory + removal.name;
        if (!fw::PathPresent(path)) continue;
        DeleteFileW(path.c_str());
        // A folder emptied by the removals goes too: a later version may have a file of its name.
        RemoveEmptyFoldersAbove(path, m_gameDirectory);
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        m_localResources.erase(removal.name);
    }
    {
        // The files about to be replaced lose their digests in version.txt before any of them is
        // touched: a file replaced and then cut off from its new record by a crash is fetched
        // again at the next start, never kept under its old digest (which a rollback of the CDN
        // would find current).
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        for (const ResourceUpdateTaskInfo& download : m_resourceDownloads) {
            auto installed = m_localResources.find(download.name);
            if (installed != m_localResources.end()) installed->second.md5.clear();
        }
    }
    // version.txt follows the deletions at once: the launcher ends right after the game starts,
    // and nothing else would save before the next run.
    SaveLocalResourceInfo();
    if (!m_resourceDownloads.empty()) {
        Report(ProgressGameUpdateBegin);
        m_downloader.StartDownload(m_resourceDownloads, CDNTaskResource);
    } else {
        Report(ProgressResourcesReady);
    }
    return true;
}

void CResourceManager::OnTaskBegin(const DownloadTaskInfo& /*task*/) {}

void CResourceManager::OnFileDownloaded(const DownloadTaskInfo& task, CDNDownloadState state) {
    if (state != CDNDownloadSucceeded) return;
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        ResourceMap* cdn = nullptr;
        ResourceMap* local = nullptr;
        if (task.kind == CDNTaskResource) {
            cdn = &m_cdnResources;
            local = &m_localResources;
        } else if (task.kind == CDNTaskLauncher) {
            cdn = &m_cdnLauncher;
            local = &m_localLauncher;
        } else {
            return;
        }
        auto wanted = cdn->find(task.name);
        if (wanted == cdn->end()) return;
        auto installed = local->find(task.name);
        if (installed != local->end()) {
            installed->second.md5 = wanted->second.md5;
        } else {
            local->emplace(task.name, wanted->second);
        }
        if (task.kind != CDNTaskResource) return;
        m_bRecordsWaiting = true;
    }
    // The save takes m_lock itself; a save by another thread meanwhile has taken this record.
    SaveIfRecordsWait(SaveClockMs() - m_lastSaveTick >= kSaveIntervalMs);
}

void CResourceManager::OnBatchFinished(CDNDownloadState state, int kind, int code) {
    if (kind == CDNTaskLauncher) {
        const bool packed = state == CDNDownloadSucceeded && WriteLauncherManifestRecord();
        fw::Log("self-update: launcher.tmp ", packed ? "complete, the restart may install it" : "not made: deleted", " (batch code ", code, ")");
        if (packed) {
            Report(ProgressLauncherUpdated);
        } else {
            // A package that could not be completed is no package: the restart must not find it.
            m_downloader.DeleteLauncherPackage();
            Report(ProgressLauncherLoadFailed);
        }
    } else if (kind == CDNTaskResource) {
        // Failed or not, every file stored by the batch is recorded on disk now.
        SaveLocalResourceInfo();
        if (state == CDNDownloadSucceeded) {
            Report(ProgressResourcesReady);
        } else {
            ResourceManagerUpdateErrorInfo info(code);
            info.blockedPath = m_downloader.GetBatchBlockedPath();
            Report(ProgressServerLoadFailed, &info);
        }
    }
}

void CResourceManager::OnDownloadProgress(int64_t downloaded, int64_t total) {
    ResourceManagerUpdateProgressInfo info(downloaded, total);
    Report(ProgressDownloadProgress, &info);
    SaveIfRecordsWait(SaveClockMs() - m_lastSaveTick >= kSaveIntervalMs);
}

void CResourceManager::OnSegmentFinished(int kind) {
    if (kind == CDNTaskResource) SaveIfRecordsWait(true);
}

void CResourceManager::SaveIfRecordsWait(bool due) {
    if (due && m_bRecordsWaiting) SaveLocalResourceInfo();
}

void CResourceManager::SaveLocalResourceInfo() {
    // Held while the map is read and the file replaced: a worker recording a stored file
    // waits, and two saves never share the temporary file.
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    if (m_localResources.empty() || m_rootDirectory.empty()) return;
    std::wstring text;
    SerializeResourceList(Entries(m_localResources), &text);
    // The file store replaces the file in one step: a process killed meanwhile leaves the
    // previous version.txt whole. A failed write leaves the records waiting; the next save
    // tries again.
    if (WriteTextFile(m_rootDirectory + kGameManifestFileName, text)) {
        m_bRecordsWaiting = false;
        m_lastSaveTick = SaveClockMs();
    } else {
        fw::Log("version.txt could not be written, win32 error ", ::GetLastError());
    }
}

bool CResourceManager::WriteLauncherManifestRecord() {
    std::wstring text;
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        // A launcher batch that succeeded has recorded its files; without them there is no
        // manifest to close the package with.
        if (m_localLauncher.empty()) return false;
        SerializeResourceList(Entries(m_localLauncher), &text);
    }
    CCDNResourceDownloader* downloader = &m_downloader;
    std::string record;
    // Every step checked: the flag says complete only over whole records, and the package takes
    // the name launcher.tmp only once it is on the disk.
    return MakeLauncherManifestRecord(text, &record) && downloader->WriteLauncherPackage(record, true) &&
           downloader->WriteLauncherPackageFlag(kLauncherPackageComplete) && downloader->CompleteLauncherPackage();
}

std::wstring CResourceManager::GetResourceHash() {
    std::wstring root;
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        root = m_rootDirectory;
    }
    if (root.empty()) return L"";
    return ComputeResourceHash(root);
}
