#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "framework/scoped_handle.h"

namespace fw {

// One open Win32 file, closed when the object goes away. Every operation reports failure as false
// and leaves the reason in GetLastError; nothing throws.
class File {
public:
    File() = default;
    File(File&&) noexcept = default;
    File& operator=(File&&) noexcept = default;

    // CreateFileW with the given access, sharing and disposition; an open file is closed first.
    bool Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL);
    // False when the system reports an error as it closes the file (a write it could not
    // complete, for instance); true when none was open.
    bool Close();
    bool IsOpen() const { return handle_.IsValid(); }
    HANDLE Get() const { return handle_.Get(); }

    bool GetLength(int64_t* length) const;
    // Moves to an offset from FILE_BEGIN, FILE_CURRENT or FILE_END.
    bool Seek(int64_t offset, DWORD origin);
    // Reads until count bytes arrived or the file ended; *done tells how many arrived.
    bool Read(void* buffer, size_t count, size_t* done);
    // Writes every byte or gives false.
    bool Write(const void* data, size_t count);
    // Pushes the written bytes to the disk, not only to the system's cache.
    bool Flush();

private:
    UniqueHandle handle_;
};

// True when anything stands at the path: a file, whoever holds it open, or a folder.
bool PathPresent(const std::wstring& path);

// True when the file can be opened for reading right now, sharing reading and writing with
// whoever holds it: a missing file, a folder, or a file someone holds open without read or
// write sharing gives false.
bool CanOpenForReading(const std::wstring& path);

// Removes a folder (its path ending with a backslash) with everything below it, read-only files
// too; links are removed, never followed. Whatever cannot be removed (a running program's image,
// a file another program holds) stays, with the folders above it: callers clean up working
// folders with it and do not depend on it succeeding.
void RemoveFolderTree(const std::wstring& folder);

}  // namespace fw
