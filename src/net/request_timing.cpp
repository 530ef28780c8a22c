/*
 * Provides the system defaults behind RequestEnvironment's clocks and pause: C-library calendar
 * seconds, the tick count, performance-counter microseconds and Sleep.
 */
#include "net/request_timing.h"

#include <windows.h>

#include <ctime>

int64_t SystemUnixSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

uint64_t SystemTickMs() { return ::GetTickCount64(); }

uint64_t SystemMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&count);
    // Whole seconds and the rest apart, so that the product never overflows.
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
    // With 10,000,000 counts a second and a count of 25,000,000: 2 × 1,000,000 + 5,000,000 ×
    // 1,000,000 / 10,000,000 = 2,500,000 microseconds.
    return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

void SystemPause(uint32_t milliseconds) { ::Sleep(milliseconds); }
