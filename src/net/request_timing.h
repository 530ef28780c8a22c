#pragma once

#include <cstdint>
#include <functional>

// The time-outs every request handle gets: sending (and sending data) and receiving (and
// receiving data), in milliseconds.
struct RequestTimeouts {
    uint32_t sendMs = 3000;
    uint32_t receiveMs = 30000;
};

// Whole seconds since 1970-01-01 00:00 UTC.
int64_t SystemUnixSeconds();
// Milliseconds of a clock that only moves forward, for measuring waits.
uint64_t SystemTickMs();
// Microseconds of a clock that only moves forward, for timing single reads.
uint64_t SystemMicroseconds();
// Sleeps the calling thread.
void SystemPause(uint32_t milliseconds);

// What a request runs with besides its address: the clocks behind its time stamps and the bound
// on a failing request, the pause between its attempts and its WinINet time-outs. Every object
// that makes requests is given one when it is made and keeps it for its life (the request engine,
// its worker tasks, the dispatcher, the notice request, the CDN downloader); the defaults are the
// system's. Tests hand in their own clocks and pauses, so that nothing waits for seconds.
struct RequestEnvironment {
    std::function<int64_t()> unixSeconds = SystemUnixSeconds;
    std::function<uint64_t()> tickMs = SystemTickMs;
    // The fine clock that times each read of a response body, which sizes the next read.
    std::function<uint64_t()> microseconds = SystemMicroseconds;
    std::function<void(uint32_t milliseconds)> pause = SystemPause;
    RequestTimeouts timeouts;
};
