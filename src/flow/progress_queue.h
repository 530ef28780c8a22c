#pragma once

// The one channel from the update's worker threads to the thread that runs the flow (the
// launcher window's, or qxupdate's main thread). Workers (the notice request's callback, the
// resource manager's progress sink) hand every event to Post; the consumer takes them with Take,
// once for every wake it got. Nothing else carries events to the flow.
//
// - Every state but the download progress is taken exactly once and in the order it was posted.
//   Its record belongs to the queue until it is taken, then to the taker.
// - Progress (state 17) is coalesced: the engine reports every received chunk, which at LAN speed
//   would be tens of thousands of events a second. At most one progress event waits; when it is
//   taken, it carries the latest counts reported so far, at the place of the first report.
// - Each event that waits is announced by one call of the wake function (the window posts a
//   message, qxupdate signals a condition variable). A wake the consumer refuses (a full message
//   queue) is kept, in order, and tried again by the next Post or by Flush, which the consumer
//   calls from time to time. A consumer that is gone gets nothing more, and nothing is kept for it.
//
// Lock order: a worker that posts stands at the progress sink's place in the download path's
// order (net/downloader_task_dispatcher.h, entry 8). The queue's one lock is never held while
// calling anything: the wake runs holding no lock of the queue, so it may take the consumer's own
// lock (qxupdate's), which stands at the same place.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "framework/ordered_lock.h"
#include "net/downloader_task_dispatcher.h"
#include "net/progress_info_base.h"

enum class WakeResult {
    Woken,    // the consumer will take one event for this wake
    Refused,  // not now (try again later)
    Gone,     // the consumer will never take anything again
};

struct ProgressEvent {
    int state = 0;
    std::unique_ptr<ResourceManagerProgressInfoBase> record;  // may be null
};

class ProgressQueue {
public:
    // Announces one waiting event of this state to the consumer; any thread.
    using WakeFunction = std::function<WakeResult(int state)>;

    explicit ProgressQueue(WakeFunction wake);
    ProgressQueue(const ProgressQueue&) = delete;
    ProgressQueue& operator=(const ProgressQueue&) = delete;

    // Any thread. Takes the record (may be null).
    void Post(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record);
    // The resource manager's sink: a copy of the record it lends for the call.
    void PostCopy(int state, const ResourceManagerProgressInfoBase* record);
    // The consumer, once per wake: the oldest waiting event; false when none waits.
    bool Take(ProgressEvent* event);
    // Tries the wakes that were refused before, in order, as far as the consumer takes them;
    // nothing when another thread is waking at this moment (it tries them itself). Never waits
    // for a wake of another thread.
    void Flush();

    // Wakes not delivered yet.
    size_t BacklogSize() const;

private:
    // Delivers the backlog's wakes in order until it is empty, a wake is refused or the consumer
    // is gone; called by the one thread that set m_bWaking.
    void DeliverWakes();

    WakeFunction m_wake;
    // Guards everything below. Held only for short steps that call nothing: the wakes run without
    // it, one thread at a time (m_bWaking), so the consumer never waits for a worker that wakes it.
    mutable fw::OrderedLock m_lock{kLockLevelProgressReceiver, "ProgressQueue::m_lock"};
    std::deque<ProgressEvent> m_events;  // waiting to be taken, oldest first
    bool m_bProgressWaiting = false;     // a progress event is among them
    std::deque<int> m_backlog;           // states whose wake has not been delivered, oldest first
    bool m_bWaking = false;              // a thread is delivering the backlog's wakes
    bool m_bGone = false;                // the consumer will take nothing again
};

// The wake of a window: posts `message` with the state as wParam (lParam 0); the handler takes
// one event. A refused post is kept while the window exists. `post` is PostMessageW unless a
// test holds the posts back.
using PostFunction = std::function<bool(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;
ProgressQueue::WakeFunction MessageWake(HWND window, UINT message, PostFunction post = nullptr);
