#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/request_timing.h"
#include "support/fault_server.h"

// Every transport test talks to a freshly reset server, and its requests run with the test's
// environment (Environment()): a fixed clock for time stamps, pauses between attempts counted
// instead of waited for, and an engine tick clock that moves only when a test moves it: by the
// length of each pause, and by whatever else a test adds to `tick`.
class TransportTest : public ::testing::Test {
protected:
    static constexpr int64_t kNow = 1700000000;

    void SetUp() override {
        ASSERT_TRUE(testsupport::FaultServer::Available()) << "run through with_servers.sh --fault-server";
        ASSERT_TRUE(testsupport::FaultServer::Reset());
        pauses = 0;
        onPause = nullptr;
        tick = 0;
    }

    // The test's clocks and pause, with these time-outs.
    RequestEnvironment Environment(RequestTimeouts timeouts = RequestTimeouts()) {
        RequestEnvironment environment;
        environment.unixSeconds = [] { return kNow; };
        environment.tickMs = [this] { return tick.load(); };
        environment.microseconds = [this] { return microseconds ? microseconds() : SystemMicroseconds(); };
        environment.pause = [this](uint32_t ms) {
            pauseMs = ms;
            ++pauses;
            tick += ms;
            if (onPause) onPause();
        };
        environment.timeouts = timeouts;
        return environment;
    }

    std::atomic<int> pauses{0};
    std::atomic<uint64_t> tick{0};
    std::atomic<uint32_t> pauseMs{0};
    std::function<void()> onPause;
    // While set (and no request runs), the fine clock that times each read.
    std::function<uint64_t()> microseconds;
};
