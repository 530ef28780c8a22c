/*
 * Decides whether launcher.tmp may be installed into the launcher folder, reading it and the
 * folder but changing nothing. ReadLauncherPackage reads the file and turns its read status into a
 * PackageProblem. It then runs the form checks in a fixed order: CheckNames for the rules on each
 * name and the manifest's place, CheckListing against the packaged manifest's lines, and
 * IsBlockedOnDisk for each record. The first broken rule is returned, and the caller's package is
 * written only when every check passes.
 */
#include "entrance/launcher_package.h"

#include <windows.h>

#include <map>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "resources/file_store.h"
#include "resources/resource_manifest.h"
#include "resources/resource_name.h"
#include "trust/trust_file.h"

namespace {

const wchar_t kGameFolderName[] = L"game";

// With no backslash, find gives npos and the whole name comes back; "a\b.dll" gives "a".
std::wstring FirstComponent(const std::wstring& name) { return name.substr(0, name.find(L'\\')); }

bool IsReservedName(const std::wstring& name) {
    const std::wstring first = FirstComponent(name);
    // Folder names are matched against the first component, so "game\x.dll" is reserved. File
    // names are matched against the whole name, so the same file name one folder down is not.
    return SameFileName(first, kGameFolderName) || SameFileName(first, kLauncherUpdateFolderName) ||
           SameFileName(first, kLauncherStagingFolderName) || SameFileName(name, kLauncherPackageFileName) ||
           SameFileName(name, kLauncherPackageConfigurationFileName) ||
           SameFileName(name, kLauncherPackageStatementFileName) || SameFileName(name, trust::kTrustFileName) ||
           SameFileName(name, kGameManifestFileName);
}

// True when folder (a name) is a folder above name, ignoring case: "lib" above "LIB\a.dll".
bool IsFolderAbove(const std::wstring& folder, const std::wstring& name) {
    return name.size() > folder.size() && name[folder.size()] == L'\\' &&
           SameFileName(name.substr(0, folder.size()), folder);
}

// Installing the name needs every folder above it to be a folder (or absent) and no link, and
// the name itself not to be a folder or a link: a file moved or replaced beneath a link would
// land wherever it leads.
bool IsBlockedOnDisk(const std::wstring& launcherDirectory, const std::wstring& name) {
    // FindLinkOnPath covers the whole way from the launcher folder to the target; the loop below
    // then looks at each folder prefix.
    if (FindLinkOnPath(launcherDirectory, launcherDirectory + name, nullptr)) return true;
    size_t slash = name.find(L'\\');
    // For "a\b\c.dll" this tests "a" and then "a\b". An absent prefix passes because installing
    // creates it; an existing one that is not a folder blocks.
    while (slash != std::wstring::npos) {
        const DWORD attributes = ::GetFileAttributesW((launcherDirectory + name.substr(0, slash)).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
        slash = name.find(L'\\', slash + 1);
    }
    // An existing file at the name itself is allowed, since it is replaced; only a folder there
    // blocks.
    const DWORD attributes = ::GetFileAttributesW((launcherDirectory + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PackageProblem ProblemOf(LauncherPackageRead read) {
    switch (read) {
        case LauncherPackageRead::Whole: return PackageProblem::None;
        case LauncherPackageRead::Unreadable: return PackageProblem::Unreadable;
        case LauncherPackageRead::Incomplete: return PackageProblem::Incomplete;
        case LauncherPackageRead::Truncated: return PackageProblem::Truncated;
        case LauncherPackageRead::BadName: return PackageProblem::BadName;
    }
    // Reached only for a value outside the enum, which is treated as unreadable.
    return PackageProblem::Unreadable;
}

PackageProblem CheckNames(const LauncherPackage& package) {
    for (const LauncherPackageRecord& record : package.records) {
        const PackageProblem problem = CheckLauncherFileName(record.name);
        if (problem != PackageProblem::None) return problem;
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
    // The manifest must come last, so CheckListing can skip the final record as the manifest
    // itself.
    if (manifestIndex + 1 != package.records.size()) return PackageProblem::ManifestNotLast;
    // The disk ignores case although the manifests do not: A.dll and a.dll are one file there.
    for (size_t i = 0; i < package.records.size(); ++i) {
        for (size_t j = 0; j < package.records.size(); ++j) {
            const std::wstring& a = package.records[i].name;
            const std::wstring& b = package.records[j].name;
            // i < j keeps a name from clashing with itself. IsFolderAbove runs in both orders
            // because it is directional, and it is false for i == j since it needs a longer name.
            // So "lib" with "LIB\a.dll" clashes, and so does "A.dll" with "a.dll".
            if ((i < j && SameFileName(a, b)) || IsFolderAbove(a, b)) return PackageProblem::NameClash;
        }
    }
    return PackageProblem::None;
}

PackageProblem CheckListing(const LauncherPackage& package, const std::string& manifestBytes) {
    ResoureConfigList listed;
    // The manifest is read through LauncherManifestText so that it is parsed exactly as the
    // launcher parses it from disk.
    ParseResourceList(LauncherManifestText(manifestBytes), &listed);
    std::map<std::wstring, std::wstring> digests;  // the first line of a name counts, as for the launcher
    for (const ResoureConfigInfo& entry : listed) digests.emplace(entry.name, entry.md5);
    // The last record is the manifest, which does not list itself.
    for (size_t i = 0; i + 1 < package.records.size(); ++i) {
        const LauncherPackageRecord& record = package.records[i];
        const auto found = digests.find(record.name);
        if (found == digests.end()) return PackageProblem::Unlisted;
        // The name must match exactly here (std::map is case-sensitive), while the digest is
        // compared through SameDigest.
        if (!SameDigest(found->second, record.md5)) return PackageProblem::DigestMismatch;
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
        case PackageProblem::NotVerified: return "not verified";
        case PackageProblem::NotInRelease: return "not in the release";
        case PackageProblem::OtherBytes: return "other bytes";
        case PackageProblem::ManifestDisagrees: return "manifest disagrees";
    }
    // Reached only for a value outside the enum.
    return "?";
}

PackageProblem CheckLauncherFileName(const std::wstring& name) {
    // BadName is tested first, so a name that is both unsafe and reserved reports BadName.
    if (!IsSafeResourceName(name)) return PackageProblem::BadName;
    if (IsReservedName(name)) return PackageProblem::ReservedName;
    return PackageProblem::None;
}

std::wstring LauncherManifestText(const std::string& bytes) {
    size_t start = 0;
    // Only a UTF-8 byte order mark (EF BB BF) is dropped; any other leading bytes are decoded.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    std::wstring text;
    // Passing c_str ends the text at the first zero byte, even if the string holds more bytes
    // after it.
    Utf8ToWide(bytes.c_str() + start, &text);
    return text;
}

bool SameFileName(const std::wstring& a, const std::wstring& b) {
    // Ordinal comparison ignoring case, with no locale rules. The explicit lengths keep the whole
    // of each string in the comparison.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

PackageProblem ReadLauncherPackage(const std::wstring& path, const std::wstring& launcherDirectory,
                                   LauncherPackage* package) {
    LauncherPackageContents contents;
    // A read failure is kept, but the records are still moved so the flow below stays uniform;
    // each later check runs only while problem is still None.
    PackageProblem problem = ProblemOf(ReadLauncherPackageFile(path, &contents));
    LauncherPackage read;
    read.records = std::move(contents.records);
    if (problem == PackageProblem::None) problem = CheckNames(read);
    if (problem == PackageProblem::None) problem = CheckListing(read, contents.manifest);
    if (problem == PackageProblem::None) {
        for (const LauncherPackageRecord& record : read.records) {
            // Returns on the first blocked record; the records before it were checked and the rest
            // are not.
            if (IsBlockedOnDisk(launcherDirectory, record.name)) return PackageProblem::BlockedOnDisk;
        }
    }
    // On failure *package is not touched.
    if (problem != PackageProblem::None) return problem;
    // The whole-file digest is taken only once every rule holds.
    read.digest = contents.digest;
    if (package != nullptr) *package = std::move(read);
    return PackageProblem::None;
}
