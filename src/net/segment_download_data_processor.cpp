/*
 * Routes the body of one segment's request to the processors of its tasks. BeginData and EndData
 * reach every child and restart the position. WriteData copies each chunk to every child when
 * rangeStart is below 0. Otherwise it walks the chunk by m_nPosition, the offset from the
 * segment's rangeStart, and hands each child only the bytes inside its own range. Any child's
 * refusal makes the call return 0, but the other children are still served.
 */
#include "net/segment_download_data_processor.h"

#include <algorithm>
#include <utility>

SegmentDownloadDataProcessor::SegmentDownloadDataProcessor(const SegmentDownloadTaskInfo& segment,
                                                           std::vector<DownloadDataProcessor*> children)
    : DownloadDataProcessor(DownloadTaskInfo()), m_segment(segment), m_children(std::move(children)) {}

int SegmentDownloadDataProcessor::BeginData(uint32_t contentLength) {
    // Each attempt starts again at the segment's first byte, so the child cached from the previous
    // attempt is dropped with the position.
    m_nPosition = 0;
    m_pCurrent = nullptr;
    int ok = 1;
    // Every child hears of the attempt, also after one refused.
    for (DownloadDataProcessor* child : m_children)
        if (child->BeginData(contentLength) == 0) ok = 0;
    return ok;
}

int SegmentDownloadDataProcessor::EndData() {
    m_nPosition = 0;
    m_pCurrent = nullptr;
    int ok = 1;
    for (DownloadDataProcessor* child : m_children)
        if (child->EndData() == 0) ok = 0;
    return ok;
}

int SegmentDownloadDataProcessor::WriteData(const char* data, uint32_t length) {
    int ok = 1;
    if (m_segment.rangeStart < 0) {
        // A whole-body segment: every child receives the whole body.
        for (DownloadDataProcessor* child : m_children)
            if (child->WriteData(data, length) == 0) ok = 0;
        return ok;
    }
    uint32_t done = 0;
    while (done < length) {
        DownloadDataProcessor* child = FindChild(m_nPosition);
        if (child == nullptr) {
            // No child covers these bytes (more than the range arrived, or a task got no
            // processor): skip to where the next child begins, or drop the rest of the chunk.
            int64_t next = -1;
            for (const DownloadDataProcessor* other : m_children) {
                const int64_t begin = other->m_info.rangeStart - m_segment.rangeStart;
                // Children with empty ranges are never skip targets; only the nearest begin beyond
                // the position counts.
                if (begin > m_nPosition && other->m_info.rangeLength > 0 && (next < 0 || begin < next)) next = begin;
            }
            // With children at offsets 0–99 and 200–299, position 100 and 150 bytes left, next is
            // 200 and 100 bytes are skipped. The loop then gives the second child the remaining
            // 50.
            const int64_t skip = next < 0 ? static_cast<int64_t>(length - done)
                                          : std::min<int64_t>(next - m_nPosition, length - done);
            done += static_cast<uint32_t>(skip);
            m_nPosition += skip;
            continue;
        }
        const int64_t end = child->m_info.rangeStart - m_segment.rangeStart + child->m_info.rangeLength;
        // n is at least 1: FindChild returned a child whose range holds m_nPosition, so end lies
        // beyond it and the loop always advances.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(length - done, end - m_nPosition));
        if (child->WriteData(data + done, n) == 0) ok = 0;  // the routing goes on regardless
        done += n;
        m_nPosition += n;
    }
    return ok;
}

// Returns 1 without touching out; the body's bytes went to the children.
int SegmentDownloadDataProcessor::GetData(std::string* /*out*/) { return 1; }

bool SegmentDownloadDataProcessor::Contains(const DownloadDataProcessor* child, int64_t position) const {
    const int64_t begin = child->m_info.rangeStart - m_segment.rangeStart;
    // The range is half-open: a child at offset 100 with length 50 holds positions 100 to 149.
    return position >= begin && position < begin + static_cast<int64_t>(child->m_info.rangeLength);
}

DownloadDataProcessor* SegmentDownloadDataProcessor::FindChild(int64_t position) {
    // The last child found is tried first, so the consecutive chunks of one task avoid the search
    // over all children.
    if (m_pCurrent != nullptr && Contains(m_pCurrent, position)) return m_pCurrent;
    for (DownloadDataProcessor* child : m_children) {
        if (Contains(child, position)) {
            m_pCurrent = child;
            return child;
        }
    }
    return nullptr;
}

bool SegmentDownloadDataProcessor::WorthAnotherAttempt(int32_t result) const {
    for (const DownloadDataProcessor* child : m_children) {
        // One child that calls the result final stops further attempts for the whole segment.
        if (!child->WorthAnotherAttempt(result)) return false;
    }
    return true;
}
