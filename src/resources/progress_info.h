#pragma once

// What the resource manager reports through its progress callback. Records live on the
// reporter's stack for the duration of the call; a receiver that keeps one Clone()s it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/progress_info_base.h"
#include "resources/package_configuration.h"

enum ResourceManagerProgressState {
    ProgressLocalCheckBegin = 1,
    ProgressLocalCheckEnd = 2,
    ProgressLauncherCheckBegin = 3,
    ProgressLauncherCheckEnd = 4,
    ProgressServerCompareBegin = 5,
    ProgressServerCompareEnd = 6,
    ProgressDownloadSizeKnown = 7,
    ProgressServerCompareFailed = 8,
    ProgressServerFetchFailed = 9,
    ProgressServerUnpackFailed = 10,
    ProgressGameUpdateBegin = 11,
    ProgressServerLoadFailed = 12,
    ProgressLauncherUpdateBegin = 13,
    ProgressLauncherLoadFailed = 14,
    ProgressDownloadProgress = 17,
    ProgressLauncherUpdated = 18,
    ProgressResourcesReady = 19,
    // The configuration was not used: its release statement refused it, or none was there where
    // the build requires one (a ReleaseRefusedInfo says why).
    ProgressServerConfigRefused = 22,
};

// How the package configuration was read (sent with ProgressServerCompareEnd): its size in
// bytes, the entries taken from it and the lines left out, the first few of them as they stand.
struct ConfigurationReadInfo : ResourceManagerProgressInfoBase {
    int64_t configBytes = 0;
    size_t entryCount = 0;
    size_t skippedLines = 0;
    std::vector<SkippedConfigurationLine> firstSkipped;

    ResourceManagerProgressInfoBase* Clone() const override { return new ConfigurationReadInfo(*this); }
};

struct RequestDownloadTotalSizeNoticeInfo : ResourceManagerProgressInfoBase {
    int64_t totalBytes = 0;  // launcher and game together

    RequestDownloadTotalSizeNoticeInfo() = default;
    explicit RequestDownloadTotalSizeNoticeInfo(int64_t total) : totalBytes(total) {}
    ResourceManagerProgressInfoBase* Clone() const override { return new RequestDownloadTotalSizeNoticeInfo(*this); }
};

struct ResourceManagerUpdateProgressInfo : ResourceManagerProgressInfoBase {
    int64_t downloadedBytes = 0;  // of the running batch only
    int64_t totalBytes = 0;

    ResourceManagerUpdateProgressInfo() = default;
    ResourceManagerUpdateProgressInfo(int64_t downloaded, int64_t total)
        : downloadedBytes(downloaded), totalBytes(total) {}
    ResourceManagerProgressInfoBase* Clone() const override { return new ResourceManagerUpdateProgressInfo(*this); }
};

struct ResourceManagerUpdateErrorInfo : ResourceManagerProgressInfoBase {
    int32_t errorCode = 0;  // the OR of the failed batch's result codes, or kBatchCodeDiskFull
    // A file or folder that stood where a file of the batch must go and could not give way
    // (a folder holding files, for instance); empty when nothing stood in the way.
    std::wstring blockedPath;

    ResourceManagerUpdateErrorInfo() = default;
    explicit ResourceManagerUpdateErrorInfo(int32_t code) : errorCode(code) {}
    ResourceManagerProgressInfoBase* Clone() const override { return new ResourceManagerUpdateErrorInfo(*this); }
};

struct ReleaseRefusedInfo : ResourceManagerProgressInfoBase {
    std::string reason;  // a few English words, e.g. "release statement expired"

    ReleaseRefusedInfo() = default;
    explicit ReleaseRefusedInfo(std::string why) : reason(std::move(why)) {}
    ResourceManagerProgressInfoBase* Clone() const override { return new ReleaseRefusedInfo(*this); }
};
// What the launcher's log and qxupdate say of a configuration with lines left out: first
// "skippedLines=N entries=M", then "skipped line L (reason): text" for each line shown, as UTF-8.
// Empty when no line was left out.
std::vector<std::string> DescribeSkippedLines(const ConfigurationReadInfo& info);

// Short upper-camel name of a state ("ProgressResourcesReady"), for console output and tests.
const char* ProgressStateName(int state);
