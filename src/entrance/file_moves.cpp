/*
 * Carries out the file steps of an installation: it copies a package record into a staged file and
 * checks it by reading it back, and it renames, backs up and deletes files while another process
 * may hold them. The move, backup and delete functions all go through RetryWhileHeld. It repeats a
 * step only while the last error shows a holder, and stops at the caller's bound. Staging, moves
 * and backups create the destination's folders first. FilesBelow walks a folder recursively.
 */
#include "entrance/file_moves.h"

#include "app/digest.h"
#include "entrance/test_hooks.h"
#include "framework/file.h"
#include "framework/scoped_handle.h"
#include "resources/file_store.h"
#include "trust/blake2b.h"

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr DWORD kFirstRetryPauseMs = 50;
constexpr DWORD kLongestRetryPauseMs = 2000;

// Errors that mean another process has the file open (or mapped) in a way that forbids it.
bool IsHeldError(DWORD error) {
    // Access denied counts as held too, so a file that is forbidden for another reason is also
    // retried until the bound instead of failing at once.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_USER_MAPPED_FILE;
}

void MakeParentFolders(const std::wstring& path) {
    std::wstring parent;
    if (GetParentDirectory(path, &parent) && !parent.empty()) CreateDirectories(parent);
}

// Runs the step until it succeeds, fails for another reason than a held file, or boundMs have
// passed; the pauses double from 50 ms up to 2 s. What names the file(s) goes to the trace.
template <typename Step>
bool RetryWhileHeld(const std::wstring& what, DWORD boundMs, Step step) {
    const ULONGLONG start = ::GetTickCount64();
    DWORD pause = kFirstRetryPauseMs;
    while (true) {
        if (step()) return true;
        // Read straight after the step, so each step must fail with the error of its own failing
        // call as the last error.
        const DWORD error = ::GetLastError();
        if (!IsHeldError(error)) return false;
        const ULONGLONG waited = ::GetTickCount64() - start;
        // A bound of 0 means a single attempt with no sleep.
        if (waited >= boundMs) return false;
        EntranceTrace(L"retry " + what);
        const ULONGLONG left = boundMs - waited;
        ::Sleep(static_cast<DWORD>(left < pause ? left : pause));
        pause = pause * 2 < kLongestRetryPauseMs ? pause * 2 : kLongestRetryPauseMs;
    }
}

void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A missing file has invalid attributes and is left alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
}

bool CopyRange(fw::File* from, int64_t offset, uint32_t length, fw::File* to) {
    if (!from->Seek(offset, FILE_BEGIN)) return false;
    std::string chunk;
    uint32_t left = length;
    while (left > 0) {
        const size_t piece = left < kCopyChunk ? left : kCopyChunk;
        chunk.resize(piece);
        size_t got = 0;
        // A short read fails the copy, so a record that runs past the end of the package is never
        // staged short.
        if (!from->Read(&chunk[0], piece, &got) || got != piece || !to->Write(chunk.data(), piece)) return false;
        left -= static_cast<uint32_t>(piece);
    }
    return true;
}

// The staged file as it is on the disk: its MD5 and, when asked for, its BLAKE2b-256.
bool ReadBack(const std::wstring& path, std::wstring* md5, std::string* strong) {
    fw::File file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return false;
    Md5Digest weak;
    trust::Blake2b256 blake;
    std::string chunk(kCopyChunk, '\0');
    while (true) {
        size_t got = 0;
        if (!file.Read(&chunk[0], chunk.size(), &got)) return false;
        // A zero-byte read marks the end of the file.
        if (got == 0) break;
        weak.Add(chunk.data(), got);
        if (strong != nullptr) blake.Update(chunk.data(), got);
    }
    *md5 = weak.Hex();
    if (strong != nullptr) *strong = blake.FinishHex();
    return true;
}

void CollectFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>* names) {
    WIN32_FIND_DATAW data;
    // The pattern is folder plus "*", so folder must end with a backslash.
    fw::UniqueFindHandle find(::FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find) return;
    do {
        const std::wstring leaf = data.cFileName;
        if (leaf == L"." || leaf == L"..") continue;
        const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Reparse-point folders are neither followed nor listed, so the walk stays below the
        // folder.
        if (directory && !link) {
            CollectFiles(folder + leaf + L"\\", prefix + leaf + L"\\", names);
        } else if (!directory) {
            names->push_back(prefix + leaf);
        }
    } while (::FindNextFileW(find.Get(), &data));
}

}  // namespace

bool StageRecord(const std::wstring& packagePath, const LauncherPackageRecord& record,
                 const std::wstring& stagedPath, const std::string& strongDigest) {
    MakeParentFolders(stagedPath);
    // Clearing read-only first lets CREATE_ALWAYS overwrite a staged file left by an earlier run.
    ClearReadOnly(stagedPath);
    fw::File package;
    fw::File staged;
    bool written = package.Open(packagePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) &&
                   staged.Open(stagedPath, GENERIC_WRITE, 0, CREATE_ALWAYS) &&
                   CopyRange(&package, record.offset, record.length, &staged) && staged.Flush();
    // Close always runs, even after an earlier failure, and a failed close also spoils the result.
    written = staged.Close() && written;
    // Read back from the disk: what the swap will move into place is exactly what was checked.
    std::wstring md5;
    std::string strong;
    // With an empty strongDigest, strong stays empty and the second comparison holds.
    if (written && ReadBack(stagedPath, &md5, strongDigest.empty() ? nullptr : &strong) && md5 == record.md5 &&
        strong == strongDigest) {
        return true;
    }
    ::DeleteFileW(stagedPath.c_str());
    return false;
}

bool MoveHeldFile(const std::wstring& from, const std::wstring& to, DWORD boundMs) {
    MakeParentFolders(to);
    return RetryWhileHeld(from + L" > " + to, boundMs, [&] {
        return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    });
}

bool BackUpHeldFile(const std::wstring& target, const std::wstring& backup, DWORD boundMs) {
    MakeParentFolders(backup);
    return RetryWhileHeld(target, boundMs, [&] {
        // A hard link costs no copying and shares the same data.
        if (::CreateHardLinkW(backup.c_str(), target.c_str(), nullptr)) return true;
        if (IsHeldError(::GetLastError())) return false;  // the copy would meet the holder as well
        // The copy gets its name only once it is complete: a backup that exists is whole.
        const std::wstring partial = backup + L".partial";
        if (!::CopyFileW(target.c_str(), partial.c_str(), FALSE)) return false;
        fw::File copy;
        const bool flushed = copy.Open(partial, GENERIC_WRITE, 0, OPEN_EXISTING) && copy.Flush();
        return copy.Close() && flushed &&
               ::MoveFileExW(partial.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
}

bool DeleteHeldFile(const std::wstring& path, DWORD boundMs) {
    ClearReadOnly(path);
    return RetryWhileHeld(path, boundMs, [&] {
        // A file that is already gone counts as deleted, so the same delete can be repeated
        // harmlessly.
        return ::DeleteFileW(path.c_str()) != FALSE || ::GetLastError() == ERROR_FILE_NOT_FOUND;
    });
}

std::vector<std::wstring> FilesBelow(const std::wstring& folder) {
    std::vector<std::wstring> names;
    CollectFiles(folder, L"", &names);
    return names;
}

