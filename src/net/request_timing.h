#pragma once

#include <cstdint>
#include <functional>

// The clocks behind request time stamps and the bound on a failing request, the pause between
// attempts, and the WinINet time-outs. Tests replace them so that nothing waits for seconds; an
// empty function (or zero) restores the real one. Replace them only while no request runs.
using UnixClock = std::function<int64_t()>;
using TickClock = std::function<uint64_t()>;
using AttemptPause = std::function<void(uint32_t milliseconds)>;
using MicrosecondClock = std::function<uint64_t()>;

void SetUnixClockForTesting(UnixClock clock);
void SetTickClockForTesting(TickClock clock);
// The fine clock that times each read of a response body, which sizes the next read.
void SetMicrosecondClockForTesting(MicrosecondClock clock);
void SetAttemptPauseForTesting(AttemptPause pause);

// The time-outs every request handle gets: sending (and sending data) and receiving (and
// receiving data), in milliseconds.
struct RequestTimeouts {
    uint32_t sendMs = 3000;
    uint32_t receiveMs = 30000;
};
// Shorter time-outs, so that a test of a silent server ends in a moment; zeros restore the real
// ones.
void SetRequestTimeoutsForTesting(const RequestTimeouts& timeouts);
RequestTimeouts CurrentRequestTimeouts();

// Whole seconds since 1970-01-01 00:00 UTC.
int64_t CurrentUnixSeconds();
// Milliseconds of a clock that only moves forward, for measuring waits.
uint64_t CurrentTickMs();
// Microseconds of a clock that only moves forward, for timing single reads.
uint64_t CurrentMicroseconds();
void PauseBetweenAttempts(uint32_t milliseconds);
