#include "package_builder.h"

#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app/text_helpers.h"
#include "framework/file.h"
#include "framework/scoped_handle.h"
#include "resources/file_store.h"
#include "resources/resource_name.h"

namespace {

constexpr size_t kChunk = 1 << 20;
// A member grows in memory up to this size; a larger one goes on in a spill file of its own, so
// that the members waiting for their turn never hold more than a few times this much memory.
constexpr size_t kSpillBytes = 16 << 20;
const wchar_t kPackageFile[] = L"qx_game.qxpkg";

struct SourceFile {
    std::wstring name;
    std::wstring path;
    bool launcher = false;
    int64_t size = 0;
};

std::wstring WithBackslash(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path;
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 4, buffer, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return path;
    return buffer;
}

// Collects the files below `root` with names relative to it; `skip` holds full folder paths
// (lower case, ending with a backslash) not to enter.
void Walk(const std::wstring& root, const std::wstring& relative, const std::vector<std::wstring>& skip,
          bool launcher, std::vector<SourceFile>* out, std::vector<std::wstring>* errors) {
    WIN32_FIND_DATAW data;
    fw::ScopedHandle<fw::FindHandleTraits> find(FindFirstFileW((root + relative + L"*").c_str(), &data));
    if (!find) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) errors->push_back(L"cannot list " + root + relative);
        return;
    }
    do {
        std::wstring leaf = data.cFileName;
        if (leaf == L"." || leaf == L"..") continue;
        std::wstring name = relative + leaf;
        // A link (junction, symbolic link, any reparse point) would publish whatever it leads
        // to, a folder of the publisher's or the packed folder again (a cycle): it is refused.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            errors->push_back(L"a link (reparse point) is not packed: " + root + name);
            continue;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (std::find(skip.begin(), skip.end(), Lower(WithBackslash(FullPath(root + name)))) != skip.end()) {
                continue;
            }
            Walk(root, name + L"\\", skip, launcher, out, errors);
        } else {
            int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            out->push_back({name, root + name, launcher, size});
        }
    } while (FindNextFileW(find.Get(), &data));
}

// The names the launcher accepts (IsSafeResourceName), minus what the manifest syntax cannot
// carry, minus names that collide with the launcher's own download files.
std::wstring NameProblem(const std::wstring& name, bool launcher) {
    if (!IsSafeResourceName(name)) return L"the launcher refuses this name";
    for (wchar_t c : name) {
        if (c == L'=' || c == L'\r' || c == L'\n') return L"'=' and line breaks cannot stand in the configuration";
    }
    if (name.size() > 2 && name.compare(name.size() - 2, 2, L".t") == 0) {
        return L"ends in .t, the launcher's download suffix";
    }
    // launcher.tmp carries launcher names in the ANSI code page.
    if (launcher && AnsiToWide(WideToAnsi(name)) != name) return L"not representable in the ANSI code page";
    return L"";
}

bool CreateFolderChain(const std::wstring& folder) {
    std::wstring prefix;
    for (size_t i = 0; i < folder.size(); ++i) {
        prefix += folder[i];
        if ((folder[i] == L'\\' || i + 1 == folder.size()) && prefix.size() > 3) {
            if (!CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
    }
    return true;
}

// One file's gzip member while it waits for its place in the package: in memory, or once it
// outgrew kSpillBytes in a spill file that goes away when closed.
class Member {
public:
    bool Append(const void* data, size_t count, const std::wstring& spillPath) {
        if (!spill_.IsOpen() && memory_.size() + count > kSpillBytes) {
            if (!spill_.Open(spillPath, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE) ||
                !spill_.Write(memory_.data(), memory_.size())) {
                return false;
            }
            std::string().swap(memory_);
        }
        bytes_ += static_cast<int64_t>(count);
        if (spill_.IsOpen()) return spill_.Write(data, count);
        memory_.append(static_cast<const char*>(data), count);
        return true;
    }
    int64_t Bytes() const { return bytes_; }
    bool CopyTo(fw::File* out) {
        if (!spill_.IsOpen()) return out->Write(memory_.data(), memory_.size());
        std::unique_ptr<char[]> buffer(new char[kChunk]);
        if (!spill_.Seek(0, FILE_BEGIN)) return false;
        for (int64_t left = bytes_; left > 0;) {
            size_t want = static_cast<size_t>(std::min<int64_t>(left, kChunk));
            size_t done = 0;
            if (!spill_.Read(buffer.get(), want, &done) || done != want || !out->Write(buffer.get(), done)) return false;
            left -= static_cast<int64_t>(done);
        }
        return true;
    }
    void Release() {
        std::string().swap(memory_);
        spill_.Close();
    }

private:
    std::string memory_;
    fw::File spill_;
    int64_t bytes_ = 0;
};

// Reads a whole file in chunks; `each` gets every chunk and may refuse it.
bool ReadChunks(const std::wstring& path, const std::function<bool(const unsigned char*, size_t)>& each,
                std::wstring* error) {
    fw::File in;
    if (!in.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) {
        *error = L"cannot open " + path;
        return false;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    for (;;) {
        size_t read = 0;
        if (!in.Read(buffer.get(), kChunk, &read)) {
            *error = L"cannot read " + path;
            return false;
        }
        if (!each(buffer.get(), read)) return false;
        if (read < kChunk) return true;
    }
}

// Compresses the file into one gzip member and digests its content.
bool PackOne(const std::wstring& path, int level, const std::wstring& spillPath, Member* member,
             ContentDigests* digests, std::atomic<int64_t>* progress, std::wstring* error) {
    z_stream stream{};
    // Window bits 15 + 16: a gzip wrapper; zlib writes a fixed header (no name, time 0).
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        *error = L"deflateInit2 failed";
        return false;
    }
    std::unique_ptr<unsigned char[]> output(new unsigned char[kChunk]);
    ContentDigester digester;
    bool ok = ReadChunks(
        path,
        [&](const unsigned char* data, size_t count) {
            const bool end = count < kChunk;
            digester.Update(data, count);
            if (progress) *progress += static_cast<int64_t>(count);
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = static_cast<uInt>(count);
            do {
                stream.next_out = output.get();
                stream.avail_out = static_cast<uInt>(kChunk);
                if (deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
                    *error = L"deflate failed";
                    return false;
                }
                if (!member->Append(output.get(), kChunk - stream.avail_out, spillPath)) {
                    *error = L"cannot keep the compressed bytes of " + path;
                    return false;
                }
            } while (stream.avail_out == 0);
            return true;
        },
        error);
    deflateEnd(&stream);
    *digests = digester.Finish();
    return ok;
}

bool DigestOne(const std::wstring& path, ContentDigests* digests, std::atomic<int64_t>* progress,
               std::wstring* error) {
    ContentDigester digester;
    bool ok = ReadChunks(
        path,
        [&](const unsigned char* data, size_t count) {
            digester.Update(data, count);
            *progress += static_cast<int64_t>(count);
            return true;
        },
        error);
    *digests = digester.Finish();
    return ok;
}

// The unpacked size modulo 2^32 that a gzip member's last four bytes record; false when the
// range cannot be read.
bool MemberSizeField(const std::wstring& packagePath, int64_t rangeStart, int64_t rangeLength, uint32_t* size) {
    if (rangeLength < 18) return false;  // shorter than an empty gzip member
    fw::File file;
    unsigned char tail[4];
    size_t done = 0;
    int64_t length = 0;
    if (!file.Open(packagePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.GetLength(&length) ||
        rangeStart + rangeLength > length || !file.Seek(rangeStart + rangeLength - 4, FILE_BEGIN) ||
        !file.Read(tail, 4, &done) || done != 4) {
        return false;
    }
    *size = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<uint32_t>(tail[3]) << 24);
    return true;
}

std::wstring FileStem(const std::wstring& name) {
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

// The previous release, when packing incrementally: its lines and where each content lies.
struct PreviousRelease {
    std::wstring tree;  // with a backslash
    std::vector<ConfigLine> lines;
    std::map<std::wstring, size_t> byName;               // first line of a name
    std::multimap<std::wstring, size_t> byDigest;        // md5 -> lines, in configuration order

    // The line whose package range holds exactly this content, preferring the file's own name;
    // -1 when there is none.
    int Find(const std::wstring& name, const ContentDigests& content) const {
        auto own = byName.find(name);
        if (own != byName.end() && Holds(lines[own->second], content)) return static_cast<int>(own->second);
        auto range = byDigest.equal_range(content.md5);
        for (auto it = range.first; it != range.second; ++it) {
            if (Holds(lines[it->second], content)) return static_cast<int>(it->second);
        }
        return -1;
    }
    bool Holds(const ConfigLine& line, const ContentDigests& content) const {
        if (!CheckDigestFields(line, content).empty()) return false;
        // The member's own record of the size confirms what the digest says.
        uint32_t size = 0;
        return MemberSizeField(tree + FolderPath(line.folder) + kPackageFile, line.rangeStart, line.rangeLength,
                               &size) &&
               size == static_cast<uint32_t>(content.size);
    }
    static std::wstring FolderPath(std::wstring folder) {
        std::replace(folder.begin(), folder.end(), L'/', L'\\');
        return folder + L"\\";
    }
};

// One file's work: digest (incremental), find it in the previous release, else compress it.
struct Job {
    bool done = false;  // guarded by the pool's lock
    bool ok = true;
    int reuse = -1;
    ContentDigests digests;
    Member member;
    std::wstring error;
};

}  // namespace

std::wstring PackageFolderName(const std::wstring& stem, bool launcher, int number) {
    std::wstring prefix = stem.empty() ? L"" : stem + L"-";
    if (launcher) return prefix + (number == 1 ? L"launcher" : L"launcher" + std::to_wstring(number));
    return prefix + std::to_wstring(number);
}

std::wstring PackageAddress(const std::wstring& servedBase, const PackOptions& options) {
    std::wstring base = servedBase;
    if (base.empty() || base.back() != L'/') base += L'/';
    return base + options.configFolder + L"/" + options.configFile;
}

PackResult BuildPackage(const PackOptions& inputOptions) {
    PackOptions options = inputOptions;
    PackResult result;
    const std::wstring gameRoot = WithBackslash(FullPath(options.gameDirectory));
    const std::wstring launcherRoot =
        options.launcherDirectory.empty() ? L"" : WithBackslash(FullPath(options.launcherDirectory));
    const std::wstring outRoot = WithBackslash(FullPath(options.outputDirectory));

    // The previous release: its configuration must lie one folder below the tree, where the
    // launcher takes the package files' base address from.
    PreviousRelease previous;
    const bool incremental = !options.previousConfig.empty();
    if (incremental) {
        std::wstring config = options.previousConfig;
        bool relative = !(config.size() > 1 && (config[1] == L':' || config[0] == L'\\' || config[0] == L'/'));
        config = FullPath(relative ? outRoot + config : config);
        size_t slash = config.rfind(L'\\');
        std::wstring folder = slash == std::wstring::npos ? L"" : config.substr(0, slash);
        size_t up = folder.rfind(L'\\');
        if (slash == std::wstring::npos || up == std::wstring::npos ||
            Lower(folder.substr(0, up + 1)) != Lower(outRoot)) {
            result.errors.push_back(L"the previous configuration " + config + L" does not lie in a folder of " +
                                    outRoot);
            return result;
        }
        options.configFolder = folder.substr(up + 1);
        if (Lower(config.substr(slash + 1)) == Lower(options.configFile)) {
            result.errors.push_back(L"the new configuration needs a name of its own (--config-file)");
            return result;
        }
        if (fw::PathPresent(outRoot + options.configFolder + L"\\" + options.configFile)) {
            result.errors.push_back(L"a configuration " + options.configFile +
                                    L" exists already: a served configuration never changes; choose another name");
            return result;
        }
        previous.tree = outRoot;
        if (!ReadConfigFile(config, &previous.lines, &result.errors)) return result;
        for (size_t i = 0; i < previous.lines.size(); ++i) {
            previous.byName.emplace(previous.lines[i].name, i);
            previous.byDigest.emplace(previous.lines[i].md5, i);
        }
    }
    if (std::wstring problem = NameProblem(options.configFile, false); !problem.empty()) {
        result.errors.push_back(L"refused configuration name: " + problem);
    }
    const std::wstring stem = incremental ? FileStem(options.configFile) : L"";

    std::vector<SourceFile> sources;
    // The output never packs itself.
    const std::vector<std::wstring> skipOutput = {Lower(outRoot)};
    if (!launcherRoot.empty()) {
        // In the shipped layout the game folder lies inside the launcher folder; its files
        // belong to the game only.
        Walk(launcherRoot, L"", {Lower(gameRoot), Lower(outRoot)}, true, &sources, &result.errors);
    }
    Walk(gameRoot, L"", skipOutput, false, &sources, &result.errors);

    // Code-unit order of names: the same order whatever the file system lists first.
    std::stable_sort(sources.begin(), sources.end(), [](const SourceFile& a, const SourceFile& b) {
        if (a.launcher != b.launcher) return a.launcher;
        return a.name < b.name;
    });
    std::map<std::wstring, bool> seen;
    for (const SourceFile& file : sources) {
        std::wstring problem = NameProblem(file.name, file.launcher);
        std::wstring lower = Lower(file.name);
        if (problem.empty() && file.launcher &&
            (lower == L"launcher_manifest.txt" || lower == L"launcher.tmp" || lower == L"version.txt")) {
            problem = L"reserved for the launcher's own records";
        }
        if (problem.empty() && !seen.emplace(file.name, true).second) {
            problem = L"listed both as a launcher file and as a game file";
        }
        if (!problem.empty()) result.errors.push_back(L"refused name \"" + file.name + L"\": " + problem);
    }
    // Names that differ only in letter case, or a file named like another's folder, are one
    // file on the players' disks: both downloads would open it, and every update would fail.
    for (const bool launcher : {false, true}) {
        std::vector<std::wstring> names;
        for (const SourceFile& file : sources)
            if (file.launcher == launcher) names.push_back(file.name);
        std::wstring first;
        std::wstring second;
        if (FindNameConflict(names, &first, &second)) {
            result.errors.push_back(L"refused names \"" + first + L"\" and \"" + second +
                                    L"\": the same file on a disk that ignores letter case");
        }
    }
    if (std::wstring problem = NameProblem(options.configFolder, false); !problem.empty()) {
        result.errors.push_back(L"refused configuration folder: " + problem);
    }
    if (!result.errors.empty()) return result;

    // The work, on a pool of threads; this thread lays the results out in order. A job starts
    // only while it is within `window` files of the next to lay out, which bounds the memory
    // the finished members waiting for their turn hold.
    const size_t count = sources.size();
    int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(1, std::min(threads, 64));
    const size_t window = static_cast<size_t>(threads) * 2;
    std::vector<std::unique_ptr<Job>> jobs(count);
    for (auto& job : jobs) job.reset(new Job);
    std::mutex lock;                 // guards next, laidOut, abort and every Job::done
    std::condition_variable changed;
    size_t next = 0;
    size_t laidOut = 0;
    bool abort = false;
    std::atomic<int64_t> bytesRead{0};
    int64_t bytesTotal = 0;
    for (const SourceFile& file : sources) bytesTotal += file.size;

    auto work = [&](size_t index) {
        Job& job = *jobs[index];
        const SourceFile& file = sources[index];
        const std::wstring spill = outRoot + L"qxpack-spill-" + std::to_wstring(index) + L".tmp";
        if (incremental) {
            job.ok = DigestOne(file.path, &job.digests, &bytesRead, &job.error);
            if (job.ok) job.reuse = previous.Find(file.name, job.digests);
            if (!job.ok || job.reuse >= 0) return;
            ContentDigests again;
            job.ok = PackOne(file.path, options.compressionLevel, spill, &job.member, &again, nullptr, &job.error);
            if (job.ok && again.md5 != job.digests.md5) {
                job.ok = false;
                job.error = L"changed while it was packed: " + file.path;
            }
        } else {
            job.ok = PackOne(file.path, options.compressionLevel, spill, &job.member, &job.digests, &bytesRead,
                             &job.error);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads && static_cast<size_t>(t) < count; ++t) {
        pool.emplace_back([&] {
            for (;;) {
                size_t index;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    changed.wait(hold, [&] { return abort || next >= count || next < laidOut + window; });
                    if (abort || next >= count) return;
                    index = next++;
                }
                work(index);
                std::lock_guard<std::mutex> hold(lock);
                jobs[index]->done = true;
                changed.notify_all();
            }
        });
    }

    PackProgress progress;
    progress.filesTotal = static_cast<int64_t>(count);
    progress.bytesTotal = bytesTotal;
    // A few times a second, whether this thread waits for a member or lays out finished ones.
    ULONGLONG lastReport = GetTickCount64();
    auto report = [&](bool always) {
        if (!options.onProgress) return;
        const ULONGLONG now = GetTickCount64();
        if (!always && now - lastReport < 250) return;
        lastReport = now;
        progress.bytesDone = bytesRead.load();
        options.onProgress(progress);
    };

    // Package files are written under a temporary name and take their own only once complete
    // and flushed: a package file that stands under its name is whole.
    fw::File data;
    std::wstring folder;
    std::wstring dataPath;
    int folderNumber[2] = {0, 0};
    int64_t folderBytes = 0;
    bool folderLauncher = false;
    auto closeFolder = [&]() -> bool {
        if (!data.IsOpen()) return true;
        bool ok = data.Flush();
        ok = data.Close() && ok;
        ok = ok && MoveFileExW((dataPath + L".partial").c_str(), dataPath.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) result.errors.push_back(L"cannot finish " + dataPath);
        return ok;
    };
    auto openFolder = [&](bool launcher) -> bool {
        if (!closeFolder()) return false;
        int number = ++folderNumber[launcher ? 1 : 0];
        folder = PackageFolderName(stem, launcher, number);
        folderLauncher = launcher;
        folderBytes = 0;
        std::wstring dir = outRoot + folder + L"\\";
        dataPath = dir + kPackageFile;
        if (incremental && fw::PathPresent(dataPath)) {
            result.errors.push_back(L"a package file " + folder + L"\\" + kPackageFile +
                                    L" exists already: choose another configuration name");
            return false;
        }
        if (!CreateFolderChain(dir) ||
            !data.Open(dataPath + L".partial", GENERIC_WRITE, 0, CREATE_ALWAYS)) {
            result.errors.push_back(L"cannot create " + dataPath);
            return false;
        }
        result.addedFiles.push_back(folder + L"\\" + kPackageFile);
        return true;
    };

    bool ok = true;
    for (size_t index = 0; index < count && ok; ++index) {
        {
            std::unique_lock<std::mutex> hold(lock);
            while (!jobs[index]->done) {
                if (!changed.wait_for(hold, std::chrono::milliseconds(250), [&] { return jobs[index]->done; })) {
                    hold.unlock();
                    report(false);
                    hold.lock();
                }
            }
        }
        Job& job = *jobs[index];
        const SourceFile& file = sources[index];
        PackedFile packed;
        packed.size = job.digests.size;
        if (!job.ok) {
            result.errors.push_back(job.error);
            ok = false;
        } else if (job.reuse >= 0) {
            packed.line = previous.lines[static_cast<size_t>(job.reuse)];
            packed.line.name = file.name;
            packed.line.category = file.launcher ? L"launcher" : L"game";
            packed.reused = true;
            result.files.push_back(packed);
        } else {
            bool full = folderBytes > 0 && folderBytes >= options.maxFolderBytes;
            if (!data.IsOpen() || folderLauncher != file.launcher || full) ok = openFolder(file.launcher);
            if (ok && job.member.Bytes() > INT32_MAX) {
                result.errors.push_back(L"file too large for one range: " + file.name);
                ok = false;
            }
            if (ok && !job.member.CopyTo(&data)) {
                result.errors.push_back(L"cannot write " + dataPath);
                ok = false;
            }
            if (ok) {
                packed.line.name = file.name;
                packed.line.md5 = job.digests.md5;
                packed.line.folder = folder;
                packed.line.rangeStart = folderBytes;
                packed.line.rangeLength = job.member.Bytes();
                packed.line.category = file.launcher ? L"launcher" : L"game";
                packed.line.extra = DigestFields(job.digests);
                folderBytes += packed.line.rangeLength;
                result.packageBytes += packed.line.rangeLength;
                result.files.push_back(packed);
            }
        }
        job.member.Release();
        {
            std::lock_guard<std::mutex> hold(lock);
            laidOut = index + 1;
            abort = !ok;
            changed.notify_all();
        }
        ++progress.filesDone;
        report(false);
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        abort = true;
        changed.notify_all();
    }
    for (std::thread& thread : pool) thread.join();
    if (!ok) {
        if (data.IsOpen()) {
            data.Close();
            DeleteFileW((dataPath + L".partial").c_str());
        }
        return result;
    }
    if (!closeFolder()) return result;
    report(true);

    std::wstring text;
    for (const PackedFile& file : result.files) text += FormatConfigLine(file.line);
    result.configPath = options.configFolder + L"\\" + options.configFile;
    if (!CreateFolderChain(outRoot + options.configFolder + L"\\") ||
        !WriteTextFile(outRoot + result.configPath, text)) {
        result.errors.push_back(L"cannot write " + outRoot + result.configPath);
    }
    return result;
}
