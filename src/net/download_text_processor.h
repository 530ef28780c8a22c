#pragma once

#include <cstdint>

#include "net/download_data_processor.h"

// Keeps the whole body in memory, never more than its cap; hands it out without a leading UTF-8
// byte order mark. A body over the cap (announced or received) is refused, and no further attempt
// is made for it: whoever answers cannot make the program hold more than it chose to.
class DownloadTextProcessor : public DownloadDataProcessor {
public:
    // The cap of a notice answer or any other small text.
    static constexpr uint32_t kDefaultMaxBytes = 1024 * 1024;

    explicit DownloadTextProcessor(const DownloadTaskInfo& info, uint32_t maxBytes = kDefaultMaxBytes)
        : DownloadDataProcessor(info), m_maxBytes(maxBytes) {}

    int BeginData(uint32_t contentLength) override;
    int EndData() override;
    int WriteData(const char* data, uint32_t length) override;
    int GetData(std::string* out) override;
    bool WorthAnotherAttempt(int32_t result) const override;

    // The body of the last attempt, exactly as received.
    std::string m_text;
    uint32_t m_maxBytes;
    // The last attempt's answer was larger than m_maxBytes.
    bool m_bOverCap = false;
};
