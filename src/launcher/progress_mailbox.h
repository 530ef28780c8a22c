#pragma once

// The one path from worker threads to the launcher window. Workers (the notice request's
// callback, the resource manager's progress callback) hand every event to Post; the window takes
// each posted message's record with Take. Nothing else sends records to the window.
//
// - Every state but the download progress reaches the window exactly once and in the order it
//   was posted. Its record belongs to the message from the moment the post succeeds; until then
//   (and when the post fails) it belongs to the mailbox.
// - Progress (state 17) is coalesced: the engine reports every received chunk, which at LAN speed
//   would be tens of thousands of messages a second. At most one progress message waits; when the
//   window takes it, it gets the latest counts reported so far.
// - A post that fails (a full queue) is kept, in order, and posted again by the next Post or by
//   Flush, which the window calls from a timer. Nothing is dropped while the window exists.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "net/progress_info_base.h"

class ProgressMailbox {
public:
    using PostFunction = std::function<bool(HWND window, UINT message, WPARAM state, LPARAM record)>;

    // The window and the message its handler takes; the post function is PostMessageW unless a
    // test replaces it.
    ProgressMailbox(HWND window, UINT message, PostFunction post = nullptr);
    ~ProgressMailbox();
    ProgressMailbox(const ProgressMailbox&) = delete;
    ProgressMailbox& operator=(const ProgressMailbox&) = delete;

    // Any thread. Takes the record (may be null).
    void Post(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record);
    // The window's thread, for the message it handles: the record it carries, or for progress the
    // latest counts (null when none are left).
    std::unique_ptr<ResourceManagerProgressInfoBase> Take(WPARAM state, LPARAM record);
    // Posts what failed to post before, in order, as far as the queue takes it; nothing when a
    // worker is posting at this moment (it posts the backlog itself).
    void Flush();

    HWND Window() const { return m_hWindow; }
    // Events whose post has not succeeded yet.
    size_t BacklogSize() const;

private:
    struct Entry {
        int state;
        std::unique_ptr<ResourceManagerProgressInfoBase> record;
    };

    void FlushLocked();

    const HWND m_hWindow;
    const UINT m_nMessage;
    PostFunction m_post;
    // Guards the backlog and is held while posting it, which is a call to the system that can
    // take long on a busy machine. The window's thread never waits for it: Flush gives way to a
    // worker that holds it (that worker posts the backlog), and Take needs only m_progressLock.
    mutable std::mutex m_lock;
    std::deque<Entry> m_backlog;  // not posted yet, oldest first
    // Guards the two below; never held while calling anything, nor together with m_lock.
    std::mutex m_progressLock;
    std::unique_ptr<ResourceManagerProgressInfoBase> m_pLatestProgress;
    bool m_bProgressWaiting = false;  // a progress message is posted or in the backlog, not taken
};
