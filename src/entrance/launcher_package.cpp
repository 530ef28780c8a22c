#include "entrance/launcher_package.h"

#include <windows.h>

#include <map>

#include "app/md5.h"
#include "app/text_helpers.h"
#include "framework/file.h"
#include "resources/resource_manifest.h"
#include "resources/resource_name.h"

namespace {

// No launcher file name comes near this; a longer length is a damaged record, not a name.
constexpr uint32_t kMaxNameBytes = 1024;
// The manifest is held in memory to be parsed; a launcher manifest is a few kilobytes.
constexpr uint32_t kMaxManifestBytes = 16 * 1024 * 1024;
constexpr size_t kReadChunk = 64 * 1024;

const wchar_t kWorkFolderName[] = L"launcher.update";
// The launcher's downloader unpacks launcher files there and removes the folder after a batch.
const wchar_t kDownloadStagingFolderName[] = L"launcher.staging";
const wchar_t kGameFolderName[] = L"game";

class Md5Stream {
public:
    Md5Stream() { Md5Init(&context_); }
    void Add(const void* data, size_t count) { Md5Update(&context_, data, count); }
    std::wstring Hex() {
        unsigned char digest[16];
        Md5Final(digest, &context_);
        return BytesToHex(std::string(reinterpret_cast<const char*>(digest), sizeof(digest)));
    }

private:
    Md5Context context_;
};

// Reads the package front to back, feeding every byte to the digest of the whole file.
class PackageStream {
public:
    bool Open(const std::wstring& path) {
        if (!file_.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return false;
        return file_.GetLength(&size_);
    }
    int64_t Remaining() const { return size_ - position_; }
    int64_t Position() const { return position_; }

    // Exactly count bytes into out (appended when out is not null), also into record when given.
    bool Take(uint64_t count, std::string* out, Md5Stream* record) {
        if (static_cast<int64_t>(count) > Remaining()) return false;
        std::string chunk;
        while (count > 0) {
            const size_t piece = count < kReadChunk ? static_cast<size_t>(count) : kReadChunk;
            chunk.resize(piece);
            size_t got = 0;
            if (!file_.Read(&chunk[0], piece, &got) || got != piece) return false;
            whole_.Add(chunk.data(), piece);
            if (record != nullptr) record->Add(chunk.data(), piece);
            if (out != nullptr) out->append(chunk);
            position_ += static_cast<int64_t>(piece);
            count -= piece;
        }
        return true;
    }

    bool TakeLength(uint32_t* value) {
        std::string bytes;
        if (!Take(4, &bytes, nullptr)) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                 (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    std::wstring WholeDigest() { return whole_.Hex(); }

private:
    fw::File file_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    Md5Stream whole_;
};

std::wstring FirstComponent(const std::wstring& name) { return name.substr(0, name.find(L'\\')); }

bool IsReservedName(const std::wstring& name) {
    const std::wstring first = FirstComponent(name);
    return SameFileName(first, kGameFolderName) || SameFileName(first, kWorkFolderName) ||
           SameFileName(first, kDownloadStagingFolderName) || SameFileName(name, kLauncherPackageFileName) ||
           SameFileName(name, kGameManifestFileName);
}

// True when folder (a name) is a folder above name, ignoring case: "lib" above "LIB\a.dll".
bool IsFolderAbove(const std::wstring& folder, const std::wstring& name) {
    return name.size() > folder.size() && name[folder.size()] == L'\\' &&
           SameFileName(name.substr(0, folder.size()), folder);
}

// The manifest bytes read the way the launcher reads launcher_manifest.txt from disk: UTF-8,
// a leading byte order mark skipped, up to the first zero byte.
std::wstring ManifestText(const std::string& bytes) {
    size_t start = 0;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    std::wstring text;
    Utf8ToWide(bytes.c_str() + start, &text);
    return text;
}

// Installing the name needs every folder above it to be a folder (or absent) and the name
// itself not to be a folder.
bool IsBlockedOnDisk(const std::wstring& launcherDirectory, const std::wstring& name) {
    size_t slash = name.find(L'\\');
    while (slash != std::wstring::npos) {
        const DWORD attributes = ::GetFileAttributesW((launcherDirectory + name.substr(0, slash)).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
        slash = name.find(L'\\', slash + 1);
    }
    const DWORD attributes = ::GetFileAttributesW((launcherDirectory + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PackageProblem ReadRecords(PackageStream* stream, LauncherPackage* package, std::string* manifestBytes) {
    std::string flag;
    if (stream->Remaining() < 1 || !stream->Take(1, &flag, nullptr)) return PackageProblem::Incomplete;
    if (static_cast<unsigned char>(flag[0]) != kLauncherPackageComplete) return PackageProblem::Incomplete;

    while (stream->Remaining() > 0) {
        uint32_t nameLength = 0;
        if (!stream->TakeLength(&nameLength)) return PackageProblem::Truncated;
        if (nameLength > stream->Remaining()) return PackageProblem::Truncated;
        if (nameLength == 0 || nameLength > kMaxNameBytes) return PackageProblem::BadName;
        std::string nameBytes;
        if (!stream->Take(nameLength, &nameBytes, nullptr)) return PackageProblem::Truncated;

        LauncherPackageRecord record;
        if (!stream->TakeLength(&record.length) || record.length > stream->Remaining()) {
            return PackageProblem::Truncated;
        }
        record.offset = stream->Position();
        const bool isManifest = nameBytes == WideToAnsi(kLauncherManifestFileName);
        if (isManifest && record.length > kMaxManifestBytes) return PackageProblem::Truncated;
        Md5Stream content;
        std::string* keep = isManifest ? manifestBytes : nullptr;
        if (keep != nullptr) keep->clear();
        if (!stream->Take(record.length, keep, &content)) return PackageProblem::Truncated;
        record.md5 = content.Hex();

        // A zero byte would end the name early; a name the code page does not give back
        // faithfully would be installed under another name.
        if (nameBytes.find('\0') != std::string::npos) return PackageProblem::BadName;
        record.name = AnsiToWide(nameBytes);
        if (WideToAnsi(record.name) != nameBytes) return PackageProblem::BadName;
        package->records.push_back(std::move(record));
    }
    return PackageProblem::None;
}

PackageProblem CheckNames(const LauncherPackage& package) {
    for (const LauncherPackageRecord& record : package.records) {
        if (!IsSafeResourceName(record.name)) return PackageProblem::BadName;
        if (IsReservedName(record.name)) return PackageProblem::ReservedName;
    }
    size_t manifests = 0;
    size_t manifestIndex = 0;
    for (size_t i = 0; i < package.records.size(); ++i) {
        if (package.records[i].name == kLauncherManifestFileName) {
            ++manifests;
            manifestIndex = i;
        }
    }
    if (manifests == 0) return PackageProblem::NoManifest;
    if (manifests > 1) return PackageProblem::TwoManifests;
    if (manifestIndex + 1 != package.records.size()) return PackageProblem::ManifestNotLast;
    // The disk ignores case although the manifests do not: A.dll and a.dll are one file there.
    for (size_t i = 0; i < package.records.size(); ++i) {
        for (size_t j = 0; j < package.records.size(); ++j) {
            const std::wstring& a = package.records[i].name;
            const std::wstring& b = package.records[j].name;
            if ((i < j && SameFileName(a, b)) || IsFolderAbove(a, b)) return PackageProblem::NameClash;
        }
    }
    return PackageProblem::None;
}

PackageProblem CheckListing(const LauncherPackage& package, const std::string& manifestBytes) {
    ResoureConfigList listed;
    ParseResourceList(ManifestText(manifestBytes), &listed);
    std::map<std::wstring, std::wstring> digests;  // the first line of a name counts, as for the launcher
    for (const ResoureConfigInfo& entry : listed) digests.emplace(entry.name, entry.md5);
    for (size_t i = 0; i + 1 < package.records.size(); ++i) {
        const LauncherPackageRecord& record = package.records[i];
        const auto found = digests.find(record.name);
        if (found == digests.end()) return PackageProblem::Unlisted;
        // Hex digits in either case spell the same digest.
        if (!SameFileName(found->second, record.md5)) return PackageProblem::DigestMismatch;
    }
    return PackageProblem::None;
}

}  // namespace

const char* PackageProblemName(PackageProblem problem) {
    switch (problem) {
        case PackageProblem::None: return "none";
        case PackageProblem::Unreadable: return "unreadable";
        case PackageProblem::Incomplete: return "incomplete";
        case PackageProblem::Truncated: return "truncated";
        case PackageProblem::BadName: return "bad name";
        case PackageProblem::ReservedName: return "reserved name";
        case PackageProblem::NoManifest: return "no manifest";
        case PackageProblem::TwoManifests: return "two manifests";
        case PackageProblem::ManifestNotLast: return "manifest not last";
        case PackageProblem::NameClash: return "name clash";
        case PackageProblem::Unlisted: return "unlisted";
        case PackageProblem::DigestMismatch: return "digest mismatch";
        case PackageProblem::BlockedOnDisk: return "blocked on disk";
    }
    return "?";
}

std::wstring LauncherPackagePath(const std::wstring& launcherDirectory) {
    return launcherDirectory + kLauncherPackageFileName;
}

std::wstring UpdateWorkDirectory(const std::wstring& launcherDirectory) {
    return launcherDirectory + kWorkFolderName + L"\\";
}

bool SameFileName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

PackageProblem ReadLauncherPackage(const std::wstring& path, const std::wstring& launcherDirectory,
                                   LauncherPackage* package) {
    LauncherPackage read;
    PackageStream stream;
    if (!stream.Open(path)) return PackageProblem::Unreadable;
    std::string manifestBytes;
    PackageProblem problem = ReadRecords(&stream, &read, &manifestBytes);
    if (problem == PackageProblem::None) problem = CheckNames(read);
    if (problem == PackageProblem::None) problem = CheckListing(read, manifestBytes);
    if (problem == PackageProblem::None) {
        for (const LauncherPackageRecord& record : read.records) {
            if (IsBlockedOnDisk(launcherDirectory, record.name)) return PackageProblem::BlockedOnDisk;
        }
    }
    if (problem != PackageProblem::None) return problem;
    read.digest = stream.WholeDigest();
    if (package != nullptr) *package = std::move(read);
    return PackageProblem::None;
}

std::wstring FileMd5(const std::wstring& path) {
    PackageStream stream;
    if (!stream.Open(path) || !stream.Take(static_cast<uint64_t>(stream.Remaining()), nullptr, nullptr)) {
        return std::wstring();
    }
    return stream.WholeDigest();
}
