/*
 * Inspects a served tree of package data files and configuration files. ListConfigurations finds
 * the configurations, which are the files in top-level folders that hold no package file, and
 * orders them oldest first; VerifyTree and PruneTree both start from that list. VerifyTree reads
 * each configuration, checks its names, inflates every listed byte range as one gzip member and
 * compares digests, then counts what a player would download starting from the previous release or
 * from nothing. PruneTree keeps the newest `keep` configurations and marks every package file none
 * of them references as unused. Only on request, and only if every kept configuration read
 * cleanly, it deletes those package files and the older configurations.
 */
#include "tree_check.h"

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "config_lines.h"
#include "framework/file.h"
#include "framework/scoped_handle.h"
#include "resources/file_store.h"
#include "resources/resource_name.h"

namespace {

// Whether a folder holds a file of this name is what separates package folders from configuration
// folders.
const wchar_t kPackageFile[] = L"qx_game.qxpkg";
// Size of both the read buffer and the inflate buffer, which also caps a single Read.
constexpr size_t kChunk = 1 << 20;

// An empty path stays empty; any other path ends in a slash afterwards, so callers can build paths
// by plain concatenation.
std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A line's folder as a path below the tree ("a/b" and "a\b" are one folder).
std::wstring FolderKey(std::wstring folder) {
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    return folder;
}

// One item as FindFirstFileW reports it; writeTime is the raw FILETIME packed into one 64-bit
// count and is used only for ordering.
struct Entry {
    std::wstring name;
    bool folder = false;
    int64_t writeTime = 0;
    int64_t size = 0;
};

// `folder` must end in a backslash because "*" is appended directly. A folder that cannot be
// opened yields an empty list, not an error. The final sort by name makes the result independent
// of the order the file system returns.
std::vector<Entry> List(const std::wstring& folder) {
    std::vector<Entry> entries;
    WIN32_FIND_DATAW data;
    fw::ScopedHandle<fw::FindHandleTraits> find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find) return entries;
    do {
        std::wstring leaf = data.cFileName;
        if (leaf == L"." || leaf == L"..") continue;
        Entry entry;
        entry.name = leaf;
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // High word shifted over the low word; for example high 1 and low 5 give 4294967301.
        entry.writeTime = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
        entry.size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entries.push_back(entry);
    } while (FindNextFileW(find.Get(), &data));
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// Every package file below the tree: folder (relative, backslashes) -> its size.
void FindPackageFiles(const std::wstring& tree, const std::wstring& relative, std::map<std::wstring, int64_t>* out) {
    for (const Entry& entry : List(tree + relative)) {
        if (entry.folder) {
            FindPackageFiles(tree, relative + entry.name + L"\\", out);
        } else if (entry.name == kPackageFile && !relative.empty()) {
            (*out)[relative.substr(0, relative.size() - 1)] = entry.size;
        }
    }
}

// Inflates one range of a package file as one whole gzip member and digests its content.
bool InflateMember(fw::File* file, int64_t start, int64_t length, ContentDigests* digests, std::wstring* problem) {
    if (!file->Seek(start, FILE_BEGIN)) {
        *problem = L"cannot read the range";
        return false;
    }
    z_stream stream{};
    // 15 + 16 selects the largest window and accepts only a gzip wrapper, so a raw or zlib stream
    // in the range fails.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) {
        *problem = L"inflateInit2 failed";
        return false;
    }
    std::unique_ptr<unsigned char[]> input(new unsigned char[kChunk]);
    std::unique_ptr<unsigned char[]> output(new unsigned char[kChunk]);
    ContentDigester digester;
    int rc = Z_OK;
    int64_t left = length;
    // Input is refilled only once inflate has used it all up; the output buffer is reset on each
    // pass and only the bytes inflate produced are digested.
    while (rc != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            // With the range used up and no member end seen, rc is not Z_STREAM_END, so a
            // truncated range is reported below.
            if (left == 0) break;
            size_t want = static_cast<size_t>(std::min<int64_t>(left, kChunk));
            size_t done = 0;
            if (!file->Read(input.get(), want, &done) || done != want) {
                *problem = L"cannot read the range";
                inflateEnd(&stream);
                return false;
            }
            left -= static_cast<int64_t>(done);
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(done);
        }
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(kChunk);
        rc = inflate(&stream, Z_NO_FLUSH);
        // Any other code, such as a data error, ends the loop and is reported as not a whole
        // member.
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        digester.Update(output.get(), kChunk - stream.avail_out);
    }
    // Bytes left unused in the buffer or never read; for example, a 1000-byte range whose member
    // ends at byte 900 leaves 100 bytes.
    const bool trailing = stream.avail_in > 0 || left > 0;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        *problem = L"the range is not one whole gzip member";
        return false;
    }
    if (trailing) {
        *problem = L"the range goes on after its gzip member ends";
        return false;
    }
    *digests = digester.Finish();
    return true;
}

// Counts range lengths, which are packed bytes, not unpacked sizes. When `installed` is null,
// every distinct name is fetched, which gives the figures for a fresh install. For example, lines
// a, b, a against an installed a with the same md5 yield one file (b).
DownloadFigures Download(const std::vector<ConfigLine>& lines, const std::vector<ConfigLine>* installed) {
    // As the launcher compares: the first line of a name counts; a name whose digest differs
    // from the installed one, or that is not installed, is fetched.
    std::map<std::wstring, std::wstring> have;
    if (installed) {
        // emplace keeps the first installed line of a name, matching the first-line rule for
        // `lines`.
        for (const ConfigLine& line : *installed) have.emplace(line.name, line.md5);
    }
    std::set<std::wstring> seen;
    DownloadFigures figures;
    for (const ConfigLine& line : lines) {
        if (!seen.insert(line.name).second) continue;
        auto it = have.find(line.name);
        if (it != have.end() && it->second == line.md5) continue;
        ++figures.files;
        figures.bytes += line.rangeLength;
    }
    return figures;
}

}  // namespace

// Looks only one level deep and appends to `configurations` without clearing it. Signatures
// (.minisig) and .partial files are not counted as configurations.
bool ListConfigurations(const std::wstring& treeIn, std::vector<TreeConfiguration>* configurations,
                        std::vector<std::wstring>* errors) {
    const std::wstring tree = WithBackslash(treeIn);
    // FolderExists is given the path without its trailing backslash.
    if (!FolderExists(tree.substr(0, tree.size() - 1))) {
        errors->push_back(L"no tree at " + tree);
        return false;
    }
    for (const Entry& folder : List(tree)) {
        if (!folder.folder || fw::PathPresent(tree + folder.name + L"\\" + kPackageFile)) continue;
        for (const Entry& file : List(tree + folder.name + L"\\")) {
            if (file.folder || EndsWith(file.name, L".minisig") || EndsWith(file.name, L".partial")) continue;
            configurations->push_back({folder.name + L"\\" + file.name, file.writeTime});
        }
    }
    std::stable_sort(configurations->begin(), configurations->end(),
                     [](const TreeConfiguration& a, const TreeConfiguration& b) {
                         // Oldest first; equal write times fall back to path order so the order
                         // stays fixed.
                         return std::tie(a.writeTime, a.path) < std::tie(b.writeTime, b.path);
                     });
    return true;
}

// With `only` empty, every configuration is checked. Otherwise only the matching one is checked,
// but the older ones are still read so it has a release to compare against. A non-empty
// previousName replaces that base. Returns true only if no checked configuration has a problem.
bool VerifyTree(const std::wstring& treeIn, const std::wstring& only, const std::wstring& previousName,
                std::vector<ConfigurationReport>* reports, std::vector<std::wstring>* errors) {
    const std::wstring tree = WithBackslash(treeIn);
    std::vector<TreeConfiguration> configurations;
    if (!ListConfigurations(tree, &configurations, errors)) return false;
    // Configuration paths are compared with letter case folded.
    auto same = [](const std::wstring& a, const std::wstring& b) { return FoldNameCase(a) == FoldNameCase(b); };
    if (!only.empty() && std::none_of(configurations.begin(), configurations.end(),
                                      [&](const TreeConfiguration& c) { return same(c.path, only); })) {
        errors->push_back(L"no configuration " + only + L" in " + tree);
        return false;
    }
    if (configurations.empty()) {
        errors->push_back(L"no configuration in " + tree);
        return false;
    }

    // Each range is inflated once, however many releases list it.
    std::map<std::tuple<std::wstring, int64_t, int64_t>, std::pair<ContentDigests, std::wstring>> members;
    bool whole = true;
    std::vector<ConfigLine> earlier;
    bool haveEarlier = false;
    for (const TreeConfiguration& configuration : configurations) {
        std::vector<ConfigLine> lines;
        std::vector<std::wstring> problems;
        const bool readable = ReadConfigFile(tree + configuration.path, &lines, &problems);
        const bool checked = only.empty() || same(configuration.path, only);
        // Unchecked configurations only supply the base. An unreadable one clears haveEarlier, so
        // the next configuration is not compared against an older one.
        if (!checked) {
            if (readable) earlier = lines;
            haveEarlier = readable;
            continue;
        }
        ConfigurationReport report;
        report.path = configuration.path;
        // Counts lines, duplicates included.
        report.files = static_cast<int64_t>(lines.size());

        std::set<std::wstring> names;
        std::vector<std::wstring> byCategory[2];
        for (const ConfigLine& line : lines) {
            if (!names.insert(line.name).second) problems.push_back(line.name + L": listed twice");
            if (!IsSafeResourceName(line.name)) problems.push_back(line.name + L": a name the launcher refuses");
            // Categories other than "launcher" (case folded) group with game files, and name
            // conflicts are looked for only within a group.
            byCategory[FoldNameCase(line.category) == L"launcher" ? 1 : 0].push_back(line.name);
        }
        for (const auto& group : byCategory) {
            std::wstring first;
            std::wstring second;
            if (FindNameConflict(group, &first, &second)) {
                problems.push_back(first + L" and " + second + L": the same file on a disk that ignores letter case");
            }
        }

        // In package order, so that each package file is read front to back.
        std::vector<const ConfigLine*> ordered;
        for (const ConfigLine& line : lines) ordered.push_back(&line);
        // Ties keep configuration order because the sort is stable.
        std::stable_sort(ordered.begin(), ordered.end(), [](const ConfigLine* a, const ConfigLine* b) {
            return std::make_pair(FolderKey(a->folder), a->rangeStart) < std::make_pair(FolderKey(b->folder), b->rangeStart);
        });
        std::set<std::wstring> packageFiles;
        fw::File file;
        std::wstring openFolder;
        int64_t fileLength = 0;
        bool fileOk = false;
        for (const ConfigLine* line : ordered) {
            const std::wstring folder = FolderKey(line->folder);
            packageFiles.insert(folder);
            if (folder != openFolder || !file.IsOpen()) {
                openFolder = folder;
                fileOk = file.Open(tree + folder + L"\\" + kPackageFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) &&
                         file.GetLength(&fileLength);
                if (!fileOk) problems.push_back(folder + L"\\" + kPackageFile + L": missing or unreadable");
            }
            if (!fileOk) {
                problems.push_back(line->name + L": its package file " + folder + L"\\" + kPackageFile + L" is missing");
                continue;
            }
            // Ranges must be positive and at most INT32_MAX. For example, start 900 and length 200
            // in a 1000-byte file is rejected.
            if (line->rangeLength <= 0 || line->rangeLength > INT32_MAX ||
                line->rangeStart + line->rangeLength > fileLength) {
                problems.push_back(line->name + L": range " + std::to_wstring(line->rangeStart) + L"+" +
                                   std::to_wstring(line->rangeLength) + L" is not inside " + folder + L"\\" +
                                   kPackageFile + L" (" + std::to_wstring(fileLength) + L" bytes)");
                continue;
            }
            auto key = std::make_tuple(folder, line->rangeStart, line->rangeLength);
            auto found = members.find(key);
            if (found == members.end()) {
                std::pair<ContentDigests, std::wstring> member;
                // The return value is not used: an empty problem string marks success.
                InflateMember(&file, line->rangeStart, line->rangeLength, &member.first, &member.second);
                found = members.emplace(key, member).first;
            }
            std::wstring problem = found->second.second;
            if (problem.empty()) problem = CheckDigestFields(*line, found->second.first);
            if (!problem.empty()) problems.push_back(line->name + L": " + problem);
        }
        report.packageFiles = static_cast<int64_t>(packageFiles.size());

        // The release players update from.
        std::vector<ConfigLine> fromLines;
        // Base order: an explicit previousName, read again for each checked configuration;
        // otherwise the next older configuration in the list, if it was readable.
        bool haveFrom = haveEarlier;
        if (!previousName.empty()) {
            std::vector<std::wstring> ignored;
            fromLines.clear();
            haveFrom = ReadConfigFile(tree + previousName, &fromLines, &ignored);
            if (!haveFrom) problems.push_back(L"the previous release " + previousName + L" cannot be read");
            report.previous = previousName;
        } else if (haveEarlier) {
            fromLines = earlier;
            // The index of this configuration in the list; index 0 has no predecessor.
            report.previous = (&configuration - &configurations[0]) > 0 ? (&configuration)[-1].path : L"";
        }
        // fromPrevious is filled in only when a base was read; fresh is always filled in.
        if (haveFrom) report.fromPrevious = Download(lines, &fromLines);
        report.fresh = Download(lines, nullptr);
        report.problems = problems;
        whole = whole && problems.empty();
        reports->push_back(report);

        earlier = lines;
        haveEarlier = readable;
    }
    return whole;
}

// Old configurations' references do not protect package files. An unreadable kept configuration or
// a missing referenced package file makes it return false and delete nothing, though the report is
// still filled in.
bool PruneTree(const std::wstring& treeIn, int keep, bool remove, PruneReport* report,
               std::vector<std::wstring>* errors) {
    const std::wstring tree = WithBackslash(treeIn);
    std::vector<TreeConfiguration> configurations;
    if (keep < 1) {
        errors->push_back(L"--keep needs at least 1: the newest release is always kept");
        return false;
    }
    if (!ListConfigurations(tree, &configurations, errors)) return false;
    std::map<std::wstring, int64_t> packageFiles;
    FindPackageFiles(tree, L"", &packageFiles);

    std::set<std::wstring> used;
    // For example, 5 configurations with keep 2 give first = 3: indexes 0 to 2 are old and 3 to 4
    // are kept.
    const size_t first = configurations.size() > static_cast<size_t>(keep) ? configurations.size() - keep : 0;
    bool ok = true;
    for (size_t i = 0; i < configurations.size(); ++i) {
        if (i < first) {
            report->oldConfigurations.push_back(configurations[i].path);
            continue;
        }
        report->keptConfigurations.push_back(configurations[i].path);
        std::vector<ConfigLine> lines;
        // ReadConfigFile adds its own messages to `errors`.
        if (!ReadConfigFile(tree + configurations[i].path, &lines, errors)) {
            ok = false;
            continue;
        }
        for (const ConfigLine& line : lines) {
            const std::wstring folder = FolderKey(line.folder);
            // The match against the found package files is exact, letter case included.
            if (!packageFiles.count(folder)) {
                errors->push_back(configurations[i].path + L" uses " + folder + L"\\" + kPackageFile +
                                  L", which is missing");
                ok = false;
            }
            used.insert(folder);
        }
    }
    for (const auto& package : packageFiles) {
        if (used.count(package.first)) continue;
        report->unusedPackageFiles.push_back(package.first + L"\\" + kPackageFile);
        report->unusedBytes += package.second;
    }
    // Without `remove`, this is a report only.
    if (!ok || !remove) return ok;

    for (const std::wstring& path : report->unusedPackageFiles) {
        // A failed delete is recorded and the loop goes on; RemoveEmptyFoldersAbove runs only
        // after a successful delete, with the tree as its limit.
        if (!DeleteFileW((tree + path).c_str())) {
            errors->push_back(L"cannot delete " + tree + path);
            ok = false;
            continue;
        }
        RemoveEmptyFoldersAbove(tree + path, tree);
    }
    // Old configurations go after the package files, each with its .minisig if one exists; an
    // absent file is not an error.
    for (const std::wstring& path : report->oldConfigurations) {
        for (const std::wstring& file : {path, path + L".minisig"}) {
            if (fw::PathPresent(tree + file) && !DeleteFileW((tree + file).c_str())) {
                errors->push_back(L"cannot delete " + tree + file);
                ok = false;
            }
        }
    }
    return ok;
}
