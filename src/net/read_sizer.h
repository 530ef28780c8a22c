#pragma once

#include <cstdint>

// Chooses how many bytes the next read of a response body asks for, from the rate the request
// has been receiving, so that one read takes about kTargetReadMicroseconds. A synchronous read
// waits until its buffer is full (or the body ends), so on a slow line a large read would hold
// every progress report back for seconds, while on a fast one small reads cost a call each for
// nothing. The size never leaves [minBytes, maxBytes]; it starts at minBytes, at most doubles
// from one read to the next, and drops as soon as the line slows down.
class ReadSizer {
public:
    static constexpr uint64_t kTargetReadMicroseconds = 100000;
    static constexpr double kRateMemoryMicroseconds = 250000;

    ReadSizer(uint32_t minBytes, uint32_t maxBytes);

    // Bytes to ask for in the next read.
    uint32_t Next() const { return m_next; }
    // A read asked for `asked` bytes, got `got` and waited `elapsedMicroseconds` for them.
    void OnRead(uint32_t asked, uint32_t got, uint64_t elapsedMicroseconds);

private:
    uint32_t m_min;
    uint32_t m_max;
    uint32_t m_next;
    // Bytes and waiting time of the recent reads, each weighing less the longer ago it ended
    // (kRateMemoryMicroseconds): one late read on a fast line (another thread held the
    // processor) hardly counts, while a line that slowed down is seen as slow after one read.
    double m_recentBytes = 0;
    double m_recentMicroseconds = 0;
};
