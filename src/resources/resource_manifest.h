#pragma once

// The manifest formats shared by version.txt, launcher_manifest.txt and the CDN package
// configuration, the addresses of the package data files and the resource hash handed to the
// game. launcher.tmp, which carries launcher_manifest.txt to the entrance, is written and read by
// handover/launcher_package.h.

#include <cstdint>
#include <string>
#include <vector>

#include "handover/handover.h"

// One manifest line. Names are paths relative to the game or launcher directory, compared
// exactly by UTF-16 code units.
struct ResoureConfigInfo {
    std::wstring name;
    std::wstring md5;       // compared as text only, never computed from a file
    std::wstring folder;    // CDN folder of the package data file holding the file
    int64_t rangeStart = 0;   // offset of the gzip bytes in that package data file
    int32_t rangeLength = 0;  // number of gzip bytes
    std::wstring category;  // "launcher" in any letter case marks a launcher file
    // Only a package configuration's line carries these (its "b2:" and "n:" fields after the
    // sixth, read by ParsePackageConfiguration): the content's BLAKE2b-256 in hex and its
    // unpacked size. Empty and -1 when the line has none; never written to a manifest.
    std::wstring strongDigest;
    int64_t size = -1;
};
using ResoureConfigList = std::vector<ResoureConfigInfo>;

// launcher_manifest.txt (kLauncherManifestFileName) and launcher.tmp lie in the launcher folder.
extern const wchar_t kGameManifestFileName[];      // "version.txt", in the root directory
extern const wchar_t kPackageDataFileName[];       // "qx_game.qxpkg"

// The pieces between runs of delimiters, kept exactly as they stand: how manifest lines (CR,
// LF) and their fields ("=") are cut. Unlike the command-line splitter (SplitText) it trims
// nothing and goes on past a blank piece: a line of spaces in version.txt must not hide the
// entries after it.
std::vector<std::wstring> SplitManifestText(const std::wstring& text, const wchar_t* delimiters);

// A number field of a manifest line: leading white space, an optional sign, then digits up to
// the first non-digit; no digits read as 0, and values beyond the 64-bit range clamp to its
// limits.
int64_t ParseManifestInteger(const std::wstring& text);

// Appends one entry per line holding at least a name and a digest, in text order, duplicates
// kept. Lines break at any run of CR and LF; fields at any run of "=" (no empty fields, nothing
// trimmed): name, md5, folder, rangeStart, rangeLength, category; more fields are ignored.
// Never fails.
bool ParseResourceList(const std::wstring& text, ResoureConfigList* list);

// Reads a manifest file (UTF-8, optional byte order mark) and parses it; false when the file
// cannot be read, and nothing is appended then.
bool LoadResourceList(const std::wstring& path, ResoureConfigList* list);

// Appends "name=md5" and CR LF per entry, in list order; false and nothing appended for an
// empty list. Only name and digest are kept on disk.
bool SerializeResourceList(const ResoureConfigList& list, std::wstring* text);

bool IsLauncherCategory(const std::wstring& category);

// The folder above the one holding the package configuration, ending with "/":
// http://host/pc/105/config.txt gives http://host/pc/.
std::wstring GetPackageBaseUrl(const std::wstring& packageUrl);
// The package data file of a CDN folder: base, then folder and "/" when there is a folder, then
// "qx_game.qxpkg".
std::wstring MakePackageDataUrl(const std::wstring& baseUrl, const std::wstring& folder);

// RESOURCE_HASH for the game: MD5 (upper-case hex) of the digests in version.txt, sorted by name
// (stable), joined without separator, in the ANSI code page. Read freshly from
// rootDirectory + "version.txt" (rootDirectory ends with a backslash); empty when unreadable.
std::wstring ComputeResourceHash(const std::wstring& rootDirectory);
