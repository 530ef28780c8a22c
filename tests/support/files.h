#pragma once

// Real files and folders for tests: fresh temporary folders that are removed again, whole-file
// reads and writes, and names that do or do not fit the ANSI code page. Everything goes through
// the wide Win32 calls, so paths outside the code page work under every locale the tests use.
// Folder names carry the process id, so parallel test programs never meet.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh, empty folder "<temp>\trovan_<label>_<process id>_<n>\" (with the trailing
// backslash), left over ones of an earlier process with the same id removed first. The caller
// removes it with RemoveTree: for folders that outlive one scope, such as a suite's shared
// source tree. Everywhere else TempFolder does the removing.
std::wstring MakeTempFolder(const std::wstring& label);

// A MakeTempFolder folder owned by one test: removed with everything in it on destruction.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& label = L"test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // With a trailing backslash, so that Path() + L"name" is a path inside.
    const std::wstring& Path() const { return path_; }
    // The folder itself without the trailing backslash, for calls that are handed the folder.
    std::wstring PathWithoutBackslash() const { return path_.substr(0, path_.size() - 1); }
    // A path inside: Path() + relative.
    std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }

private:
    std::wstring path_;
};

// Removes a file, or a folder with everything below it (read-only ones too); the path may end
// with a backslash. A link (a reparse point) is removed itself, never entered. Failures are
// ignored: it cleans up after tests.
void RemoveTree(const std::wstring& path);

// True when a file or a folder exists at the path.
bool Exists(const std::wstring& path);
bool IsFolderOnDisk(const std::wstring& path);
// Names directly inside a folder (with or without the trailing backslash), "." and ".." left out.
std::vector<std::wstring> ListFolder(const std::wstring& folder);

// Writes the whole file, creating the folders above it; false when any of it failed.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The same under exactly this name, also beside a file whose name differs only in letter case:
// under Wine on a case-sensitive Linux folder (what a publisher's machine may have) both can
// exist, while the Windows view of the disk would open the one that is there already.
bool WriteBytesExactName(const std::wstring& path, const std::string& bytes);
// Copies the file, creating the target's folders.
bool CopyFileTo(const std::wstring& source, const std::wstring& target);

// Reads the whole file (opened with every kind of sharing, so files other programs hold
// open can be read); false when it cannot be opened or read.
bool ReadBytes(const std::wstring& path, std::string* bytes);
// The file's bytes, or kMissingFile when it cannot be read: a content assertion then also tells
// a missing file from an empty one.
extern const char kMissingFile[];  // "<missing>"
std::string ReadBytes(const std::wstring& path);
// The file's bytes, empty when it cannot be read.
std::string ReadAll(const std::wstring& path);

// Incompressible test content, the same for the same seed and salt.
std::string PseudoRandomBytes(uint32_t seed, size_t size, uint32_t salt);

// The root of the small drive of a test registered with SMALL_DISK ("X:\\"), empty without one:
// a fresh disk of that size that the test may fill up (with_servers.sh --small-disk).
std::wstring SmallDisk();

// A folder name no ANSI code page the tests run under can hold (Chinese and Devanagari), and one
// the current code page can hold (Chinese under 936, Latin letters with accents under 1252).
std::wstring NameOutsideCodePage();
std::wstring NameInsideCodePage();

}  // namespace testsupport
