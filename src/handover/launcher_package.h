#pragma once

// launcher.tmp, the launcher's own updated files packed for the entrance. All integers are
// little-endian:
//   byte 0    the completion flag: kLauncherPackageBuilding while the launcher builds the file,
//             kLauncherPackageComplete once it is whole;
//   then      records one after another, each the name's length (32 bits), the name in the
//             ANSI code page without a terminating zero, the content's length (32 bits) and the
//             unpacked content.
// The launcher writes the flag 0x00, appends one record per launcher file as its download
// finishes (in that order, not the manifest's), appends the updated launcher_manifest.txt as UTF-8
// last, sets the flag and only then gives the file its name, in one step. The entrance reads it
// here and decides with its own rules whether to install it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handover/handover.h"

// One record: the name's length, the name in the ANSI code page, the content's length, the
// content. False when the name is empty or does not survive the code page (it would reach the
// entrance as another name) or a length does not fit 32 bits.
bool MakeLauncherPackageRecord(const std::wstring& name, const std::string& content, std::string* record);
// The closing record: "launcher_manifest.txt" with the UTF-8 bytes of the manifest text.
bool MakeLauncherManifestRecord(const std::wstring& manifestText, std::string* record);

// The release a package was built from (handover.h): the configuration's bytes exactly as
// served, and its release statement when there was one.
struct LauncherPackageRelease {
    std::string configuration;
    bool hasStatement = false;
    std::string statement;
};

// Builds the package under a name of its own and gives it the name launcher.tmp only once it is
// whole, so that the entrance never finds a torn or a stale package there. Every step reports
// failure as false; the file is never truncated, so a failed step leaves what was written.
class LauncherPackageBuilder {
public:
    // `configurationPath` and `statementPath` receive the release beside the package
    // (LauncherPackageConfigurationPath and LauncherPackageStatementPath of its folder).
    LauncherPackageBuilder(std::wstring packagePath, std::wstring buildPath, std::wstring configurationPath,
                           std::wstring statementPath)
        : packagePath_(std::move(packagePath)), buildPath_(std::move(buildPath)),
          configurationPath_(std::move(configurationPath)), statementPath_(std::move(statementPath)) {}

    // Writes into the file being built, at its end when `append` is set, else at its start.
    bool Write(const std::string& bytes, bool append) const;
    // Byte 0, in place.
    bool WriteFlag(unsigned char value) const;
    // Writes the release beside the package (each file flushed and put in place in one step; a
    // statement left by an earlier package goes when this release has none), then pushes the
    // file being built to the disk and renames it to the package path, replacing any file
    // there, written through. launcher.tmp thus never stands beside another release's files.
    bool Complete(const LauncherPackageRelease& release) const;
    // Removes the package, the file being built and the release beside them.
    void Delete() const;

private:
    std::wstring packagePath_;
    std::wstring buildPath_;
    std::wstring configurationPath_;
    std::wstring statementPath_;
};

// One record as read: where its content lies in the file and the content's digest.
struct LauncherPackageRecord {
    std::wstring name;   // relative to the launcher folder, backslashes between folders
    int64_t offset = 0;  // of the content in the package file
    uint32_t length = 0;
    std::wstring md5;    // of the content, 32 upper-case hex digits
};

struct LauncherPackageContents {
    std::vector<LauncherPackageRecord> records;  // in file order
    std::string manifest;  // content of the (last) record named launcher_manifest.txt
    std::wstring digest;   // MD5 of the whole file
};

// How far a package file could be read; the first fault met, front to back.
enum class LauncherPackageRead {
    Whole,
    Unreadable,  // the file cannot be opened or read
    Incomplete,  // empty, or the flag is not kLauncherPackageComplete
    Truncated,   // a length, a name or a content runs past the end, or a manifest too large to hold
    BadName,     // empty, too long, holding a zero byte, or not faithful in the ANSI code page
};

// Reads the whole package, computing each content's digest and the whole file's on the way.
// On Whole the contents describe every record; otherwise they are left as they were.
LauncherPackageRead ReadLauncherPackageFile(const std::wstring& path, LauncherPackageContents* contents);
