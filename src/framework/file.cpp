/*
 * Wraps a Win32 file handle for opening, sizing, seeking and whole-buffer reads and writes.
 * Transfers are split into pieces of at most 1 GiB, because the system calls take 32-bit counts.
 * Free helpers check whether a path exists, whether it opens for reading, and delete a folder tree
 * without following links inside it.
 */
#include "framework/file.h"

#include <algorithm>

namespace fw {

namespace {

// ReadFile and WriteFile take 32-bit counts; larger transfers go in pieces.
constexpr size_t kMaxTransfer = 1u << 30;

}  // namespace

bool File::Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    // Passes no security attributes and no template file; the result is the validity of the handle
    // CreateFileW returned.
    handle_.Reset(::CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
    return handle_.IsValid();
}

bool File::Close() {
    // A file that is not open closes successfully. Release detaches the handle before CloseHandle,
    // so handle_ no longer holds it even when closing fails.
    if (!handle_.IsValid()) return true;
    return ::CloseHandle(handle_.Release()) != FALSE;
}

bool File::GetLength(int64_t* length) const {
    LARGE_INTEGER size = {};
    // A null output pointer fails without asking the system.
    if (length == nullptr || !::GetFileSizeEx(handle_.Get(), &size)) return false;
    *length = size.QuadPart;
    return true;
}

bool File::Seek(int64_t offset, DWORD origin) {
    LARGE_INTEGER distance = {};
    distance.QuadPart = offset;
    // The new position is not returned; origin takes the system's FILE_BEGIN, FILE_CURRENT or
    // FILE_END.
    return ::SetFilePointerEx(handle_.Get(), distance, nullptr, origin) != FALSE;
}

bool File::Read(void* buffer, size_t count, size_t* done) {
    size_t total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < count) {
        // The cap keeps the DWORD cast from truncating: a 3 GiB read takes three calls.
        const DWORD piece = static_cast<DWORD>(std::min(count - total, kMaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(handle_.Get(), out + total, piece, &got, nullptr)) {
            // On failure, done reports the bytes read before the failing call.
            if (done != nullptr) *done = total;
            return false;
        }
        // Reaching the end early still returns true with done below count, so callers compare done
        // with count.
        if (got == 0) break;  // end of file
        total += got;
    }
    if (done != nullptr) *done = total;
    return true;
}

bool File::Write(const void* data, size_t count) {
    size_t total = 0;
    const char* in = static_cast<const char*>(data);
    while (total < count) {
        const DWORD piece = static_cast<DWORD>(std::min(count - total, kMaxTransfer));
        DWORD put = 0;
        // A write that moves zero bytes counts as failure; otherwise the loop would never end.
        if (!::WriteFile(handle_.Get(), in + total, piece, &put, nullptr) || put == 0) return false;
        total += put;
    }
    return true;
}

bool File::Flush() { return ::FlushFileBuffers(handle_.Get()) != FALSE; }

// True for folders as well as files.
bool PathPresent(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool CanOpenForReading(const std::wstring& path) {
    File file;
    // Sharing read and write lets the check succeed while another handle has the file open for
    // writing.
    return file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

// folder must end in a backslash, because the search pattern and the child paths are built by
// appending to it; self drops that backslash for the attribute and removal calls.
void RemoveFolderTree(const std::wstring& folder) {
    std::wstring self = folder;
    if (!self.empty() && self.back() == L'\\') self.pop_back();
    // A folder that is itself a link goes alone: what it leads to is not this tree.
    const DWORD attributes = ::GetFileAttributesW(self.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::RemoveDirectoryW(self.c_str());
        return;
    }
    WIN32_FIND_DATAW data;
    UniqueFindHandle find(::FindFirstFileW((folder + L"*").c_str(), &data));
    if (find) {
        do {
            const std::wstring leaf = data.cFileName;
            if (leaf == L"." || leaf == L"..") continue;
            const std::wstring path = folder + leaf;
            const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // The child path gets a trailing backslash, so the recursion keeps the same
            // precondition.
            if (directory && !link) {
                RemoveFolderTree(path + L"\\");
            } else if (directory) {
                ::RemoveDirectoryW(path.c_str());  // the link itself; what it leads to stays
            } else {
                // The read-only attribute is cleared first, because DeleteFileW refuses read-only
                // files.
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
                    ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
                }
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find.Get(), &data));
    }
    // The search is closed before the folder itself is removed; failures of any removal are not
    // reported.
    find.Close();
    ::RemoveDirectoryW(self.c_str());
}

}  // namespace fw
