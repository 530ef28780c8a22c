/*
 * Creates, fills, reads and removes real files and folders through the wide Win32 calls. Temporary
 * folder names combine the temp path, a label, the process id and a per-process counter;
 * TempFolder ties such a folder to an object's lifetime through RemoveTree. RemoveTree walks
 * folders with ListFolder and hands folder reparse points to RemoveLink instead of entering them.
 * Writes first create the missing parent folders with CreateFolderChain, and reads and writes move
 * data in pieces of at most 1 MiB. The file also supplies repeatable byte content, the small-disk
 * root from the environment, and names chosen by the ANSI code page.
 */
#include "support/files.h"

#include "support/links.h"

#include <algorithm>
#include <atomic>

namespace testsupport {

namespace {

// Read and write calls move at most this much at a time.
const size_t kPieceBytes = 1 << 20;

// An empty path stays empty, so ListFolder of an empty name searches "*" in the current folder.
std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

// Strips every trailing backslash: "C:\a\\" becomes "C:\a".
std::wstring WithoutBackslash(std::wstring path) {
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

// Creates the folder and every missing folder above it.
void CreateFolderChain(const std::wstring& folder) {
    // Recurses upward until it reaches a folder that exists, then creates the folders on the way
    // back down: for "C:\t\a\b\" with only C:\t present, it creates C:\t\a and then C:\t\a\b.
    // CreateDirectoryW failures are ignored, so they surface only when the caller opens the file.
    const std::wstring bare = WithoutBackslash(folder);
    if (bare.empty() || IsFolderOnDisk(bare)) return;
    const size_t slash = bare.find_last_of(L'\\');
    if (slash != std::wstring::npos) CreateFolderChain(bare.substr(0, slash));
    ::CreateDirectoryW(bare.c_str(), nullptr);
}

// "C:\a\b.txt" gives "C:\a"; a name with no backslash gives empty, and CreateFolderChain then does
// nothing.
std::wstring ParentOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

const char kMissingFile[] = "<missing>";

std::wstring MakeTempFolder(const std::wstring& label) {
    // Atomic, so two folders made in one process with the same label, even from different threads,
    // get different numbers.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = WithBackslash(temp) + L"trovan_" + label + L"_" +
                                std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++counter) + L"\\";
    // Process ids are reused, so a folder left by an earlier process with the same id and number
    // is cleared before use.
    RemoveTree(folder);
    CreateFolderChain(folder);
    return folder;
}

TempFolder::TempFolder(const std::wstring& label) : path_(MakeTempFolder(label)) {}

TempFolder::~TempFolder() { RemoveTree(path_); }

void RemoveTree(const std::wstring& path) {
    const std::wstring bare = WithoutBackslash(path);
    const DWORD attributes = ::GetFileAttributesW(bare.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // The read-only flag is cleared first, because a read-only file or folder cannot be deleted.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        ::SetFileAttributesW(bare.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // The folder test comes before the reparse test, so a file that is a reparse point is simply
    // deleted, and only folder links go to RemoveLink.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(bare.c_str());
        return;
    }
    // A link goes itself; what it leads to is not the test's to remove.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveLink(bare);
        return;
    }
    // Children go first, since RemoveDirectoryW only removes empty folders.
    for (const std::wstring& name : ListFolder(bare)) RemoveTree(bare + L"\\" + name);
    ::RemoveDirectoryW(bare.c_str());
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Also true for a folder link, because the reparse flag is not checked here.
bool IsFolderOnDisk(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::wstring> ListFolder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    // A missing or unreadable folder gives an empty list, the same as an empty folder.
    HANDLE find = ::FindFirstFileW((WithBackslash(folder) + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    CreateFolderChain(ParentOf(path));
    // CREATE_ALWAYS truncates an existing file; share mode 0 keeps other opens out while writing.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        // Capping each piece keeps the size within a DWORD: 2.5 MiB goes as 1 MiB, 1 MiB and 0.5
        // MiB.
        const DWORD piece = static_cast<DWORD>(std::min(bytes.size() - done, kPieceBytes));
        // Requiring written > 0 ends the loop on a call that writes nothing, instead of repeating
        // it forever.
        ok = ::WriteFile(file, bytes.data() + done, piece, &written, nullptr) && written > 0;
        done += written;
    }
    ::CloseHandle(file);
    return ok;
}

bool WriteBytesExactName(const std::wstring& path, const std::string& bytes) {
    // Wine's own way to the Linux file system, which matches names exactly: \\?\unix\ and the
    // Linux path. Elsewhere there is no such way, and the Windows name is used.
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    CreateFolderChain(ParentOf(path));
    // Only the parent folder goes through Wine's name mapping; the file's own name is appended
    // unchanged, so its letter case is kept.
    char* folder = unixName != nullptr ? unixName(ParentOf(path).c_str()) : nullptr;
    if (folder == nullptr) return WriteBytes(path, bytes);
    // The Linux path is UTF-8.
    std::wstring unixPath(::MultiByteToWideChar(CP_UTF8, 0, folder, -1, nullptr, 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, folder, -1, &unixPath[0], static_cast<int>(unixPath.size()));
    ::HeapFree(::GetProcessHeap(), 0, folder);
    // Drops the terminating zero that the -1 length made the conversion count.
    unixPath.resize(unixPath.empty() ? 0 : unixPath.size() - 1);
    std::wstring target = L"\\\\?\\unix";
    for (const wchar_t c : unixPath) target += c == L'/' ? L'\\' : c;
    return WriteBytes(target + path.substr(path.find_last_of(L'\\')), bytes);
}

bool CopyFileTo(const std::wstring& source, const std::wstring& target) {
    CreateFolderChain(ParentOf(target));
    // FALSE means an existing target is overwritten.
    return ::CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Read to the end rather than to the size seen at the start: a file another program is
    // still writing is read as far as it goes.
    std::string content;
    std::string piece(kPieceBytes, '\0');
    DWORD got = 0;
    bool ok = true;
    // The loop stops when ReadFile returns zero bytes at the end of the file, or when it fails;
    // the piece buffer is reused on each pass.
    while ((ok = ::ReadFile(file, &piece[0], static_cast<DWORD>(piece.size()), &got, nullptr) != FALSE) && got > 0) {
        content.append(piece, 0, got);
    }
    ::CloseHandle(file);
    // On failure, whatever was read is discarded and *bytes is left as it was.
    if (ok) *bytes = std::move(content);
    return ok;
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    return ReadBytes(path, &bytes) ? bytes : std::string(kMissingFile);
}

std::string ReadAll(const std::wstring& path) {
    std::string bytes;
    // The result is ignored: on failure bytes stays empty.
    ReadBytes(path, &bytes);
    return bytes;
}

std::string PseudoRandomBytes(uint32_t seed, size_t size, uint32_t salt) {
    std::string bytes(size, '\0');
    // The seed and salt set the starting state; each byte is the top 8 bits of the 32-bit state
    // after one multiply-and-add step, so the same inputs always give the same bytes.
    uint32_t x = seed * 2654435761u + salt;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::wstring SmallDisk() {
    wchar_t root[MAX_PATH] = {};
    // The call returns 0 when the variable is unset, and the size it needs (at least MAX_PATH)
    // when the value is too long; both cases give empty.
    const DWORD n = ::GetEnvironmentVariableW(L"TROVAN_SMALL_DISK", root, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(root, n) : std::wstring();
}

std::wstring NameOutsideCodePage() { return L"\u73A9\u5BB6_\u0915\u0916"; }

std::wstring NameInsideCodePage() {
    // Only code page 936 gets the Chinese name; every other code page gets the accented Latin one.
    return ::GetACP() == 936 ? std::wstring(L"\u73A9\u5BB6") : std::wstring(L"caf\u00E9");
}

}  // namespace testsupport
