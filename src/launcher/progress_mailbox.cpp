#include "launcher/progress_mailbox.h"

#include "resources/progress_info.h"

ProgressMailbox::ProgressMailbox(HWND window, UINT message, PostFunction post)
    : m_hWindow(window), m_nMessage(message), m_post(std::move(post)) {
    if (!m_post) {
        m_post = [](HWND target, UINT id, WPARAM state, LPARAM record) {
            return ::PostMessageW(target, id, state, record) != FALSE;
        };
    }
}

// Records of messages still in the window's queue belong to those messages; the window is gone
// or the process ends by then.
ProgressMailbox::~ProgressMailbox() = default;

void ProgressMailbox::Post(int state, std::unique_ptr<ResourceManagerProgressInfoBase> record) {
    if (state == ProgressDownloadProgress) {
        std::lock_guard<std::mutex> hold(m_progressLock);
        m_pLatestProgress = std::move(record);
        if (m_bProgressWaiting) return;  // the waiting message will carry these counts
        m_bProgressWaiting = true;
    }
    // No progress message is waiting (this post set the flag), so the window cannot take one
    // before the entry below is posted.
    std::lock_guard<std::mutex> hold(m_lock);
    m_backlog.push_back({state, state == ProgressDownloadProgress ? nullptr : std::move(record)});
    FlushLocked();
}

void ProgressMailbox::Flush() {
    // A worker holding the lock is posting the backlog itself; the window does not wait for it.
    std::unique_lock<std::mutex> hold(m_lock, std::try_to_lock);
    if (hold.owns_lock()) FlushLocked();
}

void ProgressMailbox::FlushLocked() {
    while (!m_backlog.empty()) {
        Entry& next = m_backlog.front();
        if (!m_post(m_hWindow, m_nMessage, static_cast<WPARAM>(next.state), reinterpret_cast<LPARAM>(next.record.get()))) {
            // A full queue empties as the window works through it; a window that is gone never
            // takes anything again.
            if (!::IsWindow(m_hWindow)) m_backlog.clear();
            return;
        }
        next.record.release();  // the message owns it now
        m_backlog.pop_front();
    }
}

std::unique_ptr<ResourceManagerProgressInfoBase> ProgressMailbox::Take(WPARAM state, LPARAM record) {
    if (static_cast<int>(state) == ProgressDownloadProgress) {
        std::lock_guard<std::mutex> hold(m_progressLock);
        m_bProgressWaiting = false;
        return std::move(m_pLatestProgress);
    }
    return std::unique_ptr<ResourceManagerProgressInfoBase>(reinterpret_cast<ResourceManagerProgressInfoBase*>(record));
}

size_t ProgressMailbox::BacklogSize() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_backlog.size();
}
