#include "net/request_timing.h"

#include <windows.h>

#include <ctime>
#include <mutex>
#include <utility>

namespace {

std::mutex g_seamLock;
UnixClock g_clock;
TickClock g_tickClock;
AttemptPause g_pause;
RequestTimeouts g_timeouts;

}  // namespace

void SetUnixClockForTesting(UnixClock clock) {
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_clock = std::move(clock);
}

void SetTickClockForTesting(TickClock clock) {
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_tickClock = std::move(clock);
}

void SetAttemptPauseForTesting(AttemptPause pause) {
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_pause = std::move(pause);
}

void SetRequestTimeoutsForTesting(const RequestTimeouts& timeouts) {
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_timeouts = timeouts.sendMs != 0 && timeouts.receiveMs != 0 ? timeouts : RequestTimeouts();
}

RequestTimeouts CurrentRequestTimeouts() {
    std::lock_guard<std::mutex> lock(g_seamLock);
    return g_timeouts;
}

int64_t CurrentUnixSeconds() {
    UnixClock clock;
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        clock = g_clock;
    }
    if (clock) return clock();
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t CurrentTickMs() {
    TickClock clock;
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        clock = g_tickClock;
    }
    if (clock) return clock();
    return ::GetTickCount64();
}

void PauseBetweenAttempts(uint32_t milliseconds) {
    AttemptPause pause;
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        pause = g_pause;
    }
    if (pause)
        pause(milliseconds);
    else
        ::Sleep(milliseconds);
}
