/*
 * Tests how the launcher window reacts to the resource manager's numbered progress states.
 * DecideProgressEvent turns a state and an optional record into a ProgressEventAction: status
 * text, bar value, download flag, follow-up and outcome. ApplyProgressEvent then writes that
 * action into a DownloadState. A record of another kind than the state expects is ignored.
 * ClampProgress and ProgressFraction keep the bar within 0 to 1, and StartDownloadRun clears the
 * counts for a new run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "flow/progress_events.h"
#include "net/notice_result.h"
#include "resources/progress_info.h"

namespace {

using FollowUp = ProgressFollowUp;

// A null status means the action must not set the label, and a NaN progress means it must not set
// the bar. resetsStageKey is checked separately and is expected true only for state 1.
struct EventCase {
    int state;
    std::shared_ptr<ResourceManagerProgressInfoBase> record;
    bool downloading;
    const wchar_t* status;  // null: the label is left alone
    float progress;         // NaN: the bar is left alone
    FollowUp followUp;
};

// NaN never compares equal, so the rows test it with std::isnan rather than with ==.
const float kUnchanged = std::numeric_limits<float>::quiet_NaN();

// Record for state 7: the total size of the download in bytes.
std::shared_ptr<ResourceManagerProgressInfoBase> Size(int64_t total) {
    return std::make_shared<RequestDownloadTotalSizeNoticeInfo>(total);
}
// Record for state 17: bytes done and the total.
std::shared_ptr<ResourceManagerProgressInfoBase> Progress(int64_t done, int64_t total) {
    return std::make_shared<ResourceManagerUpdateProgressInfo>(done, total);
}
// Record for state 12, carrying the error code shown in the status.
std::shared_ptr<ResourceManagerProgressInfoBase> Error(int code) {
    return std::make_shared<ResourceManagerUpdateErrorInfo>(code);
}
// Record for state 20; only its kind matters here.
std::shared_ptr<ResourceManagerProgressInfoBase> Notice() {
    return std::make_shared<LauncherNoticeUpgradeInfo>(L"u", NoticeResultSuccess, std::vector<std::wstring>{});
}

// States 3, 4, 15, 16 and 21, and unknown values such as 0 and -1, do nothing, while 22 acts as 8.
// State 12 without a record shows code 999999 and still offers the cache. State 17 with 7 bytes
// done of a total of 0 gives an empty bar. Only 11, 13, and 17 with its record set downloading.
TEST(ProgressEvents, EveryStateWithAndWithoutItsRecord) {
    const EventCase cases[] = {
        {1, nullptr, false, L"开始校验本地资源...", 0.0f, FollowUp::None},
        {2, nullptr, false, L"校验本地资源完成...", 1.0f, FollowUp::None},
        {3, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {4, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {5, nullptr, false, L"开始比对服务器资源...", 0.0f, FollowUp::None},
        {6, nullptr, false, L"比对服务器资源完成...", 1.0f, FollowUp::None},
        {7, Size(4096), false, nullptr, kUnchanged, FollowUp::CheckDiskSpace},
        {7, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {7, Progress(1, 2), false, nullptr, kUnchanged, FollowUp::None},  // a record of another kind
        {8, nullptr, false, L"比对服务器资源失败!", 1.0f, FollowUp::ErrorBox},
        {9, nullptr, false, L"获取服务器资源失败!", 1.0f, FollowUp::ErrorBox},
        {10, nullptr, false, L"解压服务器资源失败!", 1.0f, FollowUp::ErrorBox},
        {11, nullptr, true, L"美女指挥官正在为您调配游戏资源...", 0.0f, FollowUp::None},
        {12, Error(404), false, L"加载服务器资源失败_Code:404", 1.0f, FollowUp::ErrorBoxWithCacheOffer},
        {12, nullptr, false, L"加载服务器资源失败_Code:999999", 1.0f, FollowUp::ErrorBoxWithCacheOffer},
        {13, nullptr, true, L"加载Launcher资源中,请耐心等待...", 0.0f, FollowUp::None},
        {14, nullptr, false, L"加载Launcher资源失败!", 1.0f, FollowUp::ErrorBox},
        {15, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {16, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {17, Progress(50 * 1048576LL, 100 * 1048576LL), true, nullptr, 0.5f, FollowUp::RecordCounts},
        {17, Progress(7, 0), true, nullptr, 0.0f, FollowUp::RecordCounts},  // no total yet: an empty bar
        {17, nullptr, true, nullptr, kUnchanged, FollowUp::None},
        {18, nullptr, false, L"Launcher更新完成,正在重启Launcher...", 1.0f, FollowUp::LauncherUpdatedBox},
        {19, nullptr, false, L"资源更新完成,准备启动游戏.", 1.0f, FollowUp::LaunchTimer},
        {20, Notice(), false, nullptr, kUnchanged, FollowUp::NoticeResult},
        {20, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {0, nullptr, false, nullptr, kUnchanged, FollowUp::None},
        {21, Progress(1, 2), false, nullptr, kUnchanged, FollowUp::None},
        {22, nullptr, false, L"比对服务器资源失败!", 1.0f, FollowUp::ErrorBox},
        {-1, nullptr, false, nullptr, kUnchanged, FollowUp::None},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.record ? " with a record" : ""));
        // The record may be null; the shared_ptr in the row keeps it alive during the call.
        const ProgressEventAction action = DecideProgressEvent(c.state, c.record.get());
        EXPECT_EQ(action.downloading, c.downloading);
        EXPECT_EQ(action.setsStatus, c.status != nullptr);
        if (c.status != nullptr) {
            EXPECT_EQ(action.status, c.status);
        }
        EXPECT_EQ(action.setsProgress, !std::isnan(c.progress));
        if (!std::isnan(c.progress)) {
            EXPECT_FLOAT_EQ(action.progress, c.progress);
        }
        EXPECT_EQ(action.followUp, c.followUp);
        EXPECT_EQ(action.resetsStageKey, c.state == 1);
    }
}

// Sizes are shown in units of 1048576 bytes with two decimals, so 50 of 100 such units reads
// "50.00MB/100.00MB".
TEST(ProgressEvents, RecordsCarryTheirNumbers) {
    const auto size = Size(3 * 1073741824LL);
    EXPECT_EQ(DecideProgressEvent(7, size.get()).totalBytes, 3 * 1073741824LL);

    const auto half = Progress(50 * 1048576LL, 100 * 1048576LL);
    const ProgressEventAction counts = DecideProgressEvent(17, half.get());
    EXPECT_EQ(counts.downloadedBytes, 50 * 1048576LL);
    EXPECT_EQ(counts.totalBytes, 100 * 1048576LL);
    EXPECT_EQ(counts.sizeText, L"50.00MB/100.00MB");
}

// NaN and minus infinity clamp to 0, and plus infinity clamps to 1. A zero or negative total gives
// a fraction of 0, and 1 of 4 gives 0.25.
TEST(ProgressEvents, TheBarIsAlwaysWithinItsRange) {
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 1.0f}, {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampProgress(c.in), c.out) << c.in;
    EXPECT_EQ(ProgressFraction(10, 0), 0.0f);
    EXPECT_EQ(ProgressFraction(10, -4), 0.0f);
    EXPECT_FLOAT_EQ(ProgressFraction(1, 4), 0.25f);
}

// Each failure state has its own outcome: 8 for the config request, 9 for an empty config, 10 for
// a config that is not a package, 12 for game files and 14 for launcher files. States 18 and 19
// end the update, and every other state, known or not, leaves it Running.
TEST(ProgressEvents, TheEndOfTheUpdateEachStateReaches) {
    const struct {
        int state;
        std::shared_ptr<ResourceManagerProgressInfoBase> record;
        UpdateOutcome outcome;
    } cases[] = {
        {1, nullptr, UpdateOutcome::Running},
        {6, nullptr, UpdateOutcome::Running},
        {7, Size(10), UpdateOutcome::Running},
        {8, nullptr, UpdateOutcome::ConfigRequestFailed},
        {9, nullptr, UpdateOutcome::ConfigEmpty},
        {10, nullptr, UpdateOutcome::ConfigNotPackage},
        {11, nullptr, UpdateOutcome::Running},
        {12, Error(-6), UpdateOutcome::GameFilesFailed},
        {12, nullptr, UpdateOutcome::GameFilesFailed},
        {13, nullptr, UpdateOutcome::Running},
        {14, nullptr, UpdateOutcome::LauncherFilesFailed},
        {17, Progress(1, 2), UpdateOutcome::Running},
        {18, nullptr, UpdateOutcome::LauncherUpdated},
        {19, nullptr, UpdateOutcome::GameReady},
        {20, Notice(), UpdateOutcome::Running},
        {15, nullptr, UpdateOutcome::Running},
        {-1, nullptr, UpdateOutcome::Running},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideProgressEvent(c.state, c.record.get()).outcome, c.outcome) << "state " << c.state;
    }
}

// The window's download state after each event, from a state in the middle of a download that
// the speed line was waiting on.
TEST(ProgressEvents, TheDownloadStateEachEventLeaves) {
    // A state in the middle of a download: 300 of 1000 bytes, 2 retries, stage key 4, the bar at
    // 0.3, and waiting on the network. Each case starts from a copy of it.
    DownloadState before;
    before.downloaded = 300;
    before.total = 1000;
    before.downloading = true;
    before.waitingForNetwork = true;
    before.stageKey = 4;
    before.retryCount = 2;
    before.sizeText = L"300B/1000B";
    before.progress = 0.3f;

    struct Case {
        int state;
        std::shared_ptr<ResourceManagerProgressInfoBase> record;
        DownloadState after;
    };
    // Builds an expected state as a copy of before with only the given fields changed, so each row
    // names just what its event alters.
    auto changed = [&](const std::function<void(DownloadState*)>& change) {
        DownloadState after = before;
        change(&after);
        return after;
    };
    const Case cases[] = {
        // Every state but 11, 13 and 17 stops the speed line and its wait.
        {1, nullptr, changed([](DownloadState* s) {
             s->downloading = false;
             s->waitingForNetwork = false;
             s->stageKey = 0;
             s->progress = 0.0f;
         })},
        {3, nullptr, changed([](DownloadState* s) {
             s->downloading = false;
             s->waitingForNetwork = false;
         })},
        {7, Size(4096), changed([](DownloadState* s) {
             s->downloading = false;
             s->waitingForNetwork = false;
         })},
        {12, Error(404), changed([](DownloadState* s) {
             s->downloading = false;
             s->waitingForNetwork = false;
             s->progress = 1.0f;
         })},
        // Starting a batch keeps the wait and the counts until its first progress event.
        {11, nullptr, changed([](DownloadState* s) { s->progress = 0.0f; })},
        {13, nullptr, changed([](DownloadState* s) { s->progress = 0.0f; })},
        {17, Progress(50 * 1048576LL, 100 * 1048576LL), changed([](DownloadState* s) {
             s->downloaded = 50 * 1048576LL;
             s->total = 100 * 1048576LL;
             s->sizeText = L"50.00MB/100.00MB";
             s->progress = 0.5f;
         })},
        {17, nullptr, before},
        {19, nullptr, changed([](DownloadState* s) {
             s->downloading = false;
             s->waitingForNetwork = false;
             s->progress = 1.0f;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.record ? " with a record" : ""));
        DownloadState state = before;
        // Decides and applies in one step, so the two functions are checked together. No event in
        // the table changes retryCount.
        ApplyProgressEvent(DecideProgressEvent(c.state, c.record.get()), &state);
        EXPECT_EQ(state.downloaded, c.after.downloaded);
        EXPECT_EQ(state.total, c.after.total);
        EXPECT_EQ(state.downloading, c.after.downloading);
        EXPECT_EQ(state.waitingForNetwork, c.after.waitingForNetwork);
        EXPECT_EQ(state.stageKey, c.after.stageKey);
        EXPECT_EQ(state.retryCount, c.after.retryCount);
        EXPECT_EQ(state.sizeText, c.after.sizeText);
        EXPECT_FLOAT_EQ(state.progress, c.after.progress);
    }

    // A new run: nothing downloaded and no download running; the retries and the bar stay.
    DownloadState run = before;
    // A new run zeroes downloaded and total and clears downloading, but retryCount stays 2 and the
    // bar stays at 0.3.
    StartDownloadRun(&run);
    EXPECT_EQ(run.downloaded, 0);
    EXPECT_EQ(run.total, 0);
    EXPECT_FALSE(run.downloading);
    EXPECT_EQ(run.retryCount, 2);
    EXPECT_FLOAT_EQ(run.progress, 0.3f);
}

}  // namespace
