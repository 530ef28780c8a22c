#pragma once

// Builds the CDN tree the launcher updates from: per-folder package data files
// (<tree>\<folder>\qx_game.qxpkg, one gzip member per file, so each file is one byte range)
// and the package configuration (<tree>\<configFolder>\<configFile>, one line per file; see
// config_lines.h).
//
// A full pack packs every file into the folders 1, 2, ... and launcher, launcher2, ....
// An incremental pack (previousConfig set) adds to the served tree of an earlier release: every
// file whose content is listed in that release's configuration (under its own name or, renamed,
// under another) keeps that line's package file, offset, length and further fields; only new and
// changed files go into new package files, in folders named after the new configuration file
// (<stem>-1, <stem>-2, ..., <stem>-launcher), so they never meet an older release's. The new
// configuration goes beside the previous one, which stays untouched.
//
// Files are compressed on `threads` threads, each file's gzip member on its own; members are
// laid out in name order whatever finishes first, so the output is the same bytes for the same
// input and options whatever the number of threads.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config_lines.h"

struct PackProgress {
    int64_t filesDone = 0;
    int64_t filesTotal = 0;
    int64_t bytesDone = 0;   // input bytes read and finished with
    int64_t bytesTotal = 0;
};

struct PackOptions {
    std::wstring gameDirectory;      // files of category "game"
    std::wstring launcherDirectory;  // files of category "launcher"; may be empty
    std::wstring outputDirectory;    // the tree; for an incremental pack, the previous release's
    std::wstring configFolder = L"config";
    std::wstring configFile = L"qx_config.txt";
    // The previous release's configuration inside outputDirectory (a path, or relative to the
    // tree); empty for a full pack.
    std::wstring previousConfig;
    // A folder is closed once adding the next file would take it past this many bytes.
    int64_t maxFolderBytes = 256LL * 1024 * 1024;
    int compressionLevel = 6;
    int threads = 0;  // 0: one per processor
    // Called on the calling thread a few times a second and once at the end.
    std::function<void(const PackProgress&)> onProgress;
};

struct PackedFile {
    ConfigLine line;
    int64_t size = 0;     // unpacked bytes
    bool reused = false;  // the line points into an earlier release's package file
};

struct PackResult {
    std::vector<PackedFile> files;
    std::vector<std::wstring> errors;  // refused names and file errors; empty on success
    int64_t packageBytes = 0;          // bytes of the package files this pack wrote
    // The package files this pack wrote, relative to the tree ("folder\qx_game.qxpkg"), and the
    // configuration: what an upload of this release must carry.
    std::vector<std::wstring> addedFiles;
    std::wstring configPath;  // relative to the tree
};

PackResult BuildPackage(const PackOptions& options);

// The address to hand the notice service, given the address under which the output folder
// is served (a trailing "/" is added when missing).
std::wstring PackageAddress(const std::wstring& servedBase, const PackOptions& options);

// The folder of new package files number `number` (from 1) for game or launcher files; `stem` is
// empty for a full pack and the new configuration's name without extension for an incremental one.
std::wstring PackageFolderName(const std::wstring& stem, bool launcher, int number);
