/*
 * Tests GunzipFile(destination, source), which unpacks a gzip file, or copies a file that is not
 * gzip, into the destination, on both wide and ANSI paths. Gzip packs test content with zlib in
 * memory, and Sample makes pseudo-random printable bytes so the packed data is long enough to be
 * cut in the damage cases. Damaged, cut or missing input, and a destination that cannot be opened,
 * must all fail.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <zlib.h>

#include "app/text_helpers.h"
#include "resources/file_store.h"
#include "support/files.h"

using testsupport::ReadBytes;
using testsupport::TempFolder;
using testsupport::WriteBytes;

namespace {

// One gzip member holding the bytes, as the publishing side packs each file.
std::string Gzip(const std::string& content) {
    z_stream stream = {};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of the zlib wrapper.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus 32 spare bytes lets a single Z_FINISH call finish the stream, which the
    // Z_STREAM_END check confirms.
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Content that does not compress to nothing, so that cuts land inside the deflate data.
std::string Sample(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& c : bytes) {
        // A linear congruential step; the modulo and offset keep each byte among the 61 characters
        // from ' ' (0x20) to '\\' (0x5C).
        state = state * 1103515245u + 12345u;
        c = static_cast<char>((state >> 16) % 61 + ' ');
    }
    return bytes;
}

TEST(GunzipFileTest, UnpacksOneStream) {
    TempFolder scratch;
    const std::string content = Sample(3000, 1);
    ASSERT_TRUE(WriteBytes(scratch / L"a.t", Gzip(content)));
    EXPECT_TRUE(GunzipFile(scratch / L"a", scratch / L"a.t"));
    EXPECT_EQ(ReadBytes(scratch / L"a"), content);
}

TEST(GunzipFileTest, ReplacesAnOlderDestination) {
    TempFolder scratch;
    ASSERT_TRUE(WriteBytes(scratch / L"a", std::string(10000, 'o')));
    ASSERT_TRUE(WriteBytes(scratch / L"a.t", Gzip("new")));
    EXPECT_TRUE(GunzipFile(scratch / L"a", scratch / L"a.t"));
    EXPECT_EQ(ReadBytes(scratch / L"a"), "new");
}

TEST(GunzipFileTest, ConcatenatedMembersGiveTheirContentsInOrder) {
    TempFolder scratch;
    const std::string first = Sample(1500, 2);
    const std::string second = Sample(2500, 3);
    // The empty third member adds nothing, and the first two contents come out in their order.
    ASSERT_TRUE(WriteBytes(scratch / L"a.t", Gzip(first) + Gzip(second) + Gzip("")));
    EXPECT_TRUE(GunzipFile(scratch / L"a", scratch / L"a.t"));
    EXPECT_EQ(ReadBytes(scratch / L"a"), first + second);
}

TEST(GunzipFileTest, PlainFilesAreCopiedUnchanged) {
    TempFolder scratch;
    // A lone 0x1f (the first gzip magic byte on its own), an empty file and bytes holding a zero
    // are all copied byte for byte.
    for (const std::string& plain : {Sample(5000, 4), std::string("\x1f"), std::string(), std::string("x\0y", 3)}) {
        ASSERT_TRUE(WriteBytes(scratch / L"plain", plain));
        EXPECT_TRUE(GunzipFile(scratch / L"copy", scratch / L"plain")) << plain.size();
        EXPECT_EQ(ReadBytes(scratch / L"copy"), plain);
    }
}

TEST(GunzipFileTest, DamagedStreamsFail) {
    const std::string packed = Gzip(Sample(3000, 5));
    ASSERT_GT(packed.size(), 100u);
    std::string badCrc = packed;
    // The gzip trailer is eight bytes: the CRC-32 and then the uncompressed length, both
    // little-endian, so size - 8 is the CRC's first byte and size - 1 is the length's last byte.
    badCrc[badCrc.size() - 8] ^= 0x01;  // first byte of the CRC-32 in the trailer
    std::string badLength = packed;
    badLength[badLength.size() - 1] ^= 0x01;  // last byte of the length in the trailer
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2)},
        {"trailer missing", packed.substr(0, packed.size() - 8)},
        {"trailer half there", packed.substr(0, packed.size() - 3)},
        {"header only", packed.substr(0, 10)},
        {"bad crc", badCrc},
        {"bad length", badLength},
        {"second member cut", packed + packed.substr(0, packed.size() - 4)},
    };
    TempFolder scratch;
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(scratch / L"a.t", c.bytes));
        EXPECT_FALSE(GunzipFile(scratch / L"a", scratch / L"a.t")) << c.label;
    }
}

// A missing source fails before any destination is made, leaving the folder empty.
TEST(GunzipFileTest, MissingSourceCreatesNoDestination) {
    TempFolder scratch;
    EXPECT_FALSE(GunzipFile(scratch / L"a", scratch / L"missing.t"));
    EXPECT_EQ(ReadBytes(scratch / L"a"), "<missing>");
    EXPECT_TRUE(testsupport::ListFolder(scratch.Path()).empty());
}

TEST(GunzipFileTest, DestinationThatCannotBeOpenedFails) {
    TempFolder scratch;
    ASSERT_TRUE(WriteBytes(scratch / L"a.t", Gzip("abc")));
    // Missing parent folders are not created here, and a destination that is a folder also fails.
    EXPECT_FALSE(GunzipFile(scratch / L"no\\such\\folder\\a", scratch / L"a.t"));
    EXPECT_FALSE(GunzipFile(scratch.PathWithoutBackslash(), scratch / L"a.t"));  // a folder
}

TEST(GunzipFileTest, WidePathsOutsideTheCodePage) {
    TempFolder scratch;
    const std::wstring folder = scratch / testsupport::NameOutsideCodePage();
    CreateDirectories(folder);
    const std::string content = Sample(4000, 6);
    ASSERT_TRUE(WriteBytes(folder + L"\\\u0915.t", Gzip(content)));
    EXPECT_TRUE(GunzipFile(folder + L"\\\u0915.dat", folder + L"\\\u0915.t"));
    EXPECT_EQ(ReadBytes(folder + L"\\\u0915.dat"), content);
}

TEST(GunzipFileTest, AnsiPathsTheCodePageCanHold) {
    TempFolder scratch;
    const std::wstring folder = scratch / testsupport::NameInsideCodePage();
    // Asserting the round trip first makes a code page that cannot hold the name fail with that
    // message, not as a GunzipFile failure.
    ASSERT_EQ(AnsiToWide(WideToAnsi(folder)), folder) << "the code page cannot hold the test's name";
    CreateDirectories(folder);
    ASSERT_TRUE(WriteBytes(folder + L"\\a.t", Gzip("inside")));
    EXPECT_TRUE(GunzipFile(WideToAnsi(folder + L"\\a"), WideToAnsi(folder + L"\\a.t")));
    EXPECT_EQ(ReadBytes(folder + L"\\a"), "inside");
    // The ANSI overload also fails for a missing source.
    EXPECT_FALSE(GunzipFile(WideToAnsi(folder + L"\\b"), WideToAnsi(folder + L"\\missing.t")));
}

}  // namespace
