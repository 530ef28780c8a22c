#include "net/request_timing.h"

#include <windows.h>

#include <ctime>
#include <mutex>
#include <utility>

namespace {

std::mutex g_seamLock;
UnixClock g_clock;
TickClock g_tickClock;
MicrosecondClock g_microsecondClock;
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

void SetMicrosecondClockForTesting(MicrosecondClock clock) {
    std::lock_guard<std::mutex> lock(g_seamLock);
    g_microsecondClock = std::move(clock);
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

uint64_t CurrentMicroseconds() {
    MicrosecondClock clock;
    {
        std::lock_guard<std::mutex> lock(g_seamLock);
        clock = g_microsecondClock;
    }
    if (clock) return clock();
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&count);
    // Whole seconds and the rest apart, so that the product never overflows.
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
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
