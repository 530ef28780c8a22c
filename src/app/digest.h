#pragma once

// The file digests the launcher, its tools and the entrance agree on: MD5 written as 32
// upper-case hexadecimal digits (BytesToHex of the 16 bytes). A digest read from a manifest may
// use either letter case for its hex digits; SameDigest compares the two spellings as one.

#include <cstddef>
#include <string>

#include "app/md5.h"

// MD5 over bytes fed in pieces.
class Md5Digest {
public:
    Md5Digest() { Md5Init(&context_); }
    void Add(const void* data, size_t count) { Md5Update(&context_, data, count); }
    // The digest of everything added, as 32 upper-case hex digits; the object starts over.
    std::wstring Hex();

private:
    Md5Context context_;
};

// MD5 of the whole file; empty text when it cannot be opened or read to its end.
std::wstring FileMd5(const std::wstring& path);

// Two digests equal when their hex digits are, in either letter case; an empty digest equals
// nothing.
bool SameDigest(const std::wstring& a, const std::wstring& b);
