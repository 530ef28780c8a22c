// Takes ordered locks in the way its one argument names, then prints "probe finished" and
// exits 0. A build that checks the lock order stops it (exit code fw::kLockOrderFaultExitCode)
// in the cases that break the order; lock_order_test.cpp runs every case.

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "framework/ordered_lock.h"

namespace {

using Hold = std::lock_guard<fw::OrderedLock>;
using HoldReentrant = std::lock_guard<fw::ReentrantOrderedLock>;

fw::ReentrantOrderedLock first(1, "probe level 1 (re-entrant)");
fw::ReentrantOrderedLock second(2, "probe level 2 (re-entrant)");
fw::OrderedLock third(3, "probe level 3");
fw::OrderedLock fourth(4, "probe level 4");
fw::OrderedLock fourthToo(4, "probe second level 4");
fw::OrderedLock fifth(5, "probe level 5");
fw::OrderedLock sixth(6, "probe level 6");

// Down the order, re-entering the re-entrant ones, letting locks go out of the order they were
// taken in; then the list is empty and the top of the order may be taken again.
void Ordered() {
    {
        HoldReentrant a(first);
        std::unique_lock<fw::ReentrantOrderedLock> b(second);
        HoldReentrant again(first);
        {
            HoldReentrant nested(second);
            Hold c(third);
        }
        Hold c(third);
        b.unlock();  // 1 and 3 are left
        Hold d(fourth);
    }
    HoldReentrant a(first);
    Hold e(fifth);
}

// Each thread has its order of its own: what one holds does not bind another.
void Threads() {
    Hold e(fifth);
    std::thread other([] {
        HoldReentrant a(first);
        Hold c(third);
    });
    other.join();
}

// A try never waits, so it may take a lock above the ones held; what comes after it is still
// checked against everything held.
void TryLock() {
    Hold e(fifth);
    if (third.try_lock()) third.unlock();
    std::unique_lock<fw::ReentrantOrderedLock> a(first, std::try_to_lock);
    Hold f(sixth);
}

// A wait lets its lock go and takes it back: afterwards the thread's list is as before.
void ConditionWait() {
    std::condition_variable_any changed;
    bool ready = false;
    std::thread other([&] {
        Hold c(third);
        ready = true;
        changed.notify_all();
    });
    {
        std::unique_lock<fw::OrderedLock> c(third);
        changed.wait(c, [&] { return ready; });
        Hold d(fourth);
    }
    other.join();
    HoldReentrant a(first);
}

void Reversed() {
    Hold e(fifth);
    Hold c(third);
}

void SameLevel() {
    Hold d(fourth);
    Hold d2(fourthToo);
}

void TakenAgain() {
    Hold c(third);
    Hold again(third);
}

// Re-entering is no licence to go back up the order.
void ReentrantThenAbove() {
    HoldReentrant b(second);
    HoldReentrant again(second);
    HoldReentrant a(first);
}

// A lock let go out of the order of taking leaves the others in the list.
void AboveAfterInnerRelease() {
    std::unique_lock<fw::ReentrantOrderedLock> b(second);
    Hold e(fifth);
    b.unlock();
    Hold d(fourth);
}

void ReleasedUnheld() { fifth.unlock(); }

struct Case {
    const char* name;
    void (*run)();
};

const Case kCases[] = {
    {"ordered", Ordered},
    {"threads", Threads},
    {"try-lock", TryLock},
    {"condition-wait", ConditionWait},
    {"reversed", Reversed},
    {"same-level", SameLevel},
    {"taken-again", TakenAgain},
    {"reentrant-then-above", ReentrantThenAbove},
    {"above-after-inner-release", AboveAfterInnerRelease},
    {"released-unheld", ReleasedUnheld},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (const Case& probe : kCases) {
        if (std::strcmp(argv[1], probe.name) != 0) continue;
        probe.run();
        std::printf("probe finished\n");
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
