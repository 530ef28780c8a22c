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
    // The configuration's release statement refused it (or was missing where one is required),
    // or the trust file could not be kept: the configuration is not used.
    CDNDownloadRefused = 5,
};

// The `kind` of a DownloadTaskInfo and of a batch.
enum CDNTaskKind {
    CDNTaskConfig = 1,
    CDNTaskResource = 2,
    CDNTaskLauncher = 3,
    // The release statement beside the configuration, fetched before it.
    CDNTaskStatement = 4,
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
    // The wanted content's BLAKE2b-256 (64 hex digits) and unpacked size, when the configuration
    // line carries them (empty and -1 otherwise); the file is then checked against these
    // instead of cdnMd5.
    std::wstring cdnStrongDigest;
    int64_t cdnSize = -1;
    int32_t operation = 0;
    std::wstring folder;
    int64_t rangeStart = -1;  // -1: the whole resource
    int32_t rangeLength = 0;
};
