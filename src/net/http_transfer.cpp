#include "net/http_transfer.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <condition_variable>
#include <cwchar>
#include <limits>
#include <mutex>

#include "app/launch_arguments.h"
#include "framework/log.h"
#include "framework/ordered_lock.h"
#include "net/downloader_task_dispatcher.h"
#include "net/content_range.h"
#include "net/page_buffer.h"
#include "net/read_sizer.h"
#include "net/request_timing.h"
#include "net/request_url.h"

#ifndef TROVAN_HTTP_READ_MIN
#define TROVAN_HTTP_READ_MIN 4096
#endif
#ifndef TROVAN_HTTP_READ_MAX
#define TROVAN_HTTP_READ_MAX 262144
#endif

static_assert(TROVAN_HTTP_READ_MIN > 0, "the smallest read must be at least one byte");
static_assert(TROVAN_HTTP_READ_MAX >= TROVAN_HTTP_READ_MIN, "the read size bounds are the wrong way round");
const uint32_t HttpTransfer::kMinReadSize = TROVAN_HTTP_READ_MIN;
const uint32_t HttpTransfer::kMaxReadSize = TROVAN_HTTP_READ_MAX;

namespace {

const wchar_t kAccept[] = L"Accept: */*";
const wchar_t kUserAgent[] =
    L"User-Agent:Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    L"Chrome/45.0.2454.101 Safari/537.36";
const wchar_t kFormContentType[] = L"Content-Type:application/x-www-form-urlencoded;charset=UTF-8";
const wchar_t kJsonContentType[] = L"Content-Type:application/json;charset=UTF-8";

// The verbs by their index; callers use only POST and GET.
const wchar_t* const kVerbs[] = {L"POST", L"GET", L"HEAD", L"PUT"};

// The program's own name (file name without extension) is the WinINet agent.
std::wstring AgentName() {
    std::wstring name = GetModulePath();
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name.empty() ? std::wstring(L"launcher") : name;
}

bool SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
    return ::InternetSetOptionW(handle, option, &value, sizeof(value)) != FALSE;
}

bool SetTimeouts(HINTERNET handle, const RequestTimeouts& timeouts) {
    return SetNumberOption(handle, INTERNET_OPTION_SEND_TIMEOUT, timeouts.sendMs) &&
           SetNumberOption(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.receiveMs) &&
           SetNumberOption(handle, INTERNET_OPTION_DATA_SEND_TIMEOUT, timeouts.sendMs) &&
           SetNumberOption(handle, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, timeouts.receiveMs);
}

// Connection attempts per request, as WinINet counts them.
constexpr DWORD kConnectRetries = 5;

// A range the Range header can carry: at least one byte, and a last offset within 64 bits.
bool RangeCanBeAsked(int64_t rangeStart, uint32_t rangeLength) {
    return rangeLength > 0 && rangeStart <= std::numeric_limits<int64_t>::max() - (static_cast<int64_t>(rangeLength) - 1);
}

// WinINet gives the value of a closed handle to the next handle it opens, on any thread. Cancel
// closes a running attempt's handles from another thread while the worker may be on its way
// into a call with one of them; so after such a close no handle is opened anywhere in the
// process until that worker has come back from its call and acknowledged the close: until then
// a value it still holds names no other request. The lock also guards every HttpTransfer's
// handle members.
fw::OrderedLock g_handleLock(kLockLevelHttpHandles, "HttpTransfer's handle lock");
std::condition_variable_any g_closeAcknowledged;
int g_unacknowledgedCloses = 0;

}  // namespace

// The handles of one attempt, opened together and closed when the attempt ends, unless Cancel
// closed them first. Calls that may block run without the lock; the others under it.
class HttpTransfer::AttemptHandles {
public:
    explicit AttemptHandles(HttpTransfer* owner) : owner_(owner) {}
    ~AttemptHandles() {
        std::lock_guard<fw::OrderedLock> lock(g_handleLock);
        if (owner_->m_bClosedByCancel) {
            AcknowledgeLocked();
        } else {
            // The request first: children before their parents.
            for (HINTERNET* handle : {&owner_->m_hRequest, &owner_->m_hConnection, &owner_->m_hSession})
                if (*handle != nullptr) ::InternetCloseHandle(*handle);
        }
        owner_->m_hRequest = owner_->m_hConnection = owner_->m_hSession = nullptr;
        owner_->m_bClosedByCancel = false;
    }
    AttemptHandles(const AttemptHandles&) = delete;
    AttemptHandles& operator=(const AttemptHandles&) = delete;

    // Opens the session, the connection and the request, each with the time-outs: a platform
    // that does not hand the session's options down to the request still bounds every wait.
    bool Open(const RequestUrlParts& parts, const wchar_t* verb) {
        std::unique_lock<fw::OrderedLock> lock(g_handleLock);
        g_closeAcknowledged.wait(lock, [] { return g_unacknowledgedCloses == 0; });
        owner_->m_bCloseAcknowledged = false;
        const RequestTimeouts& timeouts = owner_->m_environment.timeouts;
        owner_->m_hSession = ::InternetOpenW(AgentName().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (owner_->m_hSession == nullptr || !SetTimeouts(owner_->m_hSession, timeouts) ||
            !SetNumberOption(owner_->m_hSession, INTERNET_OPTION_CONNECT_RETRIES, kConnectRetries))
            return Failed();
        owner_->m_hConnection = ::InternetConnectW(owner_->m_hSession, parts.server.c_str(), parts.port, nullptr,
                                                   nullptr, INTERNET_SERVICE_HTTP, 0, 1);
        if (owner_->m_hConnection == nullptr) return Failed();
        // Where the platform hands the options down already, setting them again changes nothing.
        SetTimeouts(owner_->m_hConnection, timeouts);
        owner_->m_hRequest = ::HttpOpenRequestW(owner_->m_hConnection, verb, parts.object.c_str(), L"HTTP/1.0",
                                                nullptr, nullptr, RequestFlagsFor(parts), 1);
        if (owner_->m_hRequest == nullptr) return Failed();
        SetTimeouts(owner_->m_hRequest, timeouts);
        return true;
    }

    // A call that may block (sending, reading): false without calling when Cancel closed the
    // handles, and false when they were closed while it ran.
    template <typename Call>
    bool Blocking(Call call) {
        {
            std::lock_guard<fw::OrderedLock> lock(g_handleLock);
            if (owner_->m_bClosedByCancel) return false;
        }
        const bool ok = call(owner_->m_hRequest) || Failed();
        std::lock_guard<fw::OrderedLock> lock(g_handleLock);
        if (!owner_->m_bClosedByCancel) return ok;
        AcknowledgeLocked();
        return false;
    }

    // A quick call (reading the answer's headers), made under the lock.
    template <typename Call>
    bool Quick(Call call) {
        std::lock_guard<fw::OrderedLock> lock(g_handleLock);
        return !owner_->m_bClosedByCancel && call(owner_->m_hRequest);
    }

private:
    // Keeps the Win32 error of the call that just failed, for the log; false.
    bool Failed() {
        owner_->m_nLastError = ::GetLastError();
        return false;
    }

    void AcknowledgeLocked() {
        if (owner_->m_bCloseAcknowledged) return;
        owner_->m_bCloseAcknowledged = true;
        --g_unacknowledgedCloses;
        g_closeAcknowledged.notify_all();
    }

    HttpTransfer* owner_;
};

void HttpTransfer::UseFormHeaders() { m_headers = {kAccept, kUserAgent, kFormContentType}; }

void HttpTransfer::UseJsonHeaders() { m_headers = {kAccept, kUserAgent, kJsonContentType}; }

std::wstring HttpTransfer::BuildHeaderText() const {
    std::wstring text;
    for (const std::wstring& line : m_headers) {
        text += line;
        text += L"\r\n";
    }
    return text;
}

int32_t HttpTransfer::Execute(const std::wstring& url, DownloadDataProcessor* processor, int32_t verb,
                              const std::string& postData, int64_t rangeStart, uint32_t rangeLength) {
    int32_t result = -1;
    if (processor == nullptr) return -1;
    if (verb < 0 || verb >= static_cast<int32_t>(sizeof(kVerbs) / sizeof(kVerbs[0]))) return -1;
    // An empty range, or one whose last byte lies beyond 64 bits, would go out as a malformed
    // Range header on every attempt.
    if (rangeStart >= 0 && !RangeCanBeAsked(rangeStart, rangeLength)) return -1;

    std::wstring address = url;
    std::replace(address.begin(), address.end(), L'\\', L'/');
    // One stamp for all attempts: every attempt asks for the same address.
    address = AddTimeParameter(address, std::to_wstring(m_environment.unixSeconds()));
    RequestUrlParts parts;
    if (!ParseRequestUrl(address, &parts)) return -1;

    uint64_t lastProgress = m_environment.tickMs();
    uint64_t furthest = 0;
    for (int32_t attempt = 1; attempt <= m_nAttempts; ++attempt) {
        uint64_t received = 0;
        m_nLastError = 0;
        result = RunAttempt(parts, processor, kVerbs[verb], postData, rangeStart, rangeLength, result, &received);
        const int32_t status = result > 0 ? result : 0;  // the HTTP status the attempt ended with
        // The processor hears the end of every attempt, also when no body was read.
        if (processor->EndData() == 0) result = -3;
        if (m_bCancel.load() != 0) {
            result = -2;
            break;
        }
        if (result == 200) break;
        const uint64_t now = m_environment.tickMs();
        if (received > furthest) {
            furthest = received;
            lastProgress = now;
        }
        const bool stalled = now - lastProgress >= kMaxTimeWithoutDataMs;
        fw::Log("request ", kVerbs[verb], " ", parts.server, ":", parts.port, parts.object, rangeStart >= 0 ? " range " + std::to_string(rangeStart) + "+" + std::to_string(rangeLength) : std::string(), ": attempt ", attempt, " of ", m_nAttempts, " failed with ", result, ", HTTP status ", status, ", win32 error ", m_nLastError, ", ", received, " bytes received; ", stalled ? "given up: no progress for a minute" : attempt < m_nAttempts ? "trying again after the pause" : "no attempt left");
        if (stalled) break;
        // The pause also follows the last failed attempt.
        m_environment.pause(kPauseBetweenAttemptsMs);
    }
    return result;
}

void HttpTransfer::Cancel() {
    m_bCancel.exchange(1);
    std::lock_guard<fw::OrderedLock> lock(g_handleLock);
    if (m_bClosedByCancel || m_hSession == nullptr) return;
    for (HINTERNET* handle : {&m_hRequest, &m_hConnection, &m_hSession})
        if (*handle != nullptr) ::InternetCloseHandle(*handle);
    m_bClosedByCancel = true;
    ++g_unacknowledgedCloses;
}

int32_t HttpTransfer::RunAttempt(const RequestUrlParts& parts, DownloadDataProcessor* processor, const wchar_t* verb,
                                 const std::string& postData, int64_t rangeStart, uint32_t rangeLength,
                                 int32_t previous, uint64_t* received) {
    AttemptHandles handles(this);
    if (!handles.Open(parts, verb)) return -3;

    std::wstring headers = BuildHeaderText();
    if (rangeStart >= 0) {
        wchar_t range[96];
        std::swprintf(range, sizeof(range) / sizeof(range[0]), L"Range: bytes=%lld-%lld\r\n",
                      static_cast<long long>(rangeStart),
                      static_cast<long long>(rangeStart + (static_cast<int64_t>(rangeLength) - 1)));
        headers += range;
    }
    const bool post = std::wcscmp(verb, L"POST") == 0;
    void* body = post && !postData.empty() ? const_cast<char*>(postData.data()) : nullptr;
    const DWORD bodyLength = post ? static_cast<DWORD>(postData.size()) : 0;
    if (!handles.Blocking([&](HINTERNET request) {
            return ::HttpSendRequestW(request, headers.c_str(), static_cast<DWORD>(headers.size()), body,
                                      bodyLength) != FALSE;
        }))
        return -3;

    wchar_t statusText[32] = {};
    DWORD statusSize = sizeof(statusText);
    if (!handles.Quick([&](HINTERNET request) {
            return ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, statusText, &statusSize, nullptr) != FALSE;
        }))
        return previous;  // no status: the attempt failed and the result stays as it was
    const int32_t status = static_cast<int32_t>(std::wcstol(statusText, nullptr, 10));
    if (status != 200 && status != 206) return status;

    // A partial answer must carry the range asked for: a cache or proxy that answers another
    // range (or none it names) would otherwise hand its bytes over as the wanted ones.
    if (status == 206 && rangeStart >= 0) {
        wchar_t rangeText[128] = {};
        DWORD rangeSize = sizeof(rangeText);
        const bool named = handles.Quick([&](HINTERNET request) {
            return ::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_RANGE, rangeText, &rangeSize, nullptr) != FALSE;
        });
        if (!named || !ContentRangeMatches(rangeText, rangeStart, rangeLength)) return -3;
    }

    DWORD contentLength = 0;
    DWORD lengthSize = sizeof(contentLength);
    const bool hasLength = handles.Quick([&](HINTERNET request) {
        return ::HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &contentLength,
                                &lengthSize, nullptr) != FALSE;
    });
    if (!hasLength) contentLength = 0;
    if (processor->BeginData(contentLength) == 0) return -5;

    // A 200 to a ranged request is the whole resource (the server or a proxy ignored Range):
    // only the asked-for bytes may reach the processor.
    const bool cutRange = rangeStart >= 0 && status == 200;
    return ReadBody(handles, processor, cutRange, rangeStart, rangeLength, hasLength, contentLength, received);
}

int32_t HttpTransfer::ReadBody(AttemptHandles& handles, DownloadDataProcessor* processor, bool cutRange,
                               int64_t rangeStart, uint32_t rangeLength, bool hasLength, uint32_t contentLength,
                               uint64_t* receivedOut) {
    ReadSizer sizer(kMinReadSize, kMaxReadSize);
    // Room for the largest read; a slow line only ever touches the first pages of it.
    PageBuffer buffer;
    if (!buffer.Allocate(kMaxReadSize)) return -3;
    int64_t skip = cutRange ? rangeStart : 0;
    int64_t wanted = cutRange ? static_cast<int64_t>(rangeLength) : -1;
    uint64_t& received = *receivedOut;
    for (;;) {
        if (m_bCancel.load() != 0) return 200;  // Execute turns it into -2 after EndData
        if (wanted == 0) return 200;            // the range is complete; the rest is not needed
        const DWORD asked = sizer.Next();
        DWORD got = 0;
        const uint64_t began = m_environment.microseconds();
        if (!handles.Blocking([&](HINTERNET request) {
                return ::InternetReadFile(request, buffer.Get(), asked, &got) != FALSE;
            }))
            return -3;
        sizer.OnRead(asked, got, m_environment.microseconds() - began);
        if (got == 0) {
            // The end of the body: a body shorter than announced, or a whole resource that
            // ends before the range does, was not received completely.
            if (hasLength && received < contentLength) return -3;
            if (wanted > 0) return -3;
            return 200;
        }
        received += got;
        const char* data = reinterpret_cast<const char*>(buffer.Get());
        DWORD count = got;
        if (skip > 0) {
            const DWORD dropped = static_cast<DWORD>(std::min<int64_t>(skip, count));
            data += dropped;
            count -= dropped;
            skip -= dropped;
        }
        if (wanted > 0 && count > wanted) count = static_cast<DWORD>(wanted);
        if (count == 0) continue;
        if (processor->WriteData(data, count) == 0) return -4;
        if (wanted > 0) wanted -= count;
    }
}
