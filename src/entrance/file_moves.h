#pragma once

// The file operations of an installation: staging a package record with a read-back check,
// renames that reach the disk before they return, retried while another process holds the
// file, and removing working folders.

#include <windows.h>

#include <string>
#include <vector>

#include "entrance/launcher_package.h"

// How long a file held by another process is retried before the installation is undone.
constexpr DWORD kHeldFileBoundMs = 60 * 1000;

// Writes the record's content from the package into stagedPath (making its folders), pushes it
// to the disk, reads it back and compares its MD5 with the record's and, when strongDigest (the
// BLAKE2b-256 the release gives the file, lower-case hex) is not empty, its BLAKE2b-256 with
// that. False, and no staged file, otherwise.
bool StageRecord(const std::wstring& packagePath, const LauncherPackageRecord& record,
                 const std::wstring& stagedPath, const std::string& strongDigest);

// Renames from to to, replacing to, with write-through, making to's folders first. While the
// system says another process holds either file, it tries again with growing pauses until
// boundMs have passed. False when it did not happen.
bool MoveHeldFile(const std::wstring& from, const std::wstring& to, DWORD boundMs);
// Makes backup a second name of the file at target (a hard link), or, where the file system
// has none, a flushed copy; target stays in place, so no moment passes without it. Retried
// while held, like MoveHeldFile.
bool BackUpHeldFile(const std::wstring& target, const std::wstring& backup, DWORD boundMs);
// Deletes the file the same way; true when it is gone.
bool DeleteHeldFile(const std::wstring& path, DWORD boundMs);

// The files below a folder (ending with a backslash), as names relative to it.
std::vector<std::wstring> FilesBelow(const std::wstring& folder);

