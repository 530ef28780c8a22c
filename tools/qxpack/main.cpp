// qxpack: packs a game folder and a launcher folder into the CDN tree the launcher updates from,
// adds a release to such a tree, checks a tree as a launcher reads it, and finds the package
// files no recent release uses.

#include <windows.h>

#include <io.h>

#include <cstdio>
#include <string>

#include "app/system_dlls.h"
#include "app/text_helpers.h"
#include "pack_progress.h"
#include "package_builder.h"
#include "tree_check.h"

namespace {

// Adds the newline, writes the UTF-8 bytes unchanged and flushes, so messages stay in order with
// the progress line on stderr.
void Print(const std::wstring& text, FILE* stream = stdout) {
    std::string bytes = ToUtf8(text + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

// Every caller returns this 64 unchanged as the exit status for a bad command line.
int Usage() {
    Print(L"usage: qxpack GAME_FOLDER LAUNCHER_FOLDER TREE SERVED_BASE_URL\n"
          L"              [--previous CONFIG --config-file NAME] [--folder-mib N] [--level 0-9]\n"
          L"              [--config-folder NAME] [--config-file NAME] [--threads N] [--quiet]\n"
          L"       qxpack --verify TREE [--config CONFIG] [--previous CONFIG]\n"
          L"       qxpack --prune TREE --keep N [--delete]\n"
          L"  LAUNCHER_FOLDER may be \"-\" for a package without launcher files.\n"
          L"  SERVED_BASE_URL is the address under which TREE is served; the package address to\n"
          L"  hand the notice service is printed on success.\n"
          L"  --previous CONFIG (the last release's configuration in TREE, e.g. config\\qx_config.txt)\n"
          L"  adds a release to TREE: unchanged files keep their place, only new and changed files\n"
          L"  go into new package files, and the configuration is written as NAME beside CONFIG.\n"
          L"  --verify reads every configuration of TREE (or CONFIG) as a launcher would and tells\n"
          L"  what a player on the release before it downloads; exit 0 only when TREE is whole.\n"
          L"  --prune lists the package files none of the newest N configurations uses, and the\n"
          L"  older configurations; --delete removes them.",
          stderr);
    return 64;
}

std::wstring Figures(const DownloadFigures& figures) {
    return std::to_wstring(figures.files) + L" files, " + std::to_wstring(figures.bytes) + L" bytes";
}

// argv[2] is the tree. Options follow from argv[3] as flag and value pairs, so a flag without its
// value, or an unknown flag, ends in Usage. A flag given twice keeps its later value.
int Verify(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    std::wstring only;
    std::wstring previous;
    for (int i = 3; i < argc; i += 2) {
        std::wstring flag = argv[i];
        if (i + 1 >= argc) return Usage();
        if (flag == L"--config") {
            only = argv[i + 1];
        } else if (flag == L"--previous") {
            previous = argv[i + 1];
        } else {
            return Usage();
        }
    }
    std::vector<ConfigurationReport> reports;
    std::vector<std::wstring> errors;
    // Reports are printed whether or not the tree is whole; the exit status is 0 only with a whole
    // tree and no errors.
    const bool whole = VerifyTree(argv[2], only, previous, &reports, &errors);
    for (const std::wstring& error : errors) Print(L"qxpack: " + error, stderr);
    for (const ConfigurationReport& report : reports) {
        Print(report.path + L": " + std::to_wstring(report.files) + L" files in " +
              std::to_wstring(report.packageFiles) + L" package files: " +
              (report.problems.empty() ? L"whole" : std::to_wstring(report.problems.size()) + L" problems"));
        for (const std::wstring& problem : report.problems) Print(L"  problem: " + problem);
        if (!report.previous.empty()) {
            Print(L"  from " + report.previous + L": " + Figures(report.fromPrevious));
        }
        Print(L"  fresh install: " + Figures(report.fresh));
    }
    return whole && errors.empty() ? 0 : 1;
}

// Flags are read one at a time here because --delete takes no value. _wtoi yields 0 for text that
// is not a number, so a missing or malformed --keep fails the keep < 1 check.
int Prune(int argc, wchar_t** argv) {
    if (argc < 3) return Usage();
    int keep = 0;
    bool remove = false;
    for (int i = 3; i < argc; ++i) {
        std::wstring flag = argv[i];
        if (flag == L"--keep" && i + 1 < argc) {
            keep = _wtoi(argv[++i]);
        } else if (flag == L"--delete") {
            remove = true;
        } else {
            return Usage();
        }
    }
    if (keep < 1) return Usage();
    PruneReport report;
    std::vector<std::wstring> errors;
    const bool ok = PruneTree(argv[2], keep, remove, &report, &errors);
    for (const std::wstring& error : errors) Print(L"qxpack: " + error, stderr);
    for (const std::wstring& path : report.keptConfigurations) Print(L"kept configuration: " + path);
    // Says "removed" only when deletion was asked for and PruneTree succeeded; otherwise the same
    // lists are shown as "unused".
    const std::wstring verb = remove && ok ? L"removed" : L"unused";
    for (const std::wstring& path : report.oldConfigurations) Print(verb + L" configuration: " + path);
    for (const std::wstring& path : report.unusedPackageFiles) Print(verb + L" package file: " + path);
    Print(verb + L" package bytes " + std::to_wstring(report.unusedBytes));
    return ok ? 0 : 1;
}

// A console the player watches, not a pipe or a file a script reads.
bool IsTerminal(FILE* stream) {
    // A character device that is not a console, such as NUL, fails GetConsoleMode. Only a real
    // console therefore counts.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

}  // namespace

// --verify and --prune must be the first argument. Otherwise the first four arguments are the game
// folder, the launcher folder, the tree and the served base URL, and everything after them is an
// option.
int wmain(int argc, wchar_t** argv) {
    RestrictDllSearchToSystem();
    if (argc >= 2 && std::wstring(argv[1]) == L"--verify") return Verify(argc, argv);
    if (argc >= 2 && std::wstring(argv[1]) == L"--prune") return Prune(argc, argv);
    if (argc < 5) return Usage();
    PackOptions options;
    options.gameDirectory = argv[1];
    options.launcherDirectory = std::wstring(argv[2]) == L"-" ? L"" : argv[2];
    options.outputDirectory = argv[3];
    std::wstring served = argv[4];
    bool quiet = false;
    bool configFileGiven = false;
    // Every flag except --quiet takes the next argument as its value, so a trailing flag with no
    // value ends in Usage.
    for (int i = 5; i < argc; ++i) {
        std::wstring flag = argv[i];
        if (flag == L"--quiet") {
            quiet = true;
            continue;
        }
        if (i + 1 >= argc) return Usage();
        std::wstring value = argv[++i];
        if (flag == L"--folder-mib") {
            // Non-numeric text gives 0 and fails the check below; "64" gives 64 * 1048576 =
            // 67108864 bytes.
            options.maxFolderBytes = _wtoi64(value.c_str()) * 1024 * 1024;
            if (options.maxFolderBytes <= 0) return Usage();
        } else if (flag == L"--level") {
            options.compressionLevel = _wtoi(value.c_str());
            if (options.compressionLevel < 0 || options.compressionLevel > 9) return Usage();
        } else if (flag == L"--config-folder") {
            options.configFolder = value;
        } else if (flag == L"--config-file") {
            options.configFile = value;
            configFileGiven = true;
        } else if (flag == L"--previous") {
            options.previousConfig = value;
        } else if (flag == L"--threads") {
            options.threads = _wtoi(value.c_str());
            if (options.threads < 1) return Usage();
        } else {
            return Usage();
        }
    }
    // With --previous the new configuration must be named explicitly. BuildPackage also refuses a
    // name equal to the previous configuration's, or one that already exists.
    if (!options.previousConfig.empty() && !configFileGiven) {
        Print(L"qxpack: --previous needs --config-file NAME, the new release's configuration", stderr);
        return 64;
    }
    // Progress is drawn only on an interactive console and never with --quiet, so a redirected
    // stderr gets no carriage-return updates.
    const bool terminal = !quiet && IsTerminal(stderr);
    const ULONGLONG began = GetTickCount64();
    if (terminal) {
        options.onProgress = [began](const PackProgress& progress) {
            const double elapsed = static_cast<double>(GetTickCount64() - began) / 1000.0;
            // The leading CR returns to the start of the line, and the trailing spaces cover what
            // is left of a longer earlier line.
            std::string bytes = ToUtf8(L"\r" + FormatPackProgress(progress, elapsed) + L"   ");
            fwrite(bytes.data(), 1, bytes.size(), stderr);
            fflush(stderr);
        };
    }
    PackResult result = BuildPackage(options);
    // Ends the progress line so that the messages below start on a fresh line.
    if (terminal) fputs("\n", stderr);
    if (!result.errors.empty()) {
        for (const std::wstring& error : result.errors) Print(L"qxpack: " + error, stderr);
        return 1;
    }
    if (!quiet) {
        int launcherFiles = 0;
        int reused = 0;
        for (const PackedFile& file : result.files) {
            // Launcher files are told apart only by their line's category.
            launcherFiles += file.line.category == L"launcher" ? 1 : 0;
            reused += file.reused ? 1 : 0;
        }
        Print(L"files " + std::to_wstring(result.files.size()) + L" (launcher " + std::to_wstring(launcherFiles) +
              L"), package bytes " + std::to_wstring(result.packageBytes));
        if (!options.previousConfig.empty()) {
            // Printed only in incremental mode, where reused counts the lines copied from the
            // previous configuration.
            Print(L"reused " + std::to_wstring(reused) + L" files from the previous release, packed " +
                  std::to_wstring(result.files.size() - reused));
        }
        for (const std::wstring& path : result.addedFiles) Print(L"added: " + path);
        Print(L"added: " + result.configPath);
    }
    // The address is built from the configuration path BuildPackage wrote, split at its first
    // backslash. With --previous, that folder comes from where the previous configuration lies,
    // not from --config-folder.
    PackOptions written = options;
    const size_t slash = result.configPath.find(L'\\');
    written.configFolder = result.configPath.substr(0, slash);
    written.configFile = result.configPath.substr(slash + 1);
    Print(L"package address: " + PackageAddress(served, written));
    return 0;
}
