/*
 * Writes a small file through a temporary sibling that is flushed and then moved over the target,
 * and reads a small file whole under a size cap. Both go through fw::File; the reader lets other
 * handles keep writing or deleting the file while it reads.
 */
#include "trust/replace_file.h"

#include <windows.h>

#include "framework/file.h"

namespace trust {

bool ReplaceFileWith(const std::wstring& path, std::string_view bytes) {
    if (path.empty()) return false;
    // The process id keeps two programs writing the same target from sharing a temporary file.
    const std::wstring temporary = path + L"." + std::to_wstring(::GetCurrentProcessId()) + L".new";
    fw::File file;
    if (!file.Open(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS)) return false;
    // The bytes are flushed before the move, and a failed Close also counts as failure, so the
    // rename never puts a file in place whose writing went wrong.
    const bool written = file.Write(bytes.data(), bytes.size()) && file.Flush();
    const bool closed = file.Close();
    if (written && closed &&
        ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // The failed step's error is saved across DeleteFileW and restored, so the caller's
    // GetLastError still names that step.
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    ::SetLastError(error);
    return false;
}

SmallFileRead ReadSmallFile(const std::wstring& path, size_t maxBytes, std::string* bytes) {
    fw::File file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING)) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? SmallFileRead::kMissing
                                                                              : SmallFileRead::kUnreadable;
    }
    int64_t length = 0;
    // A file over maxBytes is refused before any memory is taken for it; a zero-length file reads
    // as kRead with empty bytes.
    if (!file.GetLength(&length) || length < 0 || static_cast<uint64_t>(length) > maxBytes) {
        return SmallFileRead::kUnreadable;
    }
    std::string content(static_cast<size_t>(length), '\0');
    size_t got = 0;
    if (length > 0 && (!file.Read(&content[0], content.size(), &got) || got != content.size())) {
        return SmallFileRead::kUnreadable;
    }
    if (bytes != nullptr) *bytes = std::move(content);
    return SmallFileRead::kRead;
}

}  // namespace trust
