/*
 * Carries events from worker threads to one consumer through two queues under one lock: m_events
 * holds the events with their records, and m_backlog holds the states whose wake is still owed.
 * Post appends to both. The thread that sets m_bWaking then runs DeliverWakes without the lock,
 * and that loop pops a backlog entry only once its wake is accepted. Take hands out events oldest
 * first. When a wake reports Gone, everything is discarded and later posts only drop their
 * records.
 */
#include "flow/progress_queue.h"

#include "resources/progress_info.h"

ProgressQueue::ProgressQueue(WakeFunction wake) : m_wake(std::move(wake)) {}

void ProgressQueue::Post(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record) {
    // Declared before the lock guard, so a record that is thrown away is destroyed after m_lock is
    // released and its destructor never runs under the queue's lock.
    std::unique_ptr<ResourceManagerProgressInfoBase> dropped;  // goes after the lock is let go
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        if (m_bGone) {
            dropped = std::move(record);
            return;
        }
        // Coalescing: the new record replaces the waiting one, and the event keeps its queue
        // position and its single backlog entry. Example: posts with 100, 200 and 300 bytes before
        // a Take give one event carrying the 300 record, with one wake.
        if (state == ProgressDownloadProgress && m_bProgressWaiting) {
            // The waiting progress event carries these counts.
            for (ProgressEvent& waiting : m_events) {
                if (waiting.state == ProgressDownloadProgress) {
                    dropped = std::move(waiting.record);
                    waiting.record = std::move(record);
                    break;
                }
            }
            return;
        }
        if (state == ProgressDownloadProgress) m_bProgressWaiting = true;
        m_events.push_back({state, std::move(record)});
        m_backlog.push_back(state);
        // A thread delivering wakes now delivers this one too.
        if (m_bWaking) return;
        // Set under the lock, so exactly one thread runs DeliverWakes at a time; the wake itself
        // is called only after the lock is released.
        m_bWaking = true;
    }
    DeliverWakes();
}

void ProgressQueue::PostCopy(int state, const ResourceManagerProgressInfoBase* record) {
    // The sink only lends its record, so the queue stores a clone; a null record stays null.
    Post(state, std::unique_ptr<ResourceManagerProgressInfoBase>(record != nullptr ? record->Clone() : nullptr));
}

void ProgressQueue::Flush() {
    {
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        // Nothing to do while another thread delivers (it drains the backlog itself), after the
        // consumer is gone, or when no wake is owed.
        if (m_bWaking || m_bGone || m_backlog.empty()) return;
        m_bWaking = true;
    }
    DeliverWakes();
}

void ProgressQueue::DeliverWakes() {
    std::deque<ProgressEvent> dropped;  // goes after the lock is let go
    for (;;) {
        int state = 0;
        {
            std::lock_guard<fw::OrderedLock> hold(m_lock);
            if (m_backlog.empty()) {
                m_bWaking = false;
                return;
            }
            // Only peeked: the entry is popped after the wake succeeds, so a refused wake stays at
            // the front and order is kept.
            state = m_backlog.front();
        }
        // An empty wake function counts as a consumer that is gone.
        const WakeResult result = m_wake ? m_wake(state) : WakeResult::Gone;
        std::lock_guard<fw::OrderedLock> hold(m_lock);
        if (result == WakeResult::Woken) {
            m_backlog.pop_front();
            continue;
        }
        m_bWaking = false;
        // A full queue empties as the consumer works; the next Post or Flush tries again.
        if (result == WakeResult::Refused) return;
        // The swapped-out events are destroyed when the function returns, after this loop's lock
        // guard has released m_lock.
        m_bGone = true;
        m_backlog.clear();
        dropped.swap(m_events);
        m_bProgressWaiting = false;
        break;
    }
}

bool ProgressQueue::Take(ProgressEvent* event) {
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    if (m_events.empty()) return false;
    *event = std::move(m_events.front());
    m_events.pop_front();
    // Clearing the flag makes the next progress post queue a fresh event instead of changing the
    // one just taken.
    if (event->state == ProgressDownloadProgress) m_bProgressWaiting = false;
    return true;
}

size_t ProgressQueue::BacklogSize() const {
    std::lock_guard<fw::OrderedLock> hold(m_lock);
    return m_backlog.size();
}

ProgressQueue::WakeFunction MessageWake(HWND window, UINT message, PostFunction post) {
    if (!post) {
        post = [](HWND target, UINT id, WPARAM wParam, LPARAM lParam) {
            return ::PostMessageW(target, id, wParam, lParam) != FALSE;
        };
    }
    return [window, message, post](int state) {
        // The state travels as wParam. A failed post is Refused while the window still exists and
        // Gone otherwise.
        if (post(window, message, static_cast<WPARAM>(state), 0)) return WakeResult::Woken;
        // A full queue empties as the window works through it; a window that is gone never
        // takes anything again.
        return ::IsWindow(window) ? WakeResult::Refused : WakeResult::Gone;
    };
}
