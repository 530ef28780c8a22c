#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ordered_lock.h"
#include "support/processes.h"

using namespace testsupport;

namespace {

// Runs one case of lock_order_probe.exe (beside this program) to its end.
int RunProbe(const char* name, std::string* output) {
    const std::wstring probe = ProgramFolder() + L"lock_order_probe.exe";
    return RunProcess(Quote(probe) + L" " + std::wstring(name, name + std::char_traits<char>::length(name)), output);
}

// Paths that keep the order, re-enter a re-entrant lock, try a lock above, wait on a condition
// or split the order across threads run to their end in every build.
TEST(LockOrder, PathsThatKeepTheOrderRunToTheEnd) {
    for (const char* name : {"ordered", "threads", "try-lock", "condition-wait"}) {
        std::string output;
        EXPECT_EQ(RunProbe(name, &output), 0) << name << ": " << output;
        EXPECT_NE(output.find("probe finished"), std::string::npos) << name << ": " << output;
        EXPECT_EQ(output.find("lock order violated"), std::string::npos) << name << ": " << output;
    }
}

// A lock taken out of order stops a checked build before it can wait, naming the lock taken and
// the lock held.
TEST(LockOrder, ALockTakenOutOfOrderStopsTheProgramWithBothNames) {
    if (!fw::kLockOrderChecked)
        GTEST_SKIP() << "this build does not check the lock order (a Debug build, or TROVAN_LOCK_ORDER_CHECK=ON, does)";
    struct Stop {
        const char* name;
        std::vector<std::string> says;
    };
    const Stop stops[] = {
        {"reversed", {"probe level 3 (level 3) taken while probe level 5 (level 5) is held"}},
        {"same-level", {"probe second level 4 (level 4) taken while probe level 4 (level 4) is held"}},
        {"taken-again", {"probe level 3 (level 3) taken again by the thread that holds it"}},
        {"reentrant-then-above",
         {"probe level 1 (re-entrant) (level 1) taken while probe level 2 (re-entrant) (level 2) is held"}},
        {"above-after-inner-release", {"probe level 4 (level 4) taken while probe level 5 (level 5) is held"}},
        {"released-unheld", {"probe level 5 (level 5) released by a thread that does not hold it"}},
    };
    for (const Stop& stop : stops) {
        std::string output;
        EXPECT_EQ(static_cast<unsigned long>(RunProbe(stop.name, &output)), fw::kLockOrderFaultExitCode)
            << stop.name << ": " << output;
        EXPECT_NE(output.find("lock order violated on thread "), std::string::npos) << stop.name << ": " << output;
        for (const std::string& text : stop.says)
            EXPECT_NE(output.find(text), std::string::npos) << stop.name << ": " << output;
        // Stopped at the take, before anything after it ran.
        EXPECT_EQ(output.find("probe finished"), std::string::npos) << stop.name << ": " << output;
    }
}

}  // namespace
