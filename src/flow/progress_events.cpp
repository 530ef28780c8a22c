/*
 * Turns each numbered progress state from the resource manager, with its optional record, into a
 * ProgressEventAction that holds a status text, a progress fraction, a follow-up and an outcome.
 * DecideProgressEvent only builds the action, and ApplyProgressEvent then copies parts of it into
 * a DownloadState. Records are identified by dynamic_cast, so a null record or one of the wrong
 * type leaves the action at its defaults. StartDownloadRun clears the counts before a new run.
 */
#include "flow/progress_events.h"

#include <cmath>

#include "flow/flow_texts.h"
#include "flow/text_format.h"
#include "net/notice_result.h"
#include "resources/progress_info.h"

namespace {

ProgressEventAction Status(const std::wstring& text, float progress) {
    ProgressEventAction action;
    action.setsStatus = true;
    action.status = text;
    action.setsProgress = true;
    action.progress = progress;
    return action;
}

ProgressEventAction Error(const std::wstring& text, UpdateOutcome outcome) {
    // Every error fills the bar (1.0) and asks for the plain error box. A caller may then replace
    // the follow-up, as the load failure does.
    ProgressEventAction action = Status(text, 1.0f);
    action.followUp = ProgressFollowUp::ErrorBox;
    action.outcome = outcome;
    return action;
}

}  // namespace

float ProgressFraction(int64_t downloaded, int64_t total) {
    // A total of zero or less gives 0 instead of a division. The division is done in double before
    // narrowing to float: 512 of 2048 gives 0.25.
    if (total <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(downloaded) / static_cast<double>(total));
}

float ClampProgress(float progress) {
    // NaN is tested first because every comparison with NaN is false, so NaN would otherwise pass
    // through unchanged.
    if (std::isnan(progress) || progress < 0.0f) return 0.0f;
    if (progress > 1.0f) return 1.0f;
    return progress;
}

ProgressEventAction DecideProgressEvent(int state, const ResourceManagerProgressInfoBase* record) {
    ProgressEventAction action;
    switch (state) {
    case ProgressLocalCheckBegin:
        action = Status(kStatusLocalCheckBegin, 0.0f);
        action.resetsStageKey = true;
        break;
    case ProgressLocalCheckEnd: action = Status(kStatusLocalCheckEnd, 1.0f); break;
    case ProgressServerCompareBegin: action = Status(kStatusServerCompareBegin, 0.0f); break;
    case ProgressServerCompareEnd: action = Status(kStatusServerCompareEnd, 1.0f); break;
    case ProgressDownloadSizeKnown:
        // Without a size record there is no disk check, and the action keeps its defaults.
        if (const auto* size = dynamic_cast<const RequestDownloadTotalSizeNoticeInfo*>(record)) {
            action.followUp = ProgressFollowUp::CheckDiskSpace;
            action.totalBytes = size->totalBytes;
        }
        break;
    case ProgressServerCompareFailed: action = Error(kStatusServerCompareFailed, UpdateOutcome::ConfigRequestFailed); break;
    case ProgressServerFetchFailed: action = Error(kStatusServerFetchFailed, UpdateOutcome::ConfigEmpty); break;
    case ProgressServerUnpackFailed: action = Error(kStatusServerUnpackFailed, UpdateOutcome::ConfigNotPackage); break;
    // A configuration that is not the publisher's is one the launcher could not compare with:
    // the comparison's box, with "重试", and nothing of the configuration used.
    case ProgressServerConfigRefused: action = Error(kStatusServerCompareFailed, UpdateOutcome::ConfigRefused); break;
    case ProgressGameUpdateBegin: action = Status(kStatusGameUpdateBegin, 0.0f); break;
    case ProgressServerLoadFailed: {
        const auto* error = dynamic_cast<const ResourceManagerUpdateErrorInfo*>(record);
        // A missing or mistyped record gives the status "加载服务器资源失败_Code:999999".
        const int code = error != nullptr ? error->errorCode : kMissingErrorCode;
        action = Error(FillPlaceholders(kStatusServerLoadFailedFormat, {std::to_wstring(code)}),
                       UpdateOutcome::GameFilesFailed);
        // This replaces the plain ErrorBox follow-up that Error set.
        action.followUp = ProgressFollowUp::ErrorBoxWithCacheOffer;
        break;
    }
    case ProgressLauncherUpdateBegin: action = Status(kStatusLauncherUpdateBegin, 0.0f); break;
    case ProgressLauncherLoadFailed: action = Error(kStatusLauncherLoadFailed, UpdateOutcome::LauncherFilesFailed); break;
    case ProgressDownloadProgress:
        if (const auto* progress = dynamic_cast<const ResourceManagerUpdateProgressInfo*>(record)) {
            action.setsProgress = true;
            // The sizes and the fraction come from the same record: 1536 of 3072 bytes gives 0.5.
            action.progress = ProgressFraction(progress->downloadedBytes, progress->totalBytes);
            action.followUp = ProgressFollowUp::RecordCounts;
            action.downloadedBytes = progress->downloadedBytes;
            action.totalBytes = progress->totalBytes;
            action.sizeText = FillPlaceholders(
                kSizePairFormat, {FormatSizeSigned(progress->downloadedBytes), FormatSizeSigned(progress->totalBytes)});
        }
        break;
    case ProgressLauncherUpdated:
        action = Status(kStatusLauncherUpdated, 1.0f);
        action.followUp = ProgressFollowUp::LauncherUpdatedBox;
        action.outcome = UpdateOutcome::LauncherUpdated;
        break;
    case ProgressResourcesReady:
        action = Status(kStatusResourcesReady, 1.0f);
        action.followUp = ProgressFollowUp::LaunchTimer;
        action.outcome = UpdateOutcome::GameReady;
        break;
    case kProgressNoticeResult:
        // Only a notice record leads to the notice result. Any other record leaves the action at
        // its defaults.
        if (dynamic_cast<const LauncherNoticeUpgradeInfo*>(record) != nullptr) {
            action.followUp = ProgressFollowUp::NoticeResult;
        }
        break;
    default:
        break;  // 3, 4, 15, 16 and unknown values change nothing else
    }
    // This is set after the switch for every state. Only these three states mark a download; every
    // other state clears the flag, errors included.
    action.downloading = state == ProgressGameUpdateBegin || state == ProgressLauncherUpdateBegin ||
                         state == ProgressDownloadProgress;
    return action;
}

void ApplyProgressEvent(const ProgressEventAction& action, DownloadState* state) {
    state->downloading = action.downloading;
    // Leaving a download also clears the network wait, while a download in progress keeps it.
    if (!action.downloading) state->waitingForNetwork = false;
    if (action.resetsStageKey) state->stageKey = 0;
    if (action.setsProgress) state->progress = action.progress;
    // Counts and size text change only with a progress record, so other events keep the last
    // counts shown.
    if (action.followUp == ProgressFollowUp::RecordCounts) {
        state->downloaded = action.downloadedBytes;
        state->total = action.totalBytes;
        state->sizeText = action.sizeText;
    }
}

void StartDownloadRun(DownloadState* state) {
    // Progress, stageKey, sizeText and waitingForNetwork are kept as they are.
    state->downloaded = 0;
    state->total = 0;
    state->downloading = false;
}
