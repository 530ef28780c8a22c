#include "resources/file_store.h"

#include <windows.h>

#include <zlib.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/text_helpers.h"
#include "framework/file.h"
#include "framework/ordered_lock.h"
#include "framework/scoped_handle.h"
#include "net/downloader_task_dispatcher.h"

namespace {

// The unpacking buffer; zlib has its own input buffer behind it.
constexpr unsigned kGunzipChunk = 1024;

// Manifests are small; anything this large is not one and is refused rather than allocated.
constexpr int64_t kMaxTextFileBytes = 0x7FFFFFFF;

// A name beside the target that no other writer in this or another process picks.
std::wstring TemporaryPathFor(const std::wstring& path) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[48];
    std::swprintf(suffix, sizeof(suffix) / sizeof(suffix[0]), L".%lu-%u.partial",
                  static_cast<unsigned long>(::GetCurrentProcessId()), counter.fetch_add(1) + 1);
    return path + suffix;
}

struct GzFileCloser {
    void operator()(gzFile file) const { gzclose(file); }
};

}  // namespace

bool FileExists(const std::wstring& path) { return fw::CanOpenForReading(path); }


bool FolderExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

std::wstring WithoutTrailingBackslash(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// True when the folder and every folder inside it hold no file; links are never entered and
// count as something held.
bool HoldsNoFiles(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    fw::ScopedHandle<fw::FindHandleTraits> find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::wstring leaf = found.cFileName;
        if (leaf == L"." || leaf == L"..") continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!isFolder || isLink || !HoldsNoFiles(folder + L"\\" + leaf)) return false;
    } while (::FindNextFileW(find.Get(), &found));
    return true;
}

void RemoveEmptyTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    fw::ScopedHandle<fw::FindHandleTraits> find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (find) {
        do {
            const std::wstring leaf = found.cFileName;
            if (leaf != L"." && leaf != L"..") RemoveEmptyTree(folder + L"\\" + leaf);
        } while (::FindNextFileW(find.Get(), &found));
    }
    find.Close();
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool RemoveFolderHoldingNoFiles(const std::wstring& folder) {
    const std::wstring bare = WithoutTrailingBackslash(folder);
    if (!FolderExists(bare) || !HoldsNoFiles(bare)) return false;
    RemoveEmptyTree(bare);
    return !fw::PathPresent(bare);
}

void RemoveEmptyFoldersAbove(const std::wstring& path, const std::wstring& root) {
    std::wstring folder = path;
    for (;;) {
        const size_t slash = folder.rfind(L'\\');
        if (slash == std::wstring::npos) return;
        folder.erase(slash);
        // Only folders strictly inside root; RemoveDirectoryW refuses a folder that is not empty.
        if (folder.size() < root.size() || folder.compare(0, root.size(), root) != 0) return;
        if (!::RemoveDirectoryW(folder.c_str())) return;
    }
}

bool FindLinkOnPath(const std::wstring& base, const std::wstring& path, std::wstring* link) {
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return false;
    size_t end = base.size();
    while (end < path.size()) {
        end = path.find(L'\\', end + 1);
        if (end == std::wstring::npos) end = path.size();
        std::wstring part = path.substr(0, end);
        // The link itself, not what a trailing backslash would lead through it to.
        if (!part.empty() && part.back() == L'\\') part.pop_back();
        const DWORD attributes = ::GetFileAttributesW(part.c_str());
        // Nothing below a part that does not exist exists either.
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if (link != nullptr) *link = part;
            return true;
        }
    }
    return false;
}

bool IsDiskFullError(unsigned long error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool DeleteFileIfExists(const std::wstring& path) {
    if (!FileExists(path)) return false;
    ::DeleteFileW(path.c_str());
    return true;
}

void CreateDirectories(const std::wstring& folder) {
    // Made on first use; the process ends by TerminateProcess, so it is never torn down under
    // a worker that is still inside.
    static fw::OrderedLock lock(kLockLevelFolderCreation, "the file store's folder lock (CreateDirectories)");
    std::lock_guard<fw::OrderedLock> guard(lock);

    std::wstring walk = folder;
    if (walk.empty() || walk.back() != L'\\') walk += L'\\';

    // Every ancestor from the shortest to the full folder: for C:\a\b that is C:, C:\a, C:\a\b.
    std::wstring prefix;
    for (const wchar_t c : walk) {
        if (c == L'\\' && !prefix.empty() && !FolderExists(prefix)) {
            ::CreateDirectoryW(prefix.c_str(), nullptr);  // a refusal shows in the next step
        }
        prefix += c;
    }
}

bool GetParentDirectory(const std::wstring& path, std::wstring* parent) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || parent == nullptr) return false;
    *parent = path.substr(0, slash);
    return true;
}

bool ReadTextFile(const std::wstring& path, std::wstring* text) {
    if (text == nullptr || !FileExists(path)) return false;
    fw::File file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING)) {
        return false;
    }
    int64_t length = 0;
    if (!file.GetLength(&length) || length > kMaxTextFileBytes) return false;

    std::string bytes(static_cast<size_t>(length), '\0');
    size_t got = 0;
    if (!file.Read(&bytes[0], bytes.size(), &got)) return false;
    bytes.resize(got);  // a file that shrank meanwhile gives what was there
    file.Close();

    size_t start = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    return Utf8ToWide(bytes.c_str() + start, text);  // stops at the first zero byte
}

bool WriteTextFile(const std::wstring& path, const std::wstring& text) {
    if (path.empty()) return false;
    std::wstring parent;
    if (GetParentDirectory(path, &parent) && !parent.empty() && !FolderExists(parent)) {
        CreateDirectories(parent);
    }
    // A read-only target stays as it is; a rename would replace it on some systems.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
    std::string bytes;
    if (!WideToUtf8(text, &bytes)) return false;

    // Truncating the target and writing it in place would leave a cut manifest after a crash,
    // and the next start would download the whole game again. The old file is replaced only
    // once the new one is complete on disk.
    const std::wstring temporary = TemporaryPathFor(path);
    fw::File file;
    if (!file.Open(temporary, GENERIC_WRITE, 0, CREATE_NEW)) return false;
    const bool written = file.Write(bytes.data(), bytes.size()) && file.Flush();
    file.Close();
    if (written &&
        ::MoveFileExW(temporary.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

bool GetFileVersion(const std::wstring& path, int* major, int* minor, int* build, int* revision) {
    if (major == nullptr || minor == nullptr || build == nullptr || revision == nullptr) return false;
    if (!FileExists(path)) return false;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return true;  // no version resource: the caller's values stand

    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
        fixed == nullptr || fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    *major = HIWORD(fixed->dwFileVersionMS);
    *minor = LOWORD(fixed->dwFileVersionMS);
    *build = HIWORD(fixed->dwFileVersionLS);
    *revision = LOWORD(fixed->dwFileVersionLS);
    return true;
}

bool GunzipFile(const std::wstring& destination, const std::wstring& source) {
    // Wide paths on both sides, so that folders outside the ANSI code page still work.
    gzFile rawSource = gzopen_w(source.c_str(), "rb");
    if (rawSource == nullptr) return false;
    std::unique_ptr<gzFile_s, GzFileCloser> input(rawSource);

    FILE* output = nullptr;
    if (_wfopen_s(&output, destination.c_str(), L"wb") != 0 || output == nullptr) return false;

    char buffer[kGunzipChunk];
    bool ok = true;
    while (true) {
        const int count = gzread(input.get(), buffer, kGunzipChunk);
        if (count < 0) {
            ok = false;
            break;
        }
        if (count == 0) break;
        if (std::fwrite(buffer, 1, static_cast<size_t>(count), output) != static_cast<size_t>(count)) {
            ok = false;
            break;
        }
    }
    // The end of a cut stream looks like the end of the data to gzread; zlib only tells at close
    // (Z_BUF_ERROR). A destination whose last bytes never reached the disk is a failure too.
    if (std::fclose(output) != 0) ok = false;
    if (gzclose(input.release()) != Z_OK) ok = false;
    return ok;
}

bool GunzipFile(const std::string& destinationAnsi, const std::string& sourceAnsi) {
    return GunzipFile(AnsiToWide(destinationAnsi), AnsiToWide(sourceAnsi));
}
