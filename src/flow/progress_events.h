#pragma once

// What the launcher window does with each event of the update, as data: the status text, the
// bar's fraction and the action that follows, decided from the state and its record alone. The
// window applies the answer; the table tests read it without a window.

#include <cstdint>
#include <string>

#include "net/progress_info_base.h"

// The notice result travels on the same message as the resource manager's states.
inline constexpr int kProgressNoticeResult = 20;

enum class ProgressFollowUp {
    None,
    CheckDiskSpace,     // then the downloads: totalBytes
    ErrorBox,           // the status text in a box with "重试" / "退出"
    ErrorBoxWithCacheOffer,  // the same; "退出" then offers to delete version.txt
    LauncherUpdatedBox, // the restart box, then the restart timer
    LaunchTimer,        // the game starts shortly
    NoticeResult,       // the notice answer: HandleNoticeResult with the record
    RecordCounts,       // downloadedBytes, totalBytes and sizeText become the line's counts
};

// Where the update stands after an event: still running, or the end it reached. A runner without
// windows (qxupdate) ends on it; the window follows the follow-up instead.
enum class UpdateOutcome {
    Running,
    GameReady,            // 19
    LauncherUpdated,      // 18: launcher.tmp waits for the restart
    ConfigRequestFailed,  // 8
    ConfigEmpty,          // 9
    ConfigNotPackage,     // 10
    ConfigRefused,        // 22: the release statement refused the configuration
    GameFilesFailed,      // 12
    LauncherFilesFailed,  // 14
};

struct ProgressEventAction {
    bool downloading = false;  // the speed line runs after this event
    bool setsStatus = false;
    std::wstring status;
    bool setsProgress = false;
    float progress = 0.0f;
    bool resetsStageKey = false;
    ProgressFollowUp followUp = ProgressFollowUp::None;
    int64_t totalBytes = 0;       // CheckDiskSpace, RecordCounts
    int64_t downloadedBytes = 0;  // RecordCounts
    std::wstring sizeText;        // RecordCounts
    UpdateOutcome outcome = UpdateOutcome::Running;
};

// What the launcher window shows of the update, as one value: the flow's decisions change it
// (ApplyProgressEvent, StartDownloadRun, ...) and the window shows it (the bar, the speed line,
// the taskbar).
struct DownloadState {
    int64_t downloaded = 0;          // bytes of the running batch so far, from the last progress event
    int64_t total = 0;               // bytes of the running batch
    bool downloading = false;        // the speed line runs
    bool waitingForNetwork = false;  // the speed line shows the waiting text
    int stageKey = 0;                // picks the speed line's template
    int retryCount = 0;              // how often the player chose "重试"
    std::wstring sizeText;           // "done/total" of the last progress event
    float progress = 0.0f;           // the bar's fraction, shown at the next bar tick
};

// The state after one event's action (the status text and the follow-up are the window's).
void ApplyProgressEvent(const ProgressEventAction& action, DownloadState* state);
// A successful notice answer starts a new run: nothing downloaded and no download running.
void StartDownloadRun(DownloadState* state);

// The action for one event. States 7, 17 and 20 act only with their record; every state sets
// whether the speed line runs (11, 13 and 17 do), also those that do nothing else.
ProgressEventAction DecideProgressEvent(int state, const ResourceManagerProgressInfoBase* record);

// The fraction downloaded of a batch: 0 while its total is unknown (0 or less).
float ProgressFraction(int64_t downloaded, int64_t total);
// The bar's fraction kept within 0..1; a value that is not a number shows an empty bar.
float ClampProgress(float progress);
