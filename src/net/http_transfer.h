#pragma once

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/download_data_processor.h"
#include "net/request_timing.h"

struct RequestUrlParts;

// One HTTP request over WinINet, repeated up to m_nAttempts times with a five-second pause
// between attempts, its body streamed into a processor. Result codes of Execute:
//   200  the body arrived completely (a 206 answer counts as 200)
//   >0   the HTTP status of the last attempt when it was neither 200 nor 206
//   -1   no processor, an address that cannot be parsed, a range that cannot be asked for, or
//        no attempt made
//   -2   cancelled (Cancel, or m_bCancel set)
//   -3   a WinINet call of the last attempt failed, the body was cut short, a 206 answer carried
//        another range than the one asked for, or EndData refused
//   -4   WriteData refused a chunk
//   -5   BeginData refused the response
// The clocks, the pause between attempts and the time-outs come from the environment it is made
// with (the system's by default).
class HttpTransfer {
public:
    static constexpr int32_t kVerbPost = 0;
    static constexpr int32_t kVerbGet = 1;
    static constexpr uint32_t kPauseBetweenAttemptsMs = 5000;
    // A failing request stops making attempts once it has got no further into the body for this
    // long (an attempt that reads further than every earlier one is progress): a silent or
    // stalled server costs every attempt its time-outs, and the player is told of the failure
    // instead of waiting minutes for the attempts that are left. Failures that come at once (a
    // refused connection, an error status) still get every attempt.
    static constexpr uint32_t kMaxTimeWithoutDataMs = 60000;
    // The bounds of the bytes asked for per read, so per WriteData at most (build settings,
    // 4 KiB and 256 KiB normally): between them each read is sized to the rate the request
    // receives (ReadSizer), so that a fast line is read in few calls and a slow one still
    // reports progress several times a second.
    static const uint32_t kMinReadSize;
    static const uint32_t kMaxReadSize;

    explicit HttpTransfer(RequestEnvironment environment = RequestEnvironment())
        : m_environment(std::move(environment)) {}
    ~HttpTransfer() { m_headers.clear(); }
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    void UseFormHeaders();
    void UseJsonHeaders();
    // Every header line followed by CR LF, in list order.
    std::wstring BuildHeaderText() const;

    // url: absolute http or https address (backslashes are taken as slashes). processor: not
    // owned. verb: kVerbPost or kVerbGet. postData: the body of a POST. rangeStart < 0 asks for
    // the whole body, otherwise the bytes [rangeStart, rangeStart + rangeLength), which must be
    // at least one byte whose last offset fits 64 bits.
    int32_t Execute(const std::wstring& url, DownloadDataProcessor* processor, int32_t verb,
                    const std::string& postData, int64_t rangeStart, uint32_t rangeLength);

    // From another thread: cancels the running request. Sets m_bCancel and closes the handles of
    // the attempt in progress, so that a call blocked in them returns where the platform allows
    // it (elsewhere the time-outs bound it). The flag stays set until the owner clears it for its
    // next run, so a cancel that arrives before a request starts holds for that request too.
    void Cancel();
    void ClearCancel() { m_bCancel.exchange(0); }

    std::vector<std::wstring> m_headers;
    // 1 once cancelled; Execute never clears it (ClearCancel does).
    std::atomic<int32_t> m_bCancel{0};
    // Attempts of the next Execute; the owning task writes its own count before every call.
    int32_t m_nAttempts = 1;

private:
    class AttemptHandles;

    int32_t RunAttempt(const RequestUrlParts& parts, DownloadDataProcessor* processor, const wchar_t* verb,
                       const std::string& postData, int64_t rangeStart, uint32_t rangeLength, int32_t previous,
                       uint64_t* received);
    int32_t ReadBody(AttemptHandles& handles, DownloadDataProcessor* processor, bool cutRange, int64_t rangeStart,
                     uint32_t rangeLength, bool hasLength, uint32_t contentLength, uint64_t* received);

    const RequestEnvironment m_environment;
    // The handles of the attempt in progress and whether Cancel closed them; guarded by the
    // process-wide handle lock of http_transfer.cpp.
    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;
    bool m_bClosedByCancel = false;
    bool m_bCloseAcknowledged = false;
    // The Win32 error of the WinINet call that failed the last attempt; 0 when none did.
    DWORD m_nLastError = 0;
};
