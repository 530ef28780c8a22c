/*
 * Produces MD5 digests as upper-case hex text, either piece by piece through Md5Digest or over a
 * whole file read in 64 KiB chunks into one Md5Digest, and compares two hex digests in either
 * letter case.
 */
#include "app/digest.h"

#include <windows.h>

#include <cwctype>

#include "app/text_helpers.h"
#include "framework/file.h"

std::wstring Md5Digest::Hex() {
    unsigned char digest[16];
    Md5Final(digest, &context_);
    // Re-initialising after Md5Final lets the same object begin a fresh digest with the next Add.
    Md5Init(&context_);
    return BytesToHex(std::string(reinterpret_cast<const char*>(digest), sizeof(digest)));
}

std::wstring FileMd5(const std::wstring& path) {
    constexpr size_t kChunk = 64 * 1024;
    fw::File file;
    int64_t remaining = 0;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.GetLength(&remaining)) {
        return std::wstring();
    }
    Md5Digest digest;
    std::string chunk(kChunk, '\0');
    while (remaining > 0) {
        // Each read takes at most 64 KiB: a 150000-byte file is read as 65536, 65536, then 18928
        // bytes.
        const size_t piece = remaining < static_cast<int64_t>(kChunk) ? static_cast<size_t>(remaining) : kChunk;
        size_t got = 0;
        // A short read gives empty text rather than a digest of part of the file.
        if (!file.Read(&chunk[0], piece, &got) || got != piece) return std::wstring();
        digest.Add(chunk.data(), piece);
        remaining -= static_cast<int64_t>(piece);
    }
    return digest.Hex();
}

bool SameDigest(const std::wstring& a, const std::wstring& b) {
    // An empty `a` is unequal even to an empty `b`, so a failed FileMd5 never matches anything.
    if (a.size() != b.size() || a.empty()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}
