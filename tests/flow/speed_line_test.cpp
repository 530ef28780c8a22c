#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/flow_texts.h"
#include "flow/speed_line.h"
#include "flow/text_format.h"

namespace {

constexpr int64_t kMiB = 1048576;
constexpr int64_t kRate = 1536000;  // 1.5 x 1000 x 1024 bytes per second

// Drives a speed line the way the window does: one tick a second with the counts the progress
// events left, a shown tip resetting the stall count.
class SpeedLineDriver {
public:
    SpeedLineDriver() { line.ResetForNewRun(); }

    SpeedLineTick TickAt(int64_t downloaded, int64_t total, bool downloading = true) {
        DownloadCounts counts;
        counts.downloaded = downloaded;
        counts.total = total;
        counts.downloading = downloading;
        counts.progress = total > 0 ? static_cast<float>(static_cast<double>(downloaded) / total) : 0.0f;
        counts.sizeText = FillPlaceholders(kSizePairFormat, {FormatSizeSigned(downloaded), FormatSizeSigned(total)});
        SpeedLineTick tick = line.Tick(counts);
        if (tick.tip == TipChange::NextTip) line.OnTipShown();
        return tick;
    }

    CSpeedLine line;
};

TEST(SpeedLine, SteadyRateAfterSixSamples) {
    SpeedLineDriver driver;
    const int64_t total = 100 * kMiB;
    const int64_t end = 50 * kMiB;
    // The first tick sees everything downloaded so far as one sample; six steady seconds later it
    // has left the ring.
    driver.TickAt(end - 6 * kRate, total);
    SpeedLineTick tick;
    for (int second = 5; second >= 0; --second) tick = driver.TickAt(end - second * kRate, total);
    EXPECT_TRUE(tick.updatesStatus);
    EXPECT_FALSE(tick.waiting);
    EXPECT_EQ(tick.statusText, L"资源更新中,速度:1.46MB/秒,预计:34秒(50.00MB/100.00MB)");
}

TEST(SpeedLine, TheAverageStartsLowBecauseTheRingStartsAtZero) {
    SpeedLineDriver driver;
    const SpeedLineTick first = driver.TickAt(kRate, 100 * kMiB);
    // One second of 1.5 MB in a ring of six: a sixth of the rate, and a six times longer estimate.
    EXPECT_EQ(first.statusText, L"资源更新中,速度:251KB/秒,预计:6分43秒(1.46MB/100.00MB)");
}

TEST(SpeedLine, StallCountsUpShowsTheHintAfterTwentySecondsAndANewTipWhenBytesFlow) {
    SpeedLineDriver driver;
    const int64_t total = 100 * kMiB;
    int64_t downloaded = 0;
    for (int i = 0; i < 6; ++i) driver.TickAt(downloaded += kRate, total);
    // No bytes: the average keeps a speed while older samples remain in the ring.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(driver.TickAt(downloaded, total).waiting) << i;
    std::vector<SpeedLineTick> stalled;
    for (int i = 0; i < 21; ++i) stalled.push_back(driver.TickAt(downloaded, total));
    EXPECT_TRUE(stalled[0].waiting);
    EXPECT_EQ(stalled[0].statusText, L"资源更新中,速度:0KB/秒,预计:[等待网络中..(1)S](8.79MB/100.00MB)");
    EXPECT_EQ(stalled[2].statusText, L"资源更新中,速度:0KB/秒,预计:[等待网络中..(3)S](8.79MB/100.00MB)");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(stalled[static_cast<size_t>(i)].tip, TipChange::Unchanged) << i;
    EXPECT_EQ(stalled[20].tip, TipChange::SlowDownloadHint);
    EXPECT_EQ(stalled[20].statusText, L"资源更新中,速度:0KB/秒,预计:[等待网络中..(21)S](8.79MB/100.00MB)");

    // Bytes again: the sample covers everything since the last tick with a speed, and a new tip
    // replaces the hint; the next stall counts from 1 again.
    const SpeedLineTick resumed = driver.TickAt(downloaded += kRate, total);
    EXPECT_FALSE(resumed.waiting);
    EXPECT_EQ(resumed.tip, TipChange::NextTip);
    EXPECT_EQ(driver.line.m_nStallSeconds, 0);
    EXPECT_EQ(driver.TickAt(downloaded += kRate, total).tip, TipChange::Unchanged);
}

TEST(SpeedLine, OneStalledSecondKeepsTheTip) {
    SpeedLineDriver driver;
    driver.TickAt(kRate, 10 * kMiB);
    driver.line.m_speedSamples.assign(6, 0);  // the average has dropped to zero
    EXPECT_TRUE(driver.TickAt(kRate, 10 * kMiB).waiting);
    EXPECT_EQ(driver.TickAt(2 * kRate, 10 * kMiB).tip, TipChange::Unchanged);
}

TEST(SpeedLine, BeforeTheFirstTotalItWaitsWithAGrowingCounter) {
    SpeedLineDriver driver;
    for (int second = 1; second <= 3; ++second) {
        const SpeedLineTick tick = driver.TickAt(0, 0);
        EXPECT_TRUE(tick.waiting);
        EXPECT_EQ(tick.statusText, L"资源更新中,速度:0KB/秒,预计:[等待网络中..(" + std::to_wstring(second) +
                                       L")S](1 KB/1 KB)");
    }
}

TEST(SpeedLine, NothingIsShownWhileNoDownloadRuns) {
    SpeedLineDriver driver;
    const SpeedLineTick tick = driver.TickAt(5 * kMiB, 10 * kMiB, false);
    EXPECT_FALSE(tick.updatesStatus);
    EXPECT_EQ(tick.tip, TipChange::Unchanged);
    EXPECT_EQ(driver.line.m_nStallSeconds, 0);
}

TEST(SpeedLine, TheTemplateOnceSelectedStaysAtAFullBar) {
    CSpeedLine line;
    EXPECT_EQ(line.m_pStatusTemplate, nullptr);
    line.SelectStatusTemplate(1.0f, 0);  // [0, 1) does not hold 1
    EXPECT_EQ(line.m_pStatusTemplate, nullptr);
    line.SelectStatusTemplate(0.25f, 0);
    ASSERT_NE(line.m_pStatusTemplate, nullptr);
    line.SelectStatusTemplate(1.0f, 0);
    EXPECT_NE(line.m_pStatusTemplate, nullptr);
    line.SelectStatusTemplate(0.5f, 3);  // no template for another stage: the choice stays
    EXPECT_NE(line.m_pStatusTemplate, nullptr);
    line.BuildStatusTemplates();
    EXPECT_EQ(line.m_statusTemplates.size(), 1u);
}

TEST(SpeedLine, ANewRunClearsTheSamplesAndKeepsTheirPosition) {
    SpeedLineDriver driver;
    driver.TickAt(kRate, 10 * kMiB);
    driver.TickAt(2 * kRate, 10 * kMiB);
    driver.line.ResetForNewRun();
    EXPECT_EQ(driver.line.m_speedSamples, std::vector<int64_t>(6, 0));
    EXPECT_EQ(driver.line.m_nLastDownloaded, 0);
    EXPECT_EQ(driver.line.m_nSampleIndex, 2);
}

}  // namespace
