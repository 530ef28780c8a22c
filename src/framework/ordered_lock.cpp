#include "framework/ordered_lock.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace fw {
namespace lock_order {

namespace {

// One lock a thread holds; a re-entrant one taken again counts up instead of taking a second
// place.
struct HeldLock {
    const void* lock;
    int level;
    const char* name;
    int depth;
};

// More than the deepest nesting of any lock order this project writes.
constexpr int kMostHeld = 32;

// Plain data only: a thread's list needs nothing done when the thread ends.
thread_local HeldLock t_held[kMostHeld];
thread_local int t_heldCount = 0;

[[noreturn]] void Stop(const char* what) {
    char text[512];
    std::snprintf(text, sizeof text, "lock order violated on thread %lu: %s\n",
                  static_cast<unsigned long>(::GetCurrentThreadId()), what);
    ::OutputDebugStringA(text);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
        ::FlushFileBuffers(error);
    }
    // At once, as the launcher ends: no destructor or handler runs into the locks held.
    ::TerminateProcess(::GetCurrentProcess(), kLockOrderFaultExitCode);
    for (;;) ::ExitProcess(kLockOrderFaultExitCode);
}

HeldLock* Find(const void* lock) {
    for (int i = t_heldCount - 1; i >= 0; --i)
        if (t_held[i].lock == lock) return &t_held[i];
    return nullptr;
}

}  // namespace

void BeforeTake(const void* lock, const LockIdentity& identity) {
    char what[400];
    if (Find(lock) != nullptr) {
        if (identity.reentrant) return;  // held already: taking it again cannot wait
        std::snprintf(what, sizeof what, "%s (level %d) taken again by the thread that holds it, which is not re-entrant",
                      identity.name, identity.level);
        Stop(what);
    }
    // The lock of the highest level held is the one this take must come after.
    const HeldLock* highest = nullptr;
    for (int i = 0; i < t_heldCount; ++i)
        if (highest == nullptr || t_held[i].level > highest->level) highest = &t_held[i];
    if (highest != nullptr && highest->level >= identity.level) {
        std::snprintf(what, sizeof what, "%s (level %d) taken while %s (level %d) is held", identity.name,
                      identity.level, highest->name, highest->level);
        Stop(what);
    }
}

void Taken(const void* lock, const LockIdentity& identity) {
    if (HeldLock* held = Find(lock)) {
        ++held->depth;
        return;
    }
    if (t_heldCount == kMostHeld) {
        char what[300];
        std::snprintf(what, sizeof what, "%s (level %d) taken while %d locks are held", identity.name,
                      identity.level, kMostHeld);
        Stop(what);
    }
    t_held[t_heldCount++] = HeldLock{lock, identity.level, identity.name, 1};
}

void Releasing(const void* lock, const LockIdentity& identity) {
    HeldLock* held = Find(lock);
    if (held == nullptr) {
        char what[300];
        std::snprintf(what, sizeof what, "%s (level %d) released by a thread that does not hold it", identity.name,
                      identity.level);
        Stop(what);
    }
    if (--held->depth > 0) return;
    // Locks need not be released in the reverse order of their taking.
    for (HeldLock* next = held + 1; next < t_held + t_heldCount; ++next) next[-1] = *next;
    --t_heldCount;
}

}  // namespace lock_order
}  // namespace fw
