#pragma once

// Locks that carry their place in a written lock order. Each has a level and a name; a thread
// that holds locks may take only a lock of a higher level than every lock it holds, or a
// re-entrant lock it holds already. In a build with the check (Debug builds, and builds
// configured with TROVAN_LOCK_ORDER_CHECK, see CMakeLists.txt) every thread keeps the list of
// the locks it holds, and a lock taken out of order stops the process before it can wait: both
// names go to the standard error and the debugger output, and the process ends with
// kLockOrderFaultExitCode. Without the check a lock is the bare lock it wraps, and its level and
// name are not kept.
//
// The locks meet the standard's Lockable requirements: std::lock_guard and std::unique_lock
// hold them, std::condition_variable_any waits on them (a wait lets the lock go and takes it
// back, and the thread's list follows).

#include <mutex>

#include "framework/critical_section.h"

namespace fw {

#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
constexpr bool kLockOrderChecked = true;
#else
constexpr bool kLockOrderChecked = false;
#endif

// The exit code of a process stopped for taking a lock out of order ("dead lock").
constexpr unsigned long kLockOrderFaultExitCode = 0xDEAD10CC;

namespace lock_order {

// What the check knows of one lock.
struct LockIdentity {
    int level;
    const char* name;
    bool reentrant;
};

// Called by the locks of a checked build. Before a blocking take: stops the process when the
// take breaks the order (or takes a lock that is not re-entrant again). After any take, and
// before a release: keep the calling thread's list of held locks. A release of a lock the
// thread does not hold stops the process too.
void BeforeTake(const void* lock, const LockIdentity& identity);
void Taken(const void* lock, const LockIdentity& identity);
void Releasing(const void* lock, const LockIdentity& identity);

}  // namespace lock_order

// `Lock` is the lock wrapped: anything with lock, unlock and try_lock.
template <typename Lock, bool Reentrant>
class BasicOrderedLock {
public:
    // `name` must live as long as the process (a literal): it is printed when the order breaks.
    constexpr BasicOrderedLock(int level, const char* name) noexcept
#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
        : identity_{level, name, Reentrant} {
    }
#else
    {
        (void)level;
        (void)name;
    }
#endif
    BasicOrderedLock(const BasicOrderedLock&) = delete;
    BasicOrderedLock& operator=(const BasicOrderedLock&) = delete;

    void lock() {
#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
        lock_order::BeforeTake(this, identity_);
        lock_.lock();
        lock_order::Taken(this, identity_);
#else
        lock_.lock();
#endif
    }

    // Never waits, so it cannot close a cycle: the order is not asked, only the list kept.
    bool try_lock() {
        if (!lock_.try_lock()) return false;
#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
        lock_order::Taken(this, identity_);
#endif
        return true;
    }

    void unlock() {
#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
        lock_order::Releasing(this, identity_);
#endif
        lock_.unlock();
    }

private:
    Lock lock_;
#if defined(TROVAN_LOCK_ORDER_CHECK) && TROVAN_LOCK_ORDER_CHECK
    const lock_order::LockIdentity identity_;
#endif
};

// Not re-entrant: the holder never takes it again.
using OrderedLock = BasicOrderedLock<std::mutex, false>;
// Re-entrant: the holder may take it again, nested, for instance from a callback it runs while
// holding it. Only where the lock order says a path needs it.
using ReentrantOrderedLock = BasicOrderedLock<CCriticalSection, true>;

}  // namespace fw
