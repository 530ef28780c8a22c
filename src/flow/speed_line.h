#pragma once

// The line the status label shows every second while files download: speed (a six-second moving
// average), remaining time and sizes, or the waiting text with its counter when nothing arrives,
// and the slow-download hint in the tips label after a long stall. Fed one tick at a time with the
// counts the progress events left; it never touches a window: the window does what a tick asks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A format of the line with three "%s" (speed, remaining time, sizes), chosen by stage key and
// progress range [from, to).
struct StatusTemplate {
    std::wstring text;
    int stageKey = 0;
    float from = 0.0f;
    float to = 0.0f;
};

// What the progress events left for the line: the counts of the running batch, whether a
// download runs, the bar's fraction, the stage key and the size text.
struct DownloadCounts {
    int64_t downloaded = 0;
    int64_t total = 0;
    bool downloading = false;
    float progress = 0.0f;
    int stageKey = 0;
    std::wstring sizeText;
};

enum class TipChange {
    Unchanged,
    SlowDownloadHint,  // the tips label shows the slow-download hint
    NextTip,           // bytes flow again after a stall: show a new tip (ShowNextTip)
};

// What one tick asks of the window.
struct SpeedLineTick {
    bool updatesStatus = false;  // the status label shows statusText
    std::wstring statusText;
    TipChange tip = TipChange::Unchanged;
    bool waiting = false;  // the line shows the waiting text (no speed, or no total yet)
};

class CSpeedLine {
public:
    static constexpr int kSampleCount = 6;
    // The tips label shows the slow-download hint once this many seconds passed without bytes.
    static constexpr int64_t kSlowDownloadSeconds = 20;

    CSpeedLine();

    // Fills the template table when it is empty.
    void BuildStatusTemplates();
    // Keeps the selected template while it fits the progress and the key, else the first that
    // fits; none fitting keeps the previous choice.
    void SelectStatusTemplate(float progress, int stageKey);
    // A new run begins (a successful notice answer): nothing downloaded so far and six zero
    // samples. The sample position goes on where it was.
    void ResetForNewRun();
    // A tip was shown: the stall count starts again.
    void OnTipShown() { m_nStallSeconds = 0; }

    // One second passed.
    SpeedLineTick Tick(const DownloadCounts& counts);

    int64_t m_nLastDownloaded = 0;  // downloaded bytes at the last tick that had a speed
    int m_nSampleIndex = 0;         // next position in m_speedSamples
    std::vector<int64_t> m_speedSamples;
    int64_t m_nStallSeconds = 0;    // seconds without progress since the last tip
    std::vector<std::unique_ptr<StatusTemplate>> m_statusTemplates;
    const StatusTemplate* m_pStatusTemplate = nullptr;  // points into m_statusTemplates
};
