#include "flow/progress_queue.h"

#include "resources/progress_info.h"

ProgressQueue::ProgressQueue(WakeFunction wake) : m_wake(std::move(wake)) {}

void ProgressQueue::Post(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (state == ProgressDownloadProgress && m_bProgressWaiting) {
            // The waiting progress event carries these counts.
            for (ProgressEvent& waiting : m_events) {
                if (waiting.state == ProgressDownloadProgress) {
                    waiting.record = std::move(record);
                    break;
                }
            }
            return;
        }
        if (state == ProgressDownloadProgress) m_bProgressWaiting = true;
        m_events.push_back({state, std::move(record)});
    }
    std::lock_guard<std::mutex> hold(m_wakeLock);
    if (m_bGone) {
        std::lock_guard<std::mutex> events(m_lock);
        m_events.clear();
        m_bProgressWaiting = false;
        return;
    }
    m_backlog.push_back(state);
    WakeLocked();
}

void ProgressQueue::PostCopy(int state, const ResourceManagerProgressInfoBase* record) {
    Post(state, std::unique_ptr<ResourceManagerProgressInfoBase>(record != nullptr ? record->Clone() : nullptr));
}

void ProgressQueue::Flush() {
    std::unique_lock<std::mutex> hold(m_wakeLock, std::try_to_lock);
    if (hold.owns_lock() && !m_bGone) WakeLocked();
}

void ProgressQueue::WakeLocked() {
    while (!m_backlog.empty()) {
        const WakeResult result = m_wake ? m_wake(m_backlog.front()) : WakeResult::Gone;
        if (result == WakeResult::Refused) return;  // a full queue empties as the consumer works
        if (result == WakeResult::Gone) {
            m_bGone = true;
            m_backlog.clear();
            std::lock_guard<std::mutex> events(m_lock);
            m_events.clear();
            m_bProgressWaiting = false;
            return;
        }
        m_backlog.pop_front();
    }
}

bool ProgressQueue::Take(ProgressEvent* event) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_events.empty()) return false;
    *event = std::move(m_events.front());
    m_events.pop_front();
    if (event->state == ProgressDownloadProgress) m_bProgressWaiting = false;
    return true;
}

size_t ProgressQueue::BacklogSize() const {
    std::lock_guard<std::mutex> hold(m_wakeLock);
    return m_backlog.size();
}

ProgressQueue::WakeFunction MessageWake(HWND window, UINT message, PostFunction post) {
    if (!post) {
        post = [](HWND target, UINT id, WPARAM wParam, LPARAM lParam) {
            return ::PostMessageW(target, id, wParam, lParam) != FALSE;
        };
    }
    return [window, message, post](int state) {
        if (post(window, message, static_cast<WPARAM>(state), 0)) return WakeResult::Woken;
        // A full queue empties as the window works through it; a window that is gone never
        // takes anything again.
        return ::IsWindow(window) ? WakeResult::Refused : WakeResult::Gone;
    };
}
