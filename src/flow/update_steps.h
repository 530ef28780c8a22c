#pragma once

// The steps between the comparison and the downloads, and the stop, as the launcher window and
// qxupdate both take them: the free-space check of the volume, the wait until the downloader's
// previous batch has ended, the launcher's own files first (else the game files), and the stop
// that keeps what was stored.

#include <cstdint>
#include <functional>
#include <string>

// The root of the folder's volume: the folder up to and including its first backslash ("C:\");
// the folder itself when it has none.
std::wstring VolumeRootOf(const std::wstring& folder);

// Free bytes of the volume at a root; false when they cannot be read.
using FreeSpaceQuery = std::function<bool(const std::wstring& root, uint64_t* freeBytes)>;
// The volume's total free bytes (not only those available to this user), as the system reports.
bool QueryVolumeFreeBytes(const std::wstring& root, uint64_t* freeBytes);

enum class FreeSpaceVerdict {
    Enough,
    Unknown,  // the free space could not be read
    Short,    // missingBytes more are needed
};

struct FreeSpaceCheck {
    FreeSpaceVerdict verdict = FreeSpaceVerdict::Unknown;
    std::wstring root;
    uint64_t missingBytes = 0;
};

// Whether totalBytes (taken as unsigned) fit on the volume of the folder.
FreeSpaceCheck CheckFreeSpace(const std::wstring& folder, int64_t totalBytes,
                              const FreeSpaceQuery& query = QueryVolumeFreeBytes);
// The box text of a shortfall: the root and the missing size.
std::wstring DiskShortfallText(const FreeSpaceCheck& check);

// True when no worker of the CDN downloader is active, so the next batch (or the next run) is
// not taken up by a worker of the previous one.
bool IsDownloaderIdle();
// Waits until IsDownloaderIdle, calling pause between the checks.
void WaitForIdleDownloader(const std::function<void()>& pause);

// The downloads, once the space is there and the downloader idle: the launcher's own files when
// any differ, otherwise the game files.
void StartUpdateBatches();

// How long a stop waits for the transfers to end before it keeps what it has.
constexpr uint64_t kStopWaitMs = 10000;
// Whether a stop may go on waiting: pauses once and says whether limitMs have not yet passed,
// measured on tickMs from the first call.
std::function<bool()> StopWaitUpTo(uint64_t limitMs, std::function<void()> pause, std::function<uint64_t()> tickMs);
std::function<bool()> StopWaitUpTo(uint64_t limitMs);

// What closing does to the update: the transfers stop, version.txt keeps every file recorded so
// far, and once the transfers have ended (while keepWaiting says so) version.txt is saved again with
// every file they put in place meanwhile, and the old digests of the files a stopped game batch
// never replaced.
void StopUpdate(const std::function<bool()>& keepWaiting);
