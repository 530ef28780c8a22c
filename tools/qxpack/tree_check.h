#pragma once

// Reading a served tree as the launcher would, before its notice is switched to a release
// (VerifyTree), and finding the package files no recent release uses any more (PruneTree).
//
// A tree's configurations are the files in its folders that hold no package file (signature
// statements "*.minisig" and unfinished "*.partial" files aside). Releases are ordered by the
// time their configuration was last written, oldest first (equal times by name): qxpack writes
// each configuration once, when it packs the release.

#include <cstdint>
#include <string>
#include <vector>

struct TreeConfiguration {
    std::wstring path;      // relative to the tree: "config\qx_config.txt"
    int64_t writeTime = 0;  // FILETIME units
};

// The tree's configurations, oldest release first.
bool ListConfigurations(const std::wstring& tree, std::vector<TreeConfiguration>* configurations,
                        std::vector<std::wstring>* errors);

struct DownloadFigures {
    int64_t files = 0;
    int64_t bytes = 0;  // package bytes, the sum of the ranges
};

struct ConfigurationReport {
    std::wstring path;
    int64_t files = 0;
    int64_t packageFiles = 0;
    std::vector<std::wstring> problems;  // empty when the release is whole
    std::wstring previous;               // the release a player updates from; empty for none
    DownloadFigures fromPrevious;        // what that player fetches
    DownloadFigures fresh;               // what a new player fetches
};

// Checks one configuration (`only`, relative to the tree) or every one: each line's package file
// exists and holds its range; each range is one whole gzip member whose content has the line's
// digest (and the further digest fields the line carries); no name stands twice, and no two
// names meet on a disk that ignores letter case. `previous` (relative to the tree) names the
// release players update from; by default the one before each configuration.
bool VerifyTree(const std::wstring& tree, const std::wstring& only, const std::wstring& previous,
                std::vector<ConfigurationReport>* reports, std::vector<std::wstring>* errors);

struct PruneReport {
    std::vector<std::wstring> keptConfigurations;
    std::vector<std::wstring> oldConfigurations;  // older than the kept ones: they go with their files
    std::vector<std::wstring> unusedPackageFiles;  // relative to the tree
    int64_t unusedBytes = 0;
};

// The package files that none of the newest `keep` configurations uses, and the older
// configurations (and their signature statements), which could no longer be served whole once
// those files are gone. With `remove` set they are deleted, and folders left empty with them.
// Nothing is deleted when a kept configuration cannot be read or names a missing package file.
bool PruneTree(const std::wstring& tree, int keep, bool remove, PruneReport* report,
               std::vector<std::wstring>* errors);
