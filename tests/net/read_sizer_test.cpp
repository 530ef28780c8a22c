#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/read_sizer.h"

namespace {

constexpr uint32_t kKiB = 1024;
constexpr uint32_t kMin = 4 * kKiB;
constexpr uint32_t kMax = 256 * kKiB;

// A line that delivers `bytesPerSecond`: every full read of n bytes waits n / rate.
uint64_t WaitFor(uint32_t bytes, double bytesPerSecond) {
    return static_cast<uint64_t>(bytes * 1e6 / bytesPerSecond);
}

// The sizes asked for by `reads` full reads on a line of that rate.
std::vector<uint32_t> ReadOn(ReadSizer& sizer, double bytesPerSecond, int reads) {
    std::vector<uint32_t> sizes;
    for (int i = 0; i < reads; ++i) {
        const uint32_t asked = sizer.Next();
        sizes.push_back(asked);
        sizer.OnRead(asked, asked, WaitFor(asked, bytesPerSecond));
    }
    return sizes;
}

TEST(ReadSizer, SettlesOnReadsOfAboutATenthOfASecond) {
    struct Case {
        const char* line;
        double bytesPerSecond;
        uint32_t low, high;  // where the size settles
    } cases[] = {
        {"loopback", 2e9, kMax, kMax},
        {"32 KiB/s: the smallest read, eight a second", 32.0 * kKiB, kMin, kMin},
        {"256 KiB/s: about 26 KiB", 256.0 * kKiB, 24 * kKiB, 28 * kKiB},
        {"2 MiB/s: about 205 KiB", 2048.0 * kKiB, 190 * kKiB, 215 * kKiB},
        {"a crawl below the smallest read", 100, kMin, kMin},
    };
    for (const Case& c : cases) {
        ReadSizer sizer(kMin, kMax);
        const std::vector<uint32_t> sizes = ReadOn(sizer, c.bytesPerSecond, 40);
        EXPECT_EQ(sizes.front(), kMin) << c.line;
        EXPECT_GE(sizes.back(), c.low) << c.line;
        EXPECT_LE(sizes.back(), c.high) << c.line;
    }
}

TEST(ReadSizer, GrowsByDoublingAndShrinksAtOnce) {
    ReadSizer sizer(kMin, kMax);
    EXPECT_EQ(ReadOn(sizer, 2e9, 8), (std::vector<uint32_t>{4 * kKiB, 8 * kKiB, 16 * kKiB, 32 * kKiB, 64 * kKiB,
                                                             128 * kKiB, 256 * kKiB, 256 * kKiB}));
    // The line drops to 32 KiB/s: one read of 256 KiB waits 8 s; the next ones are small again.
    const std::vector<uint32_t> slow = ReadOn(sizer, 32.0 * kKiB, 3);
    EXPECT_EQ(slow[0], kMax);
    EXPECT_LE(slow[1], 8 * kKiB);
    EXPECT_EQ(slow[2], kMin);
}

TEST(ReadSizer, OneLateReadOnAFastLineBarelyCounts) {
    ReadSizer sizer(kMin, kMax);
    ReadOn(sizer, 2e9, 12);
    // Another thread held the processor for 200 ms during one read.
    sizer.OnRead(kMax, kMax, 200000);
    EXPECT_GE(sizer.Next(), kMax / 2);
    ReadOn(sizer, 2e9, 2);
    EXPECT_EQ(sizer.Next(), kMax);
}

TEST(ReadSizer, TheEndOfABodyTellsNothing) {
    ReadSizer sizer(kMin, kMax);
    ReadOn(sizer, 2e9, 3);
    const uint32_t before = sizer.Next();
    sizer.OnRead(before, 10, 5000000);  // the last, short read of a body
    EXPECT_EQ(sizer.Next(), before);
    sizer.OnRead(before, 0, 5000000);
    EXPECT_EQ(sizer.Next(), before);
}

TEST(ReadSizer, EqualBoundsGiveAFixedSize) {
    for (double rate : {100.0, 32.0 * kKiB, 2e9}) {
        ReadSizer sizer(64 * kKiB, 64 * kKiB);
        for (uint32_t size : ReadOn(sizer, rate, 10)) EXPECT_EQ(size, 64 * kKiB) << rate;
    }
}

}  // namespace
