#pragma once

// The processors the CDN downloader hands the transport: one collects the package
// configuration, the other unpacks one file's range (gzip, or plain bytes taken as they stand)
// as it arrives into a temporary file
// beside the file, checks its digest, and puts it in place only when it is whole and right.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/file.h"
#include "net/download_data_processor.h"
#include "net/download_text_processor.h"
#include "resources/file_storer.h"

// The name a file is downloaded under, beside its target: the target's name followed by this.
// "=" separates the fields of a manifest line, so no entry's name can contain it, and no
// download can ever write over (or delete) another entry's file.
extern const wchar_t kDownloadSuffix[];

// Unpacked bytes gathered before each write of a downloaded file: few enough writes that their
// cost does not show, and little memory for each of the files being unpacked at once.
constexpr size_t kUnpackBlockBytes = 256 * 1024;

// The release statement's name beside the configuration: the configuration's name and this.
extern const wchar_t kStatementSuffix[];  // ".minisig"
// The answer that there is no statement beside the configuration.
constexpr int32_t kStatementAbsentStatus = 404;

// The release statement: a few hundred bytes, never more than kMaxStatementAnswerBytes. A 404 is
// the answer that there is none, not a failure worth another attempt.
class CDNStatementDataProcessor : public DownloadTextProcessor {
public:
    explicit CDNStatementDataProcessor(const DownloadTaskInfo& info);
    bool WorthAnotherAttempt(int32_t result) const override;
};

// The package configuration, never more than `maxBytes`. When a statement names its length
// (`signedLength`, -1 otherwise), an answer without an announced length that ends before it was
// cut in transit: the attempt fails and is made again, as for a cut range. (A whole answer of
// another length than the signed one goes to the release gate, which refuses it.)
class CDNResourceConfigDataProcessor : public DownloadTextProcessor {
public:
    CDNResourceConfigDataProcessor(const DownloadTaskInfo& info, uint32_t maxBytes, int64_t signedLength)
        : DownloadTextProcessor(info, maxBytes), m_signedLength(signedLength) {}

    int BeginData(uint32_t contentLength) override {
        m_bLengthAnnounced = contentLength > 0;
        m_bBegun = true;
        return DownloadTextProcessor::BeginData(contentLength);
    }
    int EndData() override {
        const bool begun = m_bBegun;
        m_bBegun = false;
        if (begun && !m_bLengthAnnounced && m_signedLength >= 0 && static_cast<int64_t>(m_text.size()) < m_signedLength) {
            return 0;
        }
        return DownloadTextProcessor::EndData();
    }

    const int64_t m_signedLength;
    bool m_bBegun = false;

    // The last attempt's answer announced its length. The engine fails an answer that ends
    // before its announced length, so a 200 result with this set is the whole configuration;
    // without it a cut connection looks like the end of the text.
    bool m_bLengthAnnounced = false;
};

// One file of the game or the launcher. Each attempt: BeginData makes way for the file; its
// first bytes open the temporary file (TemporaryPath) and start the unpacking; WriteData
// inflates the range's bytes as they come (or copies them, for a range that is no gzip stream),
// digests the unpacked bytes in the same pass and writes them in blocks, never unpacking more
// than m_expectedSize plus one byte when the size is known (a small range that inflates without
// end is refused at once); once the range is complete, the stream ended whole and the content is
// the one expected (m_expectedStrongDigest, BLAKE2b-256, and m_expectedSize when the line gave
// them, else m_expectedMd5; letter case aside), the file is pushed to the disk and replaces the
// target in one step (on the storer's threads while the worker goes on receiving), and EndData
// reports whether it did. Anything else fails the attempt and removes the temporary file; the
// target is never touched before then, so a failed or interrupted download leaves the installed
// file as it was. A segment makes a processor for each of its files, often hundreds, and begins
// them all at once; only the few whose bytes are arriving hold unpacking memory, and only those
// and the ones being put in place hold a file handle.
class CDNResourceDataProcessor : public DownloadDataProcessor {
public:
    explicit CDNResourceDataProcessor(const DownloadTaskInfo& info);
    ~CDNResourceDataProcessor() override;

    int BeginData(uint32_t contentLength) override;
    int EndData() override;
    int WriteData(const char* data, uint32_t length) override;
    // The stored file's bytes (launcher files are read back for launcher.tmp).
    int GetData(std::string* out) override;

    std::wstring TargetPath() const { return m_directory + m_info.name; }
    std::wstring TemporaryPath() const { return TargetPath() + kDownloadSuffix; }

    // Set once an attempt put the verified file in place.
    bool Stored() const { return m_bStored; }
    // Why the last attempt failed, when it was the disk: it was full, or something stands
    // where the file or one of its folders must go (the path, empty otherwise).
    bool DiskFull() const { return m_bDiskFull; }
    const std::wstring& BlockedPath() const { return m_blockedPath; }

    fw::File m_pFile;
    std::wstring m_directory;
    // The folder the launcher owns above m_directory (ending with a backslash): no part of the
    // way from it to the file may be a link (FindLinkOnPath); one that is fails the attempt and
    // is named as the path in the way.
    std::wstring m_linkBase;
    // The digest the unpacked file must have (32 hex digits, any letter case), used when no
    // strong digest is given.
    std::wstring m_expectedMd5;
    // The unpacked file's BLAKE2b-256 (64 hex digits, any letter case) and size, when known
    // (empty and -1 otherwise).
    std::wstring m_expectedStrongDigest;
    int64_t m_expectedSize = -1;
    int32_t m_written = 0;
    // Survives the attempts of one task, so a retried range never counts a byte twice.
    int32_t m_maxWritten = 0;
    std::function<void(int64_t)> m_onProgress;
    // Called right after the verified file replaced its target, on the thread that put it in
    // place (a storer thread, or the worker), under no lock.
    std::function<void()> m_onStored;
    // Puts the verified file in place off the worker (not owned); without one the worker does.
    FileStorer* m_pStorer = nullptr;

private:
    class Unpacker;

    // Opens the temporary file and starts the gzip stream when the first bytes arrive.
    bool StartFile();
    bool WriteBlock(const unsigned char* data, size_t count);
    // The unpacked range's digest equals m_expectedMd5, once the unpacker has finished.
    bool DigestMatches() const;
    // Hands the whole, verified file over to be flushed and put in place.
    void HandOver();
    // Waits for the file handed over; true when it replaced its target.
    bool TakeOutcome();
    void NoteFileError();
    void AbandonTemporary();

    std::unique_ptr<Unpacker> m_unpacker;
    // The file handed over in this attempt, until its outcome is taken.
    std::shared_ptr<StoreFileJob> m_storeJob;
    // BeginData made way for this attempt's file; EndData ends the attempt.
    bool m_bBegun = false;
    bool m_bFailed = false;
    bool m_bStored = false;
    bool m_bDiskFull = false;
    std::wstring m_blockedPath;
};
