#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/request_timing.h"
#include "support/fault_server.h"

// Every transport test talks to a freshly reset server, sees a fixed clock and counts the pauses
// between attempts instead of waiting for them. The engine's tick clock moves only when a test
// moves it: by the length of each pause, and by whatever else a test adds to `tick`.
class TransportTest : public ::testing::Test {
protected:
    static constexpr int64_t kNow = 1700000000;

    void SetUp() override {
        ASSERT_TRUE(testsupport::FaultServer::Available()) << "run through with_servers.sh --fault-server";
        ASSERT_TRUE(testsupport::FaultServer::Reset());
        pauses = 0;
        onPause = nullptr;
        SetUnixClockForTesting([] { return kNow; });
        tick = 0;
        SetTickClockForTesting([this] { return tick.load(); });
        SetAttemptPauseForTesting([this](uint32_t ms) {
            pauseMs = ms;
            ++pauses;
            tick += ms;
            if (onPause) onPause();
        });
    }
    void TearDown() override {
        SetUnixClockForTesting(nullptr);
        SetTickClockForTesting(nullptr);
        SetMicrosecondClockForTesting(nullptr);
        SetAttemptPauseForTesting(nullptr);
        SetRequestTimeoutsForTesting(RequestTimeouts{0, 0});
    }

    std::atomic<int> pauses{0};
    std::atomic<uint64_t> tick{0};
    std::atomic<uint32_t> pauseMs{0};
    std::function<void()> onPause;
};
