/*
 * Writes and reads the launcher package, a completion flag byte followed by records that each hold
 * a 32-bit name length, the name bytes, a 32-bit content length and the content.
 * MakeLauncherPackageRecord and MakeLauncherManifestRecord build record bytes.
 * LauncherPackageBuilder writes into a separate build file: WriteFlag first creates it, Write
 * appends records, and WriteFlag sets the flag again. Complete then puts the release files in
 * place and renames the build file to the package path. ReadLauncherPackageFile checks the package
 * in a single front-to-back pass through PackageStream, hashing each content and the whole file as
 * it goes.
 */
#include "handover/launcher_package.h"

#include <windows.h>

#include <limits>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "framework/file.h"

namespace {

// No launcher file name comes near this; a longer length is a damaged record, not a name.
constexpr uint32_t kMaxNameBytes = 1024;
// The manifest is held in memory to be parsed; a launcher manifest is a few kilobytes.
constexpr uint32_t kMaxManifestBytes = 16 * 1024 * 1024;
// Take reads in pieces of at most this size, so a content is never held whole unless it is kept:
// 150000 bytes are read as 65536, 65536 and 18928.
constexpr size_t kReadChunk = 64 * 1024;

// The length is packed by PackUInt32LE and put before the bytes; TakeLength reads it back least
// significant byte first.
bool AppendLengthPrefixed(const std::string& bytes, std::string* out) {
    // The check comes before anything is appended, so out is untouched when a size does not fit 32
    // bits.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) return false;
    std::string length;
    PackUInt32LE(static_cast<uint32_t>(bytes.size()), &length);
    *out += length;
    *out += bytes;
    return true;
}

// Reads the package front to back, feeding every byte to the digest of the whole file.
class PackageStream {
public:
    // The size is taken once here, and Remaining is measured against it.
    bool Open(const std::wstring& path) {
        if (!file_.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return false;
        return file_.GetLength(&size_);
    }
    int64_t Remaining() const { return size_ - position_; }
    int64_t Position() const { return position_; }

    // Exactly count bytes into out (appended when out is not null), also into record when given.
    bool Take(uint64_t count, std::string* out, Md5Digest* record) {
        // A count past the end fails before any byte is read, so neither digest nor out changes.
        if (static_cast<int64_t>(count) > Remaining()) return false;
        std::string chunk;
        while (count > 0) {
            const size_t piece = count < kReadChunk ? static_cast<size_t>(count) : kReadChunk;
            chunk.resize(piece);
            size_t got = 0;
            // A short read fails the whole Take, but pieces read before it stay counted in the
            // digests and in position_; callers give up on the stream after any false.
            if (!file_.Read(&chunk[0], piece, &got) || got != piece) return false;
            // Every byte goes into whole_, the flag and lengths included, so WholeDigest covers
            // the whole file only once the stream has been read to its end.
            whole_.Add(chunk.data(), piece);
            if (record != nullptr) record->Add(chunk.data(), piece);
            if (out != nullptr) out->append(chunk);
            position_ += static_cast<int64_t>(piece);
            count -= piece;
        }
        return true;
    }

    // Least significant byte first: the bytes 10 00 00 00 give 16.
    bool TakeLength(uint32_t* value) {
        std::string bytes;
        if (!Take(4, &bytes, nullptr)) return false;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        *value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                 (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    // Meaningful only after the last byte was taken; ReadLauncherPackageFile asks for it only
    // after a Whole result.
    std::wstring WholeDigest() { return whole_.Hex(); }

private:
    fw::File file_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    Md5Digest whole_;
};

// Returns at the first fault, and contents may already hold earlier records by then, which is why
// the caller reads into a local copy.
LauncherPackageRead ReadRecords(PackageStream* stream, LauncherPackageContents* contents) {
    std::string flag;
    // An empty file has no flag and counts as Incomplete, not Truncated.
    if (stream->Remaining() < 1 || !stream->Take(1, &flag, nullptr)) return LauncherPackageRead::Incomplete;
    if (static_cast<unsigned char>(flag[0]) != kLauncherPackageComplete) return LauncherPackageRead::Incomplete;

    const std::string manifestName = WideToAnsi(kLauncherManifestFileName);
    while (stream->Remaining() > 0) {
        uint32_t nameLength = 0;
        if (!stream->TakeLength(&nameLength)) return LauncherPackageRead::Truncated;
        // Running past the end is checked before the size limit: a length of 5000 with 100 bytes
        // left gives Truncated, and with 10000 bytes left it gives BadName.
        if (nameLength > stream->Remaining()) return LauncherPackageRead::Truncated;
        if (nameLength == 0 || nameLength > kMaxNameBytes) return LauncherPackageRead::BadName;
        std::string nameBytes;
        if (!stream->Take(nameLength, &nameBytes, nullptr)) return LauncherPackageRead::Truncated;

        LauncherPackageRecord record;
        // The content length is checked against what is left before any content byte is read.
        if (!stream->TakeLength(&record.length) || record.length > stream->Remaining()) {
            return LauncherPackageRead::Truncated;
        }
        // The position just after the content length, which is where the first content byte lies.
        record.offset = stream->Position();
        const bool isManifest = nameBytes == manifestName;
        // An oversized manifest is refused before its bytes are read, and it is reported as
        // Truncated.
        if (isManifest && record.length > kMaxManifestBytes) return LauncherPackageRead::Truncated;
        Md5Digest content;
        // Only the manifest's content is kept in memory; other contents go only into the digests.
        // Clearing first means a later manifest record replaces an earlier one.
        std::string* keep = isManifest ? &contents->manifest : nullptr;
        if (keep != nullptr) keep->clear();
        if (!stream->Take(record.length, keep, &content)) return LauncherPackageRead::Truncated;
        record.md5 = content.Hex();

        // A zero byte would end the name early; a name the code page does not give back
        // faithfully would be installed under another name.
        if (nameBytes.find('\0') != std::string::npos) return LauncherPackageRead::BadName;
        // Decoding and encoding again must give back the stored bytes exactly; otherwise the name
        // is refused.
        record.name = AnsiToWide(nameBytes);
        if (WideToAnsi(record.name) != nameBytes) return LauncherPackageRead::BadName;
        // The manifest record is listed too, in file order with the others.
        contents->records.push_back(std::move(record));
    }
    // Reached only when the last record ends exactly at the end of the file.
    return LauncherPackageRead::Whole;
}

}  // namespace

// The name must survive the round trip through the ANSI code page. record is assigned only on
// success.
bool MakeLauncherPackageRecord(const std::wstring& name, const std::string& content, std::string* record) {
    if (record == nullptr) return false;
    const std::string nameBytes = WideToAnsi(name);
    if (nameBytes.empty() || AnsiToWide(nameBytes) != name) return false;
    std::string out;
    if (!AppendLengthPrefixed(nameBytes, &out) || !AppendLengthPrefixed(content, &out)) return false;
    *record = std::move(out);
    return true;
}

// The content is UTF-8, while the record's name still goes through the ANSI code page like every
// other name.
bool MakeLauncherManifestRecord(const std::wstring& manifestText, std::string* record) {
    std::string utf8;
    if (!WideToUtf8(manifestText, &utf8)) return false;
    return MakeLauncherPackageRecord(kLauncherManifestFileName, utf8, record);
}

// Every call opens the file anew with OPEN_ALWAYS, so the first call creates it. Nothing truncates
// it, so writing at the start overwrites only as many bytes as are given. With share mode 0, other
// opens fail while this one is open.
bool LauncherPackageBuilder::Write(const std::string& bytes, bool append) const {
    fw::File file;
    if (!file.Open(buildPath_, GENERIC_WRITE, 0, OPEN_ALWAYS)) return false;
    if (!file.Seek(0, append ? FILE_END : FILE_BEGIN) || !file.Write(bytes.data(), bytes.size())) return false;
    return file.Close();
}

// One byte at offset 0, with the rest left in place. The expected order is WriteFlag to create the
// file, appends for each record, WriteFlag again and then Complete.
bool LauncherPackageBuilder::WriteFlag(unsigned char value) const {
    return Write(std::string(1, static_cast<char>(value)), false);
}

namespace {

// The bytes go to a file beside the target, are flushed, and replace the target in one step.
bool ReplaceWholeFile(const std::wstring& path, const std::string& bytes) {
    // A leftover .new file is replaced, because it is opened with CREATE_ALWAYS.
    const std::wstring temporary = path + L".new";
    {
        fw::File file;
        if (!file.Open(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS)) return false;
        // On any failure the partial temporary file is closed and removed, and the target keeps
        // its old bytes.
        if (!file.Write(bytes.data(), bytes.size()) || !file.Flush() || !file.Close()) {
            file.Close();
            ::DeleteFileW(temporary.c_str());
            return false;
        }
    }
    // With write-through, the call returns only after the move has been flushed to disk.
    if (::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE) {
        return true;
    }
    ::DeleteFileW(temporary.c_str());
    return false;
}

// Absence counts as success. GetLastError is read only when DeleteFileW has failed.
bool RemoveIfPresent(const std::wstring& path) {
    return ::DeleteFileW(path.c_str()) != FALSE || ::GetLastError() == ERROR_FILE_NOT_FOUND ||
           ::GetLastError() == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// The configuration goes first, then the statement, and the package is renamed last. A failure at
// any step returns before the rename, so no package name appears without its release files.
bool LauncherPackageBuilder::Complete(const LauncherPackageRelease& release) const {
    if (!ReplaceWholeFile(configurationPath_, release.configuration)) return false;
    if (release.hasStatement ? !ReplaceWholeFile(statementPath_, release.statement) : !RemoveIfPresent(statementPath_)) {
        return false;
    }
    fw::File file;
    // OPEN_EXISTING means the build file must already have been written; reopening it here is only
    // for the flush.
    if (!file.Open(buildPath_, GENERIC_WRITE, 0, OPEN_EXISTING) || !file.Flush() || !file.Close()) return false;
    return ::MoveFileExW(buildPath_.c_str(), packagePath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           FALSE;
}

// Failures are ignored, and each path is still attempted.
void LauncherPackageBuilder::Delete() const {
    // The package first: the release files alone are ignored by the entrance.
    RemoveIfPresent(packagePath_);
    RemoveIfPresent(buildPath_);
    RemoveIfPresent(configurationPath_);
    RemoveIfPresent(statementPath_);
}

// The result goes into a local copy and is moved out only on Whole, and only when contents is not
// null; a null contents just checks the file.
LauncherPackageRead ReadLauncherPackageFile(const std::wstring& path, LauncherPackageContents* contents) {
    LauncherPackageContents read;
    PackageStream stream;
    if (!stream.Open(path)) return LauncherPackageRead::Unreadable;
    const LauncherPackageRead result = ReadRecords(&stream, &read);
    if (result != LauncherPackageRead::Whole) return result;
    read.digest = stream.WholeDigest();
    if (contents != nullptr) *contents = std::move(read);
    return LauncherPackageRead::Whole;
}
