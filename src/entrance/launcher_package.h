#pragma once

// What the entrance accepts of launcher.tmp (written and read by handover/launcher_package.h).
// Nothing is installed from a package unless every rule below holds; the check reads the file
// and the launcher folder and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "handover/launcher_package.h"

// Why a package cannot be installed; the first rule broken, in the order listed.
enum class PackageProblem {
    None,
    Unreadable,        // the file cannot be opened or read
    Incomplete,        // empty, or the flag is not 0x01 (still being built)
    Truncated,         // a length or a name or content runs past the end, or bytes trail the records
    BadName,           // empty, too long, a zero byte, not faithful in the ANSI code page, or unsafe
    ReservedName,      // under game\, launcher.tmp, its hand-off files, version.txt, the trust file, or a
                       // working folder of the update
    NoManifest,        // no record named launcher_manifest.txt
    TwoManifests,      // more than one
    ManifestNotLast,   // the manifest record is not the last
    NameClash,         // two names equal ignoring case, or one the folder of another
    Unlisted,          // a record the manifest does not list
    DigestMismatch,    // a record whose content's MD5 differs from the manifest's digest
    BlockedOnDisk,     // a folder stands where a file goes, a file where a folder goes, or a link on the way
    // The release the package must carry (package_release.h):
    NotVerified,        // the hand-off statement is refused, or missing where the build requires one
    NotInRelease,       // a record that is no launcher line of the verified configuration
    OtherBytes,         // a record whose bytes are not the ones its line describes
    ManifestDisagrees,  // the package's launcher_manifest.txt says what the release does not
};

// Short English name of the problem, for test messages.
const char* PackageProblemName(PackageProblem problem);

struct LauncherPackage {
    std::vector<LauncherPackageRecord> records;  // in file order; the manifest is the last
    std::wstring digest;                         // MD5 of the whole package file
};

// Reads the package at path and checks it for installation into the launcher folder. On None
// the package describes every record; otherwise it is left empty.
PackageProblem ReadLauncherPackage(const std::wstring& path, const std::wstring& launcherDirectory,
                                   LauncherPackage* package);

// The rule every launcher file name meets before it becomes a path under the launcher folder,
// whether it comes from launcher.tmp or is read back from the installation's own journal:
// None, BadName (IsSafeResourceName refuses it: "..", a drive, a root, a device, ...) or
// ReservedName (under game\, launcher.tmp, version.txt, or a working folder of the update).
PackageProblem CheckLauncherFileName(const std::wstring& name);

// The text of manifest bytes read the way the launcher reads launcher_manifest.txt from disk:
// UTF-8, a leading byte order mark skipped, up to the first zero byte.
std::wstring LauncherManifestText(const std::string& bytes);

// Equal ignoring letter case the way the file system compares names.
bool SameFileName(const std::wstring& a, const std::wstring& b);
