/*
 * Produces the one-second status line. One template covers the whole progress range for stage key
 * 0. Each Tick writes the bytes received since the last tick that had a speed into a six-slot ring
 * and averages the ring. It then formats either the speed and remaining time, or the stall text
 * with a seconds counter. Shared between ticks are the last count, the ring position and the stall
 * count, which only OnTipShown resets.
 */
#include "flow/speed_line.h"

#include "flow/flow_texts.h"
#include "flow/text_format.h"

CSpeedLine::CSpeedLine() { BuildStatusTemplates(); }

void CSpeedLine::BuildStatusTemplates() {
    if (!m_statusTemplates.empty()) return;
    auto downloading = std::make_unique<StatusTemplate>();
    downloading->text = kSpeedLineTemplate;
    // Range [0, 1): a progress of exactly 1.0 fits no template, so SelectStatusTemplate keeps
    // whatever was chosen before.
    downloading->stageKey = 0;
    downloading->from = 0.0f;
    downloading->to = 1.0f;
    m_statusTemplates.push_back(std::move(downloading));
}

void CSpeedLine::SelectStatusTemplate(float progress, int stageKey) {
    const auto fits = [&](const StatusTemplate& candidate) {
        return candidate.stageKey == stageKey && progress >= candidate.from && progress < candidate.to;
    };
    if (m_pStatusTemplate != nullptr && fits(*m_pStatusTemplate)) return;
    for (const auto& candidate : m_statusTemplates) {
        if (fits(*candidate)) {
            m_pStatusTemplate = candidate.get();
            return;
        }
    }
}

void CSpeedLine::ResetForNewRun() {
    m_nLastDownloaded = 0;
    // With all samples zero, the first tick after a reset divides one second's bytes by six:
    // 600000 bytes in that second shows as 100000 per second.
    if (m_speedSamples.size() < kSampleCount) {
        m_speedSamples.insert(m_speedSamples.end(), kSampleCount, 0);
    } else {
        for (int i = 0; i < kSampleCount; ++i) m_speedSamples[static_cast<size_t>(i)] = 0;
    }
}

SpeedLineTick CSpeedLine::Tick(const DownloadCounts& counts) {
    SpeedLineTick tick;
    SelectStatusTemplate(counts.progress, counts.stageKey);
    // Without a download or a fitting template no sample is taken, and the ring and counters stay
    // as they were.
    if (!counts.downloading || m_pStatusTemplate == nullptr) return tick;
    if (m_speedSamples.size() < kSampleCount) m_speedSamples.resize(kSampleCount, 0);

    // During a stall m_nLastDownloaded does not move, so the first sample after it holds every
    // byte that arrived while the speed read zero.
    m_speedSamples[static_cast<size_t>(m_nSampleIndex)] = counts.downloaded - m_nLastDownloaded;
    m_nSampleIndex = (m_nSampleIndex + 1) % kSampleCount;
    uint64_t sum = 0;
    for (int i = 0; i < kSampleCount; ++i) sum += static_cast<uint64_t>(m_speedSamples[static_cast<size_t>(i)]);
    // Example: samples 0, 0, 600, 600, 600, 600 sum to 2400 and give a speed of 400.
    const uint64_t speed = sum / kSampleCount;  // bytes per second

    std::wstring speedText;
    std::wstring timeText;
    if (speed == 0 || counts.total <= 0) {
        // Stalled, or no total reported yet. The last count is kept, so the next sample with a
        // speed covers everything that arrived since.
        ++m_nStallSeconds;
        tick.waiting = true;
        speedText = FillPlaceholders(kStalledSpeedFormat, {L"0"});
        timeText = FillPlaceholders(kWaitingForNetworkFormat, {std::to_wstring(m_nStallSeconds)});
        if (m_nStallSeconds > kSlowDownloadSeconds) tick.tip = TipChange::SlowDownloadHint;
    } else {
        const uint64_t remaining = static_cast<uint64_t>(counts.total - counts.downloaded);
        m_nLastDownloaded = counts.downloaded;
        // Whole seconds, rounded down. Example: total 10000000, downloaded 2000000, speed 400000
        // gives 8000000 / 400000 = 20 seconds.
        const uint64_t seconds = remaining / speed;
        speedText = FormatSize(speed);
        timeText = FormatDuration(static_cast<int32_t>(static_cast<uint32_t>(seconds)));
        // The stall count is not reset here; after a stall of more than one second, flowing bytes
        // ask for a new tip on each tick until OnTipShown runs.
        if (m_nStallSeconds > 1) tick.tip = TipChange::NextTip;
    }
    tick.updatesStatus = true;
    tick.statusText = FillPlaceholders(m_pStatusTemplate->text, {speedText, timeText, counts.sizeText});
    return tick;
}
