#pragma once

#include <windows.h>

#include <cstddef>

// Memory taken from the system in whole pages and given back to it whole, for buffers that are
// made and freed again and again (per request, per file): from the process heap, such buffers
// leave it fragmented and larger at its peak. Only the pages that are written become resident,
// so a large buffer of which a slow line uses a little costs only that little.
class PageBuffer {
public:
    PageBuffer() = default;
    ~PageBuffer() { Release(); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    // Replaces the buffer with one of `bytes` bytes; false when the system has none.
    bool Allocate(size_t bytes) {
        Release();
        data_ = static_cast<unsigned char*>(::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        size_ = data_ != nullptr ? bytes : 0;
        return data_ != nullptr;
    }
    void Release() {
        if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
        data_ = nullptr;
        size_ = 0;
    }
    unsigned char* Get() const { return data_; }
    size_t Size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    size_t size_ = 0;
};
