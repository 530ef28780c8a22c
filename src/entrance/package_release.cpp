#include "entrance/package_release.h"

#include <map>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "flow/flow_texts.h"
#include "framework/file.h"
#include "handover/handover.h"
#include "resources/resource_manifest.h"
#include "trust/blake2b.h"
#include "trust/built_in_trust.h"
#include "trust/replace_file.h"
#include "trust/trust_file.h"

namespace {

// A configuration the launcher accepted is far smaller; a larger file is not one it left.
constexpr size_t kMaxHandOffConfigurationBytes = 64 * 1024 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
const wchar_t kStrongDigestPrefix[] = L"b2:";
const wchar_t kSizePrefix[] = L"n:";
// Stands for a `b2:` field that is not 64 hex digits: no content has it.
const char kUnmatchableDigest[] = "-";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

std::string StrongDigestField(const std::wstring& value) {
    if (value.size() != 2 * trust::Blake2b256::kDigestBytes) return kUnmatchableDigest;
    std::string hex;
    for (wchar_t c : value) {
        if (c >= L'0' && c <= L'9') {
            hex += static_cast<char>(c);
        } else if (c >= L'a' && c <= L'f') {
            hex += static_cast<char>(c);
        } else if (c >= L'A' && c <= L'F') {
            hex += static_cast<char>(c - L'A' + L'a');
        } else {
            return kUnmatchableDigest;
        }
    }
    return hex;
}

// Plain decimal digits that fit 64 bits; false for anything else.
bool SizeField(const std::wstring& value, uint64_t* size) {
    if (value.empty() || value.size() > 20) return false;
    uint64_t number = 0;
    for (wchar_t c : value) {
        if (c < L'0' || c > L'9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *size = number;
    return true;
}

// Reads the bytes of a record from the package file, feeding them to both digests.
bool DigestRecord(const std::wstring& packagePath, const LauncherPackageRecord& record, std::string* b2,
                  std::wstring* md5) {
    fw::File file;
    if (!file.Open(packagePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.Seek(record.offset, FILE_BEGIN)) {
        return false;
    }
    trust::Blake2b256 strong;
    Md5Digest weak;
    std::string chunk;
    uint32_t left = record.length;
    while (left > 0) {
        const size_t piece = left < kReadChunk ? left : kReadChunk;
        chunk.resize(piece);
        size_t got = 0;
        if (!file.Read(&chunk[0], piece, &got) || got != piece) return false;
        strong.Update(chunk.data(), piece);
        weak.Add(chunk.data(), piece);
        left -= static_cast<uint32_t>(piece);
    }
    *b2 = strong.FinishHex();
    *md5 = weak.Hex();
    return true;
}

bool ReadRecordBytes(const std::wstring& packagePath, const LauncherPackageRecord& record, std::string* bytes) {
    fw::File file;
    if (!file.Open(packagePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.Seek(record.offset, FILE_BEGIN)) {
        return false;
    }
    bytes->resize(record.length);
    size_t got = 0;
    return record.length == 0 || (file.Read(&(*bytes)[0], record.length, &got) && got == record.length);
}

// A manifest's lines by name, the first line of a name winning.
std::map<std::wstring, std::wstring> DigestsByName(const ResoureConfigList& entries) {
    std::map<std::wstring, std::wstring> digests;
    for (const ResoureConfigInfo& entry : entries) digests.emplace(entry.name, entry.md5);
    return digests;
}

// The record holds the bytes the release line describes.
bool HoldsReleaseBytes(const ReleaseFile& line, const LauncherPackageRecord& record, const std::string& b2,
                       const std::wstring& md5) {
    if (line.sizeKnown && line.size != record.length) return false;
    if (!line.b2.empty()) return line.b2 == b2;
    return SameDigest(line.md5, md5);
}

// Rule 3 of the header: the package's manifest against the release and the folder's manifest.
PackageProblem CheckManifestAgrees(const std::wstring& packagePath, const std::wstring& launcherDirectory,
                                   const LauncherPackage& package,
                                   const std::map<std::wstring, ReleaseFile>& release) {
    std::string bytes;
    if (!ReadRecordBytes(packagePath, package.records.back(), &bytes)) return PackageProblem::Unreadable;
    ResoureConfigList packaged;
    ParseResourceList(LauncherManifestText(bytes), &packaged);
    ResoureConfigList installed;
    LoadResourceList(launcherDirectory + kLauncherManifestFileName, &installed);
    const std::map<std::wstring, std::wstring> installedDigests = DigestsByName(installed);
    std::map<std::wstring, bool> carried;
    for (size_t i = 0; i + 1 < package.records.size(); ++i) carried[package.records[i].name] = true;

    for (const ResoureConfigInfo& entry : packaged) {
        const auto line = release.find(entry.name);
        if (line != release.end() && !SameDigest(entry.md5, line->second.md5)) return PackageProblem::ManifestDisagrees;
        if (carried.count(entry.name) != 0) continue;
        // Not delivered: the line must stand as it stands in the folder now.
        const auto now = installedDigests.find(entry.name);
        if (now == installedDigests.end() || !SameDigest(entry.md5, now->second)) {
            return PackageProblem::ManifestDisagrees;
        }
    }
    return PackageProblem::None;
}

}  // namespace

std::vector<std::pair<std::wstring, ReleaseFile>> ReadReleaseLauncherFiles(const std::string& configuration) {
    std::string bytes = configuration;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    std::vector<std::pair<std::wstring, ReleaseFile>> files;
    std::map<std::wstring, bool> seen;
    for (const std::wstring& line : SplitManifestText(TextFromBytes(bytes), L"\r\n")) {
        const std::vector<std::wstring> fields = SplitManifestText(line, L"=");
        if (fields.size() < 2) continue;
        if (fields.size() < 6 || !IsLauncherCategory(fields[5])) continue;
        if (!seen.emplace(fields[0], true).second) continue;
        ReleaseFile file;
        file.md5 = fields[1];
        for (size_t i = 6; i < fields.size(); ++i) {
            if (StartsWith(fields[i], kStrongDigestPrefix)) {
                file.b2 = StrongDigestField(fields[i].substr(std::char_traits<wchar_t>::length(kStrongDigestPrefix)));
            } else if (StartsWith(fields[i], kSizePrefix)) {
                file.sizeKnown = true;
                // A size that does not read as one matches no record.
                if (!SizeField(fields[i].substr(std::char_traits<wchar_t>::length(kSizePrefix)), &file.size)) {
                    file.size = UINT64_MAX;
                }
            }
        }
        files.emplace_back(fields[0], std::move(file));
    }
    return files;
}

PackageReleaseCheck CheckPackageRelease(const std::wstring& packagePath, const std::wstring& launcherDirectory,
                                        const LauncherPackage& package, int64_t now) {
    PackageReleaseCheck check;
    const auto refuse = [&check](PackageProblem problem) {
        check.problem = problem;
        check.strongDigests.clear();
        return check;
    };

    std::string configuration;
    std::string statement;
    const trust::SmallFileRead configurationRead = trust::ReadSmallFile(
        LauncherPackageConfigurationPath(launcherDirectory), kMaxHandOffConfigurationBytes, &configuration);
    const trust::SmallFileRead statementRead = trust::ReadSmallFile(
        LauncherPackageStatementPath(launcherDirectory), trust::kMaxSignatureFileBytes, &statement);
    // A file that is there but cannot be read, or is too large, is no file the launcher left.
    if (configurationRead == trust::SmallFileRead::kUnreadable || statementRead == trust::SmallFileRead::kUnreadable) {
        check.verdict = trust::ReleaseVerdict::kMalformedStatement;
        return refuse(PackageProblem::NotVerified);
    }
    const bool hasConfiguration = configurationRead == trust::SmallFileRead::kRead;
    const bool hasStatement = statementRead == trust::SmallFileRead::kRead;

    const trust::TrustFileRead trustFile = trust::ReadTrustFile(launcherDirectory + trust::kTrustFileName);
    trust::ReleaseCheckInput input =
        trust::BuiltInCheckInput(ToUtf8(kNoticePackageName), ToUtf8(kNoticeChannelId), now, trustFile.state);
    input.configuration = configuration;
    input.statementPresent = hasStatement;
    input.statement = statement;
    const trust::ReleaseCheckResult result = trust::CheckRelease(input);
    check.verdict = result.verdict;
    if (!trust::IsAccepted(result.verdict)) return refuse(PackageProblem::NotVerified);
    // The launcher recorded the release in the trust file before it used it; one it did not
    // record is not the one it downloaded these files by.
    if (result.verdict == trust::ReleaseVerdict::kAcceptedSigned && result.trustChanged) {
        return refuse(PackageProblem::NotVerified);
    }
    // No configuration, and the setting lets an unsigned package pass: its own rules are all.
    check.strongDigests.assign(package.records.size(), std::string());
    if (!hasConfiguration) return check;

    std::map<std::wstring, ReleaseFile> release;
    for (auto& file : ReadReleaseLauncherFiles(configuration)) release.emplace(std::move(file));
    for (size_t i = 0; i + 1 < package.records.size(); ++i) {
        const LauncherPackageRecord& record = package.records[i];
        const auto line = release.find(record.name);
        if (line == release.end()) return refuse(PackageProblem::NotInRelease);
        std::string b2;
        std::wstring md5;
        if (!DigestRecord(packagePath, record, &b2, &md5)) return refuse(PackageProblem::Unreadable);
        // The package was read once already: bytes that changed since are not the ones checked.
        if (md5 != record.md5 || !HoldsReleaseBytes(line->second, record, b2, md5)) {
            return refuse(PackageProblem::OtherBytes);
        }
        check.strongDigests[i] = line->second.b2.empty() ? std::string() : b2;
    }
    const PackageProblem manifest = CheckManifestAgrees(packagePath, launcherDirectory, package, release);
    if (manifest != PackageProblem::None) return refuse(manifest);
    return check;
}
