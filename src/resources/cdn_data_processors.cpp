#include "resources/cdn_data_processors.h"

#include <windows.h>

#include <zlib.h>

#include <algorithm>

#include "app/digest.h"
#include "app/text_helpers.h"
#include "framework/file.h"
#include "framework/log.h"
#include "net/page_buffer.h"
#include "resources/file_store.h"

// Benchmark-only build settings (bench/): 0 leaves out the digest check, or the flushes of each
// stored file, to measure what they cost. Every other build keeps both.
#ifndef TROVAN_UNPACK_DIGEST_CHECK
#define TROVAN_UNPACK_DIGEST_CHECK 1
#endif
#ifndef TROVAN_UNPACK_FLUSH
#define TROVAN_UNPACK_FLUSH 1
#endif

const wchar_t kDownloadSuffix[] = L"=.t";

namespace {

constexpr bool kCheckDigest = TROVAN_UNPACK_DIGEST_CHECK != 0;
constexpr bool kFlushStoredFiles = TROVAN_UNPACK_FLUSH != 0;

// zlib's largest window with a gzip wrapper and nothing else: a raw deflate stream or a zlib
// stream is refused, as is anything that does not begin with a gzip header.
constexpr int kGzipOnlyWindowBits = 15 + 16;


}  // namespace

// Inflates one range, member after member, and digests the unpacked bytes as they come out; the
// unpacked bytes leave it in blocks of kUnpackBlockBytes. The block and zlib's state exist only
// while a range is being unpacked: a segment has a processor for each of its files, often
// hundreds, and all of them live until the segment ends. Both come from one region of pages per
// file (zlib's state and window at its start, the block after them), taken from the system
// when the file's first bytes arrive and given back whole when it is finished.
class CDNResourceDataProcessor::Unpacker {
public:
    // Unpacked blocks go to the owner's temporary file (WriteBlock).
    explicit Unpacker(CDNResourceDataProcessor* owner) : owner_(owner) {}
    ~Unpacker() { End(); }
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    bool Begin() {
        End();
        if (!memory_.Allocate(kZlibBytes + kUnpackBlockBytes)) return false;
        zlibUsed_ = 0;
        stream_ = z_stream{};
        stream_.zalloc = &Unpacker::ZlibAllocate;
        stream_.zfree = &Unpacker::ZlibFree;
        stream_.opaque = this;
        if (inflateInit2(&stream_, kGzipOnlyWindowBits) != Z_OK) {
            memory_.Release();
            return false;
        }
        ready_ = true;
        memberEnded_ = false;
        finished_ = false;
        digest_.clear();
        used_ = 0;
        md5_ = Md5Digest();
        return true;
    }

    // False as soon as the bytes are not a gzip stream (or its check values do not match), or
    // a block could not be written.
    bool Feed(const unsigned char* data, size_t length) {
        if (!ready_) return false;
        while (length > 0) {
            if (memberEnded_) {
                // Another member follows; anything else after a member fails below.
                if (inflateReset(&stream_) != Z_OK) return false;
                memberEnded_ = false;
            }
            const uInt offered = static_cast<uInt>(std::min<size_t>(length, 0x40000000));
            stream_.next_in = const_cast<Bytef*>(data);
            stream_.avail_in = offered;
            stream_.next_out = Block() + used_;
            stream_.avail_out = static_cast<uInt>(kUnpackBlockBytes - used_);
            const int rc = inflate(&stream_, Z_NO_FLUSH);
            const size_t consumed = offered - stream_.avail_in;
            const size_t produced = kUnpackBlockBytes - used_ - stream_.avail_out;
            if (kCheckDigest) md5_.Add(Block() + used_, produced);
            used_ += produced;
            data += consumed;
            length -= consumed;
            if (used_ == kUnpackBlockBytes) {
                if (!owner_->WriteBlock(Block(), used_)) return false;
                used_ = 0;
            }
            if (rc == Z_STREAM_END) {
                memberEnded_ = true;
            } else if ((rc != Z_OK && rc != Z_BUF_ERROR) || (consumed == 0 && produced == 0)) {
                return false;
            }
        }
        return true;
    }

    // Writes what is left, takes the digest and gives the memory back; true when the bytes
    // ended exactly at the end of a member. Once finished, it stays finished until Begin.
    bool Finish() {
        if (finished_) return !digest_.empty();
        finished_ = true;
        const bool whole = ready_ && memberEnded_ && (used_ == 0 || owner_->WriteBlock(Block(), used_));
        if (whole) {
            digest_ = md5_.Hex();
        }
        End();
        return whole;
    }

    bool Finished() const { return finished_; }
    // Upper-case hex digest of everything unpacked, once Finish succeeded.
    const std::wstring& Digest() const { return digest_; }

    void End() {
        if (ready_) inflateEnd(&stream_);
        ready_ = false;
        used_ = 0;
        memory_.Release();
    }

private:
    // zlib's inflate state and its 32 KiB window, with room to spare.
    static constexpr size_t kZlibBytes = 64 * 1024;

    // zlib's allocations are cut from the start of the region, one after the other; they all go
    // back with it, so freeing one does nothing.
    static voidpf ZlibAllocate(voidpf opaque, uInt items, uInt size) {
        auto* self = static_cast<Unpacker*>(opaque);
        constexpr size_t kAlign = 16;
        const size_t bytes = static_cast<size_t>(items) * size;
        const size_t rounded = (bytes + kAlign - 1) / kAlign * kAlign;
        if (rounded > kZlibBytes - self->zlibUsed_) return Z_NULL;
        unsigned char* at = self->memory_.Get() + self->zlibUsed_;
        self->zlibUsed_ += rounded;
        return at;
    }
    static void ZlibFree(voidpf /*opaque*/, voidpf /*address*/) {}

    unsigned char* Block() const { return memory_.Get() + kZlibBytes; }

    CDNResourceDataProcessor* owner_;
    z_stream stream_{};
    bool ready_ = false;
    bool memberEnded_ = false;
    bool finished_ = false;
    Md5Digest md5_;
    std::wstring digest_;
    PageBuffer memory_;
    size_t zlibUsed_ = 0;
    size_t used_ = 0;
};

CDNResourceDataProcessor::CDNResourceDataProcessor(const DownloadTaskInfo& info)
    : DownloadDataProcessor(info), m_unpacker(new Unpacker(this)) {}

CDNResourceDataProcessor::~CDNResourceDataProcessor() { AbandonTemporary(); }

void CDNResourceDataProcessor::AbandonTemporary() {
    m_unpacker->End();
    // A file handed over is whole and verified: it is left to take its place.
    if (m_storeJob) TakeOutcome();
    if (!m_pFile.IsOpen()) return;
    m_pFile.Close();
    ::DeleteFileW(TemporaryPath().c_str());
}

void CDNResourceDataProcessor::NoteFileError() {
    const DWORD error = ::GetLastError();
    fw::Log("file ", m_info.name, ": cannot be written, win32 error ", error);
    if (IsDiskFullError(error)) m_bDiskFull = true;
}

int CDNResourceDataProcessor::BeginData(uint32_t /*contentLength*/) {
    // Every attempt starts over; the installed file stays as it is until one succeeds.
    m_written = 0;
    m_bBegun = false;
    m_bFailed = false;
    m_bDiskFull = false;
    m_blockedPath.clear();
    AbandonTemporary();
    const std::wstring target = TargetPath();
    // Nothing is created or replaced beneath a link: it would land wherever the link leads.
    std::wstring link;
    if (FindLinkOnPath(m_linkBase, target, &link) || FindLinkOnPath(m_linkBase, TemporaryPath(), &link)) {
        m_blockedPath = link;
        return 0;
    }
    // A folder where the file must go (the file became a folder in an earlier version, or the
    // other way round) gives way when it holds no file; one that holds files is named instead.
    if (FolderExists(target) && !RemoveFolderHoldingNoFiles(target)) {
        m_blockedPath = target;
        return 0;
    }
    std::wstring parent;
    if (GetParentDirectory(target, &parent) && !FolderExists(parent)) {
        CreateDirectories(parent);
        if (!FolderExists(parent)) {
            // A file that stands where one of its folders must go is named in the report.
            std::wstring walk = m_directory;
            const std::wstring folders = parent.substr(std::min(parent.size(), m_directory.size()));
            for (const wchar_t c : folders + L"\\") {
                if (c == L'\\' && fw::PathPresent(walk) && !FolderExists(walk)) {
                    m_blockedPath = walk;
                    break;
                }
                walk += c;
            }
            NoteFileError();
            return 0;
        }
    }
    m_bBegun = true;
    return 1;
}

bool CDNResourceDataProcessor::StartFile() {
    // DELETE: the finished file is renamed over its target through this handle.
    if (!m_pFile.Open(TemporaryPath(), GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS)) {
        NoteFileError();
        return false;
    }
    if (!m_unpacker->Begin()) {
        AbandonTemporary();
        return false;
    }
    return true;
}

bool CDNResourceDataProcessor::WriteBlock(const unsigned char* data, size_t count) {
    if (m_pFile.Write(data, count)) return true;
    NoteFileError();
    return false;
}

int CDNResourceDataProcessor::WriteData(const char* data, uint32_t length) {
    if (!m_bBegun) return 0;
    m_written += static_cast<int32_t>(length);
    if (m_written > m_maxWritten) {
        if (m_onProgress) m_onProgress(m_written - m_maxWritten);
        m_maxWritten = m_written;
    }
    if (m_bFailed) return 0;
    // Bytes past the range of a file already handed over are refused below.
    if (!m_pFile.IsOpen() && !m_storeJob && !StartFile()) {
        m_bFailed = true;
        return 0;
    }
    bool ok = !m_unpacker->Finished() && m_unpacker->Feed(reinterpret_cast<const unsigned char*>(data), length);
    // The range is complete: its memory goes back now rather than when the whole segment ends,
    // and a file that is right is put in place while the rest of the segment arrives. One that
    // is not fails the attempt in EndData.
    if (ok && m_info.rangeStart >= 0 && m_info.rangeLength > 0 &&
        static_cast<uint32_t>(m_written) >= m_info.rangeLength) {
        ok = m_unpacker->Finish();
        if (ok && DigestMatches()) HandOver();
    }
    if (!ok) {
        m_bFailed = true;  // the rest of this attempt's bytes are not looked at
        return 0;
    }
    return 1;
}

bool CDNResourceDataProcessor::DigestMatches() const {
    // The digest of what was unpacked, never of a second read of the file.
    const bool matches = !kCheckDigest || SameDigest(m_unpacker->Digest(), m_expectedMd5);
    if (!matches) fw::Log("file ", m_info.name, ": unpacked to digest ", m_unpacker->Digest(), ", not the listed ", m_expectedMd5);
    return matches;
}

void CDNResourceDataProcessor::HandOver() {
    m_storeJob = std::make_shared<StoreFileJob>();
    m_storeJob->file = std::move(m_pFile);
    m_storeJob->temporary = TemporaryPath();
    m_storeJob->target = TargetPath();
    m_storeJob->linkBase = m_linkBase;
    m_storeJob->flush = kFlushStoredFiles;
    if (m_pStorer != nullptr) {
        m_pStorer->Submit(m_storeJob);
    } else {
        StoreFile(m_storeJob.get());
    }
}

bool CDNResourceDataProcessor::TakeOutcome() {
    if (m_pStorer != nullptr) m_pStorer->Wait(m_storeJob);
    const std::shared_ptr<StoreFileJob> job = std::move(m_storeJob);
    if (!job->blockedPath.empty()) m_blockedPath = job->blockedPath;
    if (IsDiskFullError(job->error)) m_bDiskFull = true;
    if (!job->stored) fw::Log("file ", m_info.name, ": not put in place, win32 error ", job->error, ", blocked path ", job->blockedPath.empty() ? std::wstring(L"(none)") : job->blockedPath);
    return job->stored;
}

int CDNResourceDataProcessor::EndData() {
    const bool begun = m_bBegun;
    m_bBegun = false;
    if (!begun) return 0;
    if (!m_storeJob) {
        // No bytes of this file arrived in the attempt: nothing was opened, nothing is stored.
        if (!m_pFile.IsOpen()) return 0;
        const bool ok = !m_bFailed && m_unpacker->Finish() && DigestMatches();
        if (!ok) {
            m_pFile.Close();
            ::DeleteFileW(TemporaryPath().c_str());
            return 0;
        }
        HandOver();
    }
    if (!TakeOutcome()) return 0;
    m_bStored = true;
    if (m_onStored) m_onStored();
    return 1;
}

int CDNResourceDataProcessor::GetData(std::string* out) {
    out->clear();
    // Only a file this processor verified and stored: an unreadable or missing one is no copy.
    if (!m_bStored || m_pFile.IsOpen()) return 0;
    fw::File file;
    int64_t size = 0;
    if (!file.Open(TargetPath(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file.GetLength(&size)) return 0;
    out->resize(static_cast<size_t>(size));
    size_t got = 0;
    // A file that shrank meanwhile is no whole copy either.
    if (!file.Read(&(*out)[0], out->size(), &got) || got != out->size()) {
        out->clear();
        return 0;
    }
    return 1;
}
