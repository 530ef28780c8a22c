/*
 * Checks that DecideTaskbarView maps download state to a taskbar mode and counts. Each row gives
 * six inputs and the expected view. The table expects the first flag to win over everything else,
 * giving None with zero counts even with the error flag set. A running download without a total,
 * and neither waiting nor error, also shows nothing. Counts above the total are clamped, so 120 of
 * 100 becomes 100 of 100.
 */
#include <gtest/gtest.h>

#include "flow/taskbar_view.h"

namespace {

TEST(TaskbarView, Table) {
    const struct {
        const char* what;
        TaskbarInputs in;
        TaskbarView out;
    } cases[] = {
        {"before any download", {false, false, false, false, 0, 0}, {TaskbarMode::None, 0, 0}},
        {"bytes flow", {false, false, true, false, 25, 100}, {TaskbarMode::Normal, 25, 100}},
        {"no total yet", {false, false, true, false, 25, 0}, {TaskbarMode::None, 0, 0}},
        {"waiting for the network", {false, false, true, true, 25, 100}, {TaskbarMode::Paused, 25, 100}},
        {"waiting before a total", {false, false, true, true, 0, 0}, {TaskbarMode::Paused, 0, 0}},
        {"an error box", {false, true, false, false, 25, 100}, {TaskbarMode::Error, 25, 100}},
        {"an error box before any download", {false, true, false, false, 0, 0}, {TaskbarMode::Error, 0, 0}},
        {"the download ended", {false, false, false, false, 100, 100}, {TaskbarMode::None, 0, 0}},
        {"the game starts", {true, false, true, false, 100, 100}, {TaskbarMode::None, 0, 0}},
        {"the restart starts after an error", {true, true, false, false, 5, 10}, {TaskbarMode::None, 0, 0}},
        {"more than the total", {false, false, true, false, 120, 100}, {TaskbarMode::Normal, 100, 100}},
    };
    // The mode is compared as an int so that a failing row prints a number. The row's label names
    // which case failed.
    for (const auto& c : cases) {
        const TaskbarView view = DecideTaskbarView(c.in);
        EXPECT_EQ(static_cast<int>(view.mode), static_cast<int>(c.out.mode)) << c.what;
        EXPECT_EQ(view.completed, c.out.completed) << c.what;
        EXPECT_EQ(view.total, c.out.total) << c.what;
    }
}

}  // namespace
