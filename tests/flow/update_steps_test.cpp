/*
 * Checks the free-space step before an update. CheckFreeSpace asks a query for the volume root of
 * the install folder, compares its free bytes with the size needed, and returns a verdict with the
 * missing bytes. DiskShortfallText turns a shortfall into the message naming the root and the
 * amount.
 */
#include <gtest/gtest.h>

#include "flow/update_steps.h"

namespace {

constexpr uint64_t kGiB = 1073741824;

// A fake query that records the root it was asked for and reports a fixed free count. The pointer
// is captured by value, so its string must outlive the query.
FreeSpaceQuery FreeBytes(uint64_t free, std::wstring* askedRoot) {
    return [=](const std::wstring& root, uint64_t* freeBytes) {
        *askedRoot = root;
        *freeBytes = free;
        return true;
    };
}

TEST(FreeSpace, ShortfallEnoughAndUnknown) {
    std::wstring asked;
    const FreeSpaceCheck shortfall = CheckFreeSpace(L"C:\\Games\\L\\", 2 * kGiB, FreeBytes(kGiB, &asked));
    EXPECT_EQ(asked, L"C:\\");
    EXPECT_EQ(shortfall.verdict, FreeSpaceVerdict::Short);
    EXPECT_EQ(shortfall.missingBytes, kGiB);
    EXPECT_EQ(DiskShortfallText(shortfall), L"C:\\磁盘空间不足，无法完成此次更新，请确保释放出1.00G空间后继续");

    // 3 MiB + 1000 needed minus 1 MiB free leaves 2 MiB + 1000 missing, which formats as 2.00MB.
    const FreeSpaceCheck small = CheckFreeSpace(L"T:\\launcher\\", 3 * 1048576 + 1000, FreeBytes(1048576, &asked));
    EXPECT_EQ(DiskShortfallText(small), L"T:\\磁盘空间不足，无法完成此次更新，请确保释放出2.00MB空间后继续");

    // Free bytes equal to the need count as enough, including zero of zero.
    EXPECT_EQ(CheckFreeSpace(L"D:\\x\\", kGiB, FreeBytes(kGiB, &asked)).verdict, FreeSpaceVerdict::Enough);
    EXPECT_EQ(CheckFreeSpace(L"D:\\x\\", 0, FreeBytes(0, &asked)).verdict, FreeSpaceVerdict::Enough);
    // A total that reads negative is taken as unsigned, as the size it stands for.
    EXPECT_EQ(CheckFreeSpace(L"D:\\x\\", -1, FreeBytes(kGiB, &asked)).verdict, FreeSpaceVerdict::Short);
    // A query that fails gives Unknown rather than a verdict about space.
    const FreeSpaceQuery blind = [](const std::wstring&, uint64_t*) { return false; };
    EXPECT_EQ(CheckFreeSpace(L"D:\\x\\", 1, blind).verdict, FreeSpaceVerdict::Unknown);
}

TEST(FreeSpace, TheRootIsTheFolderUpToItsFirstBackslash) {
    EXPECT_EQ(VolumeRootOf(L"C:\\Games\\L\\"), L"C:\\");
    // The literal holds two leading backslashes, so the first one ends the root. A string without
    // a backslash is returned whole.
    EXPECT_EQ(VolumeRootOf(L"\\\\server\\share\\L\\"), L"\\");
    EXPECT_EQ(VolumeRootOf(L"C:"), L"C:");
}

// Needs a real C: volume on the test machine; a name that is no volume must make the query fail.
TEST(FreeSpace, TheSystemAnswersForARealVolume) {
    uint64_t free = 0;
    EXPECT_TRUE(QueryVolumeFreeBytes(L"C:\\", &free));
    EXPECT_GT(free, 0u);
    EXPECT_FALSE(QueryVolumeFreeBytes(L"no such volume\\", &free));
}

}  // namespace
