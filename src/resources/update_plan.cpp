/*
 * Turns the installed and the published resource maps into two task lists: files to download (new,
 * or with a different MD5) and files to delete (installed but no longer published).
 * InsertSafeEntries builds such maps from parsed entries and drops unsafe names. PlanUpdate
 * compares the maps by name, after first clearing the local digest of any entry that is missing on
 * disk so that it is fetched again.
 */
#include "resources/update_plan.h"

#include "framework/file.h"
#include "resources/file_store.h"
#include "resources/resource_name.h"

namespace {

ResourceUpdateTaskInfo MakeTask(const ResoureConfigInfo& entry, const std::wstring& localMd5,
                                const std::wstring& cdnMd5, int32_t operation) {
    ResourceUpdateTaskInfo task;
    task.name = entry.name;
    task.localMd5 = localMd5;
    task.cdnMd5 = cdnMd5;
    task.operation = operation;
    task.folder = entry.folder;
    task.rangeStart = entry.rangeStart;
    task.rangeLength = entry.rangeLength;
    // A removal carries no wanted content, so its cdnStrongDigest stays empty and its cdnSize
    // stays -1.
    if (operation != UpdateOpRemove) {
        task.cdnStrongDigest = entry.strongDigest;
        task.cdnSize = entry.size;
    }
    return task;
}

}  // namespace

void PlanUpdate(ResourceMap& local, const ResourceMap& cdn, std::vector<ResourceUpdateTaskInfo>& downloads,
                std::vector<ResourceUpdateTaskInfo>& removals, const std::wstring& checkDirectory) {
    if (!checkDirectory.empty()) {
        // A folder of that name counts as present, as the launcher's existence test always did.
        for (auto& item : local) {
            // The key is appended to checkDirectory directly, so checkDirectory must end in a
            // separator. A cleared digest differs from any non-empty CDN digest, so a missing file
            // is planned as a change with an empty localMd5.
            if (!fw::PathPresent(checkDirectory + item.first)) item.second.md5.clear();
        }
    }
    for (const auto& item : cdn) {
        const ResoureConfigInfo& wanted = item.second;
        auto installed = local.find(item.first);
        if (installed == local.end()) {
            downloads.push_back(MakeTask(wanted, L"", wanted.md5, UpdateOpAdd));
        } else if (installed->second.md5 != wanted.md5) {
            downloads.push_back(MakeTask(wanted, installed->second.md5, wanted.md5, UpdateOpChange));
        }
    }
    for (const auto& item : local) {
        if (cdn.find(item.first) == cdn.end()) {
            // The removal's cdnMd5 is the local digest. It is empty when the file was already
            // found missing above.
            removals.push_back(MakeTask(item.second, L"", item.second.md5, UpdateOpRemove));
        }
    }
}

void InsertSafeEntries(const std::vector<ResoureConfigInfo>& entries, ResourceMap* map) {
    for (const ResoureConfigInfo& entry : entries) {
        // An unsafe name from any source is neither fetched, written nor deleted.
        if (!IsSafeResourceName(entry.name)) continue;
        // emplace keeps the first entry of a name, so later duplicates are ignored.
        map->emplace(entry.name, entry);
    }
}
