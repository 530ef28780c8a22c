#pragma once

// Values shared by the CDN downloader and the resource manager: what one planned file update
// is, how a CDN request ended, and which kind of batch a task belongs to.

#include <cstdint>
#include <string>

enum CDNDownloadState {
    CDNDownloadSucceeded = 1,
    CDNDownloadRequestFailed = 2,
    CDNDownloadNoContent = 3,
    CDNDownloadParseFailed = 4,
};

// The `kind` of a DownloadTaskInfo and of a batch.
enum CDNTaskKind {
    CDNTaskConfig = 1,
    CDNTaskResource = 2,
    CDNTaskLauncher = 3,
};

// The code of a file batch that failed because a file, or launcher.tmp, could not be written
// for want of disk space. It stands instead of the OR of the batch's result codes, in which
// the cancellations of the other transfers would hide it.
constexpr int32_t kBatchCodeDiskFull = -6;
// The code of a game update that stopped before any transfer because a removal's path passes
// through a link (named as the blocked path): the code a download refused the same way gets,
// the processor's refusal of the response.
constexpr int32_t kBatchCodeBlocked = -5;

enum UpdateOperation {
    UpdateOpAdd = 1,
    UpdateOpRemove = 2,
    UpdateOpChange = 3,
};

struct ResourceUpdateTaskInfo {
    std::wstring name;
    std::wstring localMd5;  // empty when the file is new (or its file went missing)
    std::wstring cdnMd5;    // for a removal: the local digest
    int32_t operation = 0;
    std::wstring folder;
    int64_t rangeStart = -1;  // -1: the whole resource
    int32_t rangeLength = 0;
};
