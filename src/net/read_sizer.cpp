/*
 * Sizes each read to the rate recently seen, decaying older reads exponentially, within the bounds
 * given.
 */
#include "net/read_sizer.h"

#include <algorithm>
#include <cmath>

ReadSizer::ReadSizer(uint32_t minBytes, uint32_t maxBytes)
    : m_min(std::max<uint32_t>(minBytes, 1)), m_max(std::max(maxBytes, m_min)), m_next(m_min) {}

void ReadSizer::OnRead(uint32_t asked, uint32_t got, uint64_t elapsedMicroseconds) {
    // The end of the body (nothing, or less than asked for) tells nothing about the line.
    if (got == 0 || got < asked) return;
    const double elapsed = static_cast<double>(elapsedMicroseconds);
    // A read that lasts kRateMemoryMicroseconds keeps about 37 percent (e^-1) of the earlier
    // totals.
    const double kept = std::exp(-elapsed / kRateMemoryMicroseconds);
    m_recentBytes = m_recentBytes * kept + got;
    m_recentMicroseconds = m_recentMicroseconds * kept + elapsed;
    // The next size may at most double per read, however fast the line.
    const double grown = 2.0 * m_next;
    double wanted = grown;
    if (m_recentMicroseconds > 0) {
        wanted = std::min(grown, m_recentBytes * static_cast<double>(kTargetReadMicroseconds) / m_recentMicroseconds);
    }
    m_next = static_cast<uint32_t>(std::clamp(wanted, static_cast<double>(m_min), static_cast<double>(m_max)));
}
