#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/text_helpers.h"
#include "net/download_text_processor.h"
#include "net/http_transfer.h"
#include "net/request_timing.h"
#include "recording_processor.h"
#include "support/processes.h"
#include "transport_fixture.h"

namespace {

using testsupport::FaultServer;
using testsupport::RecordedRequest;

const char kForm[] = "Content-Type:application/x-www-form-urlencoded;charset=UTF-8";
const char kUserAgent[] =
    "User-Agent:Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36";

// WinINet parses the header text and sends every line as "Name: value".
std::string OnTheWire(const std::string& line) {
    const size_t colon = line.find(':');
    return line[colon + 1] == ' ' ? line : line.substr(0, colon + 1) + " " + line.substr(colon + 1);
}

std::vector<std::string> WithPrefix(const RecordedRequest& request, const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : request.headers)
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    return lines;
}

std::string Pattern(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    return bytes;
}

class HttpTransferTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        transfer.UseFormHeaders();
    }
    int32_t Get(const std::wstring& path, int64_t rangeStart = -1, uint32_t rangeLength = 0) {
        return transfer.Execute(FaultServer::Url(path), &processor, HttpTransfer::kVerbGet, "", rangeStart, rangeLength);
    }

    HttpTransfer transfer{Environment()};
    RecordingProcessor processor;
};

TEST(HttpTransferHeaders, PresetsAndHeaderText) {
    HttpTransfer transfer;
    transfer.UseFormHeaders();
    EXPECT_EQ(transfer.BuildHeaderText(),
              L"Accept: */*\r\n" + AnsiToWide(kUserAgent) + L"\r\n" + AnsiToWide(kForm) + L"\r\n");
    transfer.UseJsonHeaders();
    ASSERT_EQ(transfer.m_headers.size(), 3u);
    EXPECT_EQ(transfer.m_headers[2], L"Content-Type:application/json;charset=UTF-8");
}

TEST_F(HttpTransferTest, RequestLineHeadersAndTimeParameter) {
    ASSERT_TRUE(FaultServer::PutFile("a", "x"));
    struct Case {
        const wchar_t* path;
        const char* target;
    } cases[] = {
        {L"/a", "/a?t=1700000000"},
        {L"/a?x=1", "/a?x=1&t=1700000000"},
        {L"/a?", "/a?t=1700000000"},
        {L"/a?x", "/a?xt=1700000000"},
    };
    for (const Case& c : cases) ASSERT_EQ(Get(c.path), 200) << c.target;
    const std::vector<RecordedRequest> log = FaultServer::Log();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].requestLine, std::string("GET ") + cases[i].target + " HTTP/1.0");
        // The three preset lines in their order, nothing else of ours, no Range.
        std::vector<std::string> ours;
        for (const std::string& line : log[i].headers)
            if (line.rfind("Accept:", 0) == 0 || line.rfind("User-Agent:", 0) == 0 || line.rfind("Content-Type:", 0) == 0)
                ours.push_back(line);
        EXPECT_EQ(ours, (std::vector<std::string>{"Accept: */*", OnTheWire(kUserAgent), OnTheWire(kForm)}));
        EXPECT_TRUE(WithPrefix(log[i], "Range:").empty());
    }
}

TEST_F(HttpTransferTest, BackslashesBecomeSlashes) {
    ASSERT_TRUE(FaultServer::PutFile("dir/file.txt", "x"));
    ASSERT_EQ(transfer.Execute(FaultServer::Url(L"\\dir\\file.txt"), &processor, HttpTransfer::kVerbGet, "", -1, 0), 200);
    ASSERT_EQ(FaultServer::Log().size(), 1u);
    EXPECT_EQ(FaultServer::Log()[0].target, "/dir/file.txt?t=1700000000");
}

TEST_F(HttpTransferTest, RangeHeaderLines) {
    struct Case {
        int64_t start;
        uint32_t length;
        const char* header;
    } cases[] = {
        {0, 1, "Range: bytes=0-0"},
        {10, 6, "Range: bytes=10-15"},
        {4294967296LL, 16, "Range: bytes=4294967296-4294967311"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(FaultServer::Reset());
        ASSERT_TRUE(FaultServer::AddRules(R"({"status": 404})"));
        transfer.m_nAttempts = 1;
        Get(L"/r", c.start, c.length);
        const std::vector<RecordedRequest> log = FaultServer::Log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(WithPrefix(log[0], "Range:"), std::vector<std::string>{c.header});
    }
}

TEST_F(HttpTransferTest, PostSendsTheBodyUnchanged) {
    ASSERT_TRUE(FaultServer::AddRules(R"({"path": "/post", "body": "ok"})"));
    const std::string body("{\"k\":\"\xE4\xB8\xAD\"}\0z", 13);
    ASSERT_EQ(transfer.Execute(FaultServer::Url(L"/post"), &processor, HttpTransfer::kVerbPost, body, -1, 0), 200);
    const std::vector<RecordedRequest> log = FaultServer::Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].requestLine, "POST /post?t=1700000000 HTTP/1.0");
    EXPECT_EQ(log[0].body, body);
    EXPECT_EQ(processor.attemptBytes, "ok");
}

TEST_F(HttpTransferTest, SuccessAndPartialContentAreTwoHundred) {
    const std::string content = Pattern(5000);
    ASSERT_TRUE(FaultServer::PutFile("f.bin", content));
    EXPECT_EQ(Get(L"/f.bin"), 200);
    EXPECT_EQ(processor.attemptBytes, content);
    EXPECT_EQ(processor.calls.front(), "begin 5000");
    EXPECT_EQ(processor.Count("end"), 1);
    // Chunks of at most the largest read size.
    for (const std::string& call : processor.calls) {
        if (call.rfind("write ", 0) == 0) {
            EXPECT_LE(std::stoul(call.substr(6)), HttpTransfer::kMaxReadSize);
        }
    }
    EXPECT_GE(processor.Count("write"),
              static_cast<int>((5000 + HttpTransfer::kMaxReadSize - 1) / HttpTransfer::kMaxReadSize));

    RecordingProcessor ranged;
    EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &ranged, HttpTransfer::kVerbGet, "", 1000, 2500), 200);
    EXPECT_EQ(ranged.attemptBytes, content.substr(1000, 2500));
    EXPECT_EQ(ranged.calls.front(), "begin 2500");
    EXPECT_EQ(pauses, 0);
}

TEST_F(HttpTransferTest, ReadsFollowTheRateOfTheRequest) {
    // The engine times every read on the fine clock; here each read seems to take `perRead`.
    const std::string content = Pattern(3 * 1024 * 1024 + 123);
    ASSERT_TRUE(FaultServer::PutFile("big.bin", content));
    struct Case {
        const char* line;
        uint64_t perReadMicroseconds;
        bool reachesLargest;  // otherwise every read but the body's last asks for the least
    } cases[] = {
        {"a line faster than any read", 0, true},
        {"a line that takes a second for the smallest read", 1000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Asked before and after each read (0, step, step, 2 step, ...): every read seems to
        // last exactly perReadMicroseconds.
        std::atomic<uint64_t> looks{0};
        microseconds = [&] { return (looks++ + 1) / 2 * c.perReadMicroseconds; };
        RecordingProcessor reads;
        ASSERT_EQ(transfer.Execute(FaultServer::Url(L"/big.bin"), &reads, HttpTransfer::kVerbGet, "", -1, 0), 200);
        microseconds = nullptr;
        EXPECT_TRUE(reads.attemptBytes == content);
        std::vector<uint32_t> sizes;
        for (const std::string& call : reads.calls)
            if (call.rfind("write ", 0) == 0) sizes.push_back(static_cast<uint32_t>(std::stoul(call.substr(6))));
        ASSERT_GE(sizes.size(), 2u);
        EXPECT_EQ(sizes.front(), HttpTransfer::kMinReadSize);
        const uint32_t largest = *std::max_element(sizes.begin(), sizes.end());
        EXPECT_EQ(largest, c.reachesLargest ? HttpTransfer::kMaxReadSize : HttpTransfer::kMinReadSize);
        // From one read to the next the size at most doubles.
        for (size_t i = 1; i + 1 < sizes.size(); ++i) EXPECT_LE(sizes[i], 2 * sizes[i - 1]) << i;
    }
}

TEST_F(HttpTransferTest, RangeIgnoredByTheServerDeliversOnlyTheRange) {
    const std::string content = Pattern(3000);
    ASSERT_TRUE(FaultServer::PutFile("f.bin", content));
    ASSERT_TRUE(FaultServer::AddRules(R"([{"ignore_range": true, "times": -1}])"));
    struct Case {
        int64_t start;
        uint32_t length;
    } cases[] = {{0, 10}, {1500, 700}, {1020, 8}, {2990, 10}};
    for (const Case& c : cases) {
        RecordingProcessor p;
        EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &p, HttpTransfer::kVerbGet, "", c.start, c.length), 200);
        EXPECT_EQ(p.attemptBytes, content.substr(static_cast<size_t>(c.start), c.length)) << c.start;
    }
    // A whole resource that ends before the range does is no success.
    RecordingProcessor shortOne;
    transfer.m_nAttempts = 1;
    EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &shortOne, HttpTransfer::kVerbGet, "", 2900, 200), -3);
}

TEST_F(HttpTransferTest, StatusIsRetriedWithPausesThenReturned) {
    ASSERT_TRUE(FaultServer::AddRules(R"({"status": 404, "times": -1})"));
    transfer.m_nAttempts = 10;
    EXPECT_EQ(Get(L"/missing"), 404);
    EXPECT_EQ(FaultServer::Log().size(), 10u);
    EXPECT_EQ(pauses, 10);
    EXPECT_EQ(pauseMs, 5000u);
    // No body for a failed status, but EndData after every attempt.
    EXPECT_EQ(processor.Count("begin"), 0);
    EXPECT_EQ(processor.Count("end"), 10);
}

TEST_F(HttpTransferTest, ProcessorRefusals) {
    ASSERT_TRUE(FaultServer::PutFile("f.bin", "0123456789"));
    struct Case {
        bool begin, write, end;
        int32_t code;
    } cases[] = {{true, false, false, -5}, {false, true, false, -4}, {false, false, true, -3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(FaultServer::Reset());
        RecordingProcessor p;
        p.refuseBegin = c.begin;
        p.refuseWrite = c.write;
        p.refuseEnd = c.end;
        transfer.m_nAttempts = 2;
        pauses = 0;
        EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &p, HttpTransfer::kVerbGet, "", -1, 0), c.code);
        EXPECT_EQ(FaultServer::Log().size(), 2u);
        EXPECT_EQ(p.Count("begin"), 2);
        EXPECT_EQ(p.Count("end"), 2);
        EXPECT_EQ(pauses, 2);
    }
}

TEST_F(HttpTransferTest, CancelWhileReading) {
    ASSERT_TRUE(FaultServer::PutFile("f.bin", Pattern(10000)));
    transfer.m_nAttempts = 3;
    processor.onWrite = [this] { transfer.m_bCancel.exchange(1); };
    EXPECT_EQ(Get(L"/f.bin"), -2);
    EXPECT_EQ(processor.Count("write"), 1);
    EXPECT_EQ(processor.calls.back(), "end");
    EXPECT_EQ(FaultServer::Log().size(), 1u);
    EXPECT_EQ(pauses, 0);
}

TEST_F(HttpTransferTest, CancelDuringThePause) {
    ASSERT_TRUE(FaultServer::PutFile("f.bin", "0123456789"));
    ASSERT_TRUE(FaultServer::AddRules(R"({"status": 503})"));
    onPause = [this] { transfer.m_bCancel.exchange(1); };
    transfer.m_nAttempts = 3;
    // The next attempt is still sent; its 200 is begun but not read.
    EXPECT_EQ(Get(L"/f.bin"), -2);
    EXPECT_EQ(FaultServer::Log().size(), 2u);
    EXPECT_EQ(processor.calls, (std::vector<std::string>{"end", "begin 10", "end"}));
    EXPECT_EQ(pauses, 1);

    // After the last attempt, that attempt's result stands. (A cancel holds until its owner
    // clears it for the next run.)
    transfer.ClearCancel();
    ASSERT_TRUE(FaultServer::AddRules(R"({"status": 503})"));
    transfer.m_nAttempts = 1;
    EXPECT_EQ(Get(L"/f.bin"), 503);
}

TEST_F(HttpTransferTest, NothingRequested) {
    EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/a"), nullptr, HttpTransfer::kVerbGet, "", -1, 0), -1);
    for (const wchar_t* url : {L"", L"no address", L"ftp://127.0.0.1/a", L"http://"})
        EXPECT_EQ(transfer.Execute(url, &processor, HttpTransfer::kVerbGet, "", -1, 0), -1) << url;
    transfer.m_nAttempts = 0;
    EXPECT_EQ(Get(L"/a"), -1);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_TRUE(FaultServer::Log().empty());
    EXPECT_EQ(pauses, 0);
}

TEST_F(HttpTransferTest, CutConnectionThenFullAnswer) {
    const std::string content = Pattern(4000);
    ASSERT_TRUE(FaultServer::PutFile("f.bin", content));
    ASSERT_TRUE(FaultServer::AddRules(R"({"close_after": 1500})"));
    DownloadTextProcessor text{DownloadTaskInfo()};
    transfer.m_nAttempts = 3;
    EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &text, HttpTransfer::kVerbGet, "", -1, 0), 200);
    EXPECT_EQ(FaultServer::Log().size(), 2u);
    EXPECT_EQ(pauses, 1);
    std::string body;
    ASSERT_TRUE(text.GetData(&body));
    EXPECT_EQ(body, content);  // nothing of the cut attempt is left
}

TEST_F(HttpTransferTest, AnswersAreNotWrittenToTheUserCache) {
    ASSERT_TRUE(FaultServer::PutFile("c.bin", "not for the cache"));
    ASSERT_EQ(Get(L"/c.bin"), 200);
    const std::wstring url = FaultServer::Url(L"/c.bin?t=1700000000");
    DWORD size = 0;
    EXPECT_FALSE(::GetUrlCacheEntryInfoW(url.c_str(), nullptr, &size));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A server (or anything a notice answer points at) that asks for Windows logon gets no
// credentials: the challenge ends the request as its plain status, with no second round trip.
// (Wine without Samba's ntlm_auth cannot answer NTLM or Negotiate at all; there the request
// flags' table in records_test is what notices a lost INTERNET_FLAG_NO_AUTH.)
TEST_F(HttpTransferTest, LogonChallengesDrawNoCredentials) {
    struct Case {
        const char* challenge;
        const char* rule;
        int32_t status;
    } cases[] = {
        {"Negotiate", R"({"status": 401, "headers": ["WWW-Authenticate: Negotiate"], "times": -1})", 401},
        {"NTLM", R"({"status": 401, "headers": ["WWW-Authenticate: NTLM"], "times": -1})", 401},
        {"Negotiate and NTLM",
         R"({"status": 401, "headers": ["WWW-Authenticate: Negotiate", "WWW-Authenticate: NTLM"], "times": -1})", 401},
        {"Basic", R"({"status": 401, "headers": ["WWW-Authenticate: Basic realm=\"zone\""], "times": -1})", 401},
        {"a proxy's NTLM", R"({"status": 407, "headers": ["Proxy-Authenticate: NTLM"], "times": -1})", 407},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.challenge);
        ASSERT_TRUE(FaultServer::Reset());
        ASSERT_TRUE(FaultServer::AddRules(c.rule));
        transfer.m_nAttempts = 2;
        RecordingProcessor p;
        EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/private"), &p, HttpTransfer::kVerbGet, "", -1, 0), c.status);
        const std::vector<RecordedRequest> log = FaultServer::Log();
        EXPECT_EQ(log.size(), 2u);  // one request per attempt, none answering the challenge
        for (const RecordedRequest& request : log) {
            EXPECT_TRUE(WithPrefix(request, "Authorization:").empty());
            EXPECT_TRUE(WithPrefix(request, "Proxy-Authorization:").empty());
        }
        EXPECT_EQ(p.Count("begin"), 0);
    }
}

// A cookie a server sets is neither sent back nor kept in the user's cookie store, which other
// programs of the player read.
TEST_F(HttpTransferTest, CookiesAreNeitherSentBackNorKept) {
    // The prefix's store is shared by every run: a cookie an older build kept is expired first.
    for (const wchar_t* name : {L"seen", L"kept"})
        ::InternetSetCookieW(FaultServer::Url(L"/").c_str(), name, L"gone; expires=Thu, 01 Jan 1970 00:00:00 GMT");
    ASSERT_TRUE(FaultServer::PutFile("c.txt", "x"));
    ASSERT_TRUE(FaultServer::AddRules(
        R"([{"path": "/set", "body": "set", "headers": ["Set-Cookie: seen=1; Path=/",
            "Set-Cookie: kept=2; Path=/; Expires=Wed, 01 Jan 2098 00:00:00 GMT"]}])"));
    ASSERT_EQ(Get(L"/set"), 200);
    ASSERT_EQ(Get(L"/c.txt"), 200);
    const std::vector<RecordedRequest> log = FaultServer::Log();
    ASSERT_EQ(log.size(), 2u);
    for (const RecordedRequest& request : log) EXPECT_TRUE(WithPrefix(request, "Cookie:").empty());
    wchar_t stored[256] = {};
    DWORD size = sizeof(stored) / sizeof(stored[0]);
    EXPECT_FALSE(::InternetGetCookieW(FaultServer::Url(L"/c.txt").c_str(), nullptr, stored, &size)) << stored;
}

TEST_F(HttpTransferTest, HttpsIsSentOverTls) {
    // An https address on another port than 443 must speak TLS; the plain server sees a handshake.
    transfer.m_nAttempts = 1;
    const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(FaultServer::Port()) + L"/a";
    EXPECT_EQ(transfer.Execute(url, &processor, HttpTransfer::kVerbGet, "", -1, 0), -3);
    const std::vector<RecordedRequest> log = FaultServer::Log();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].tls);
}

TEST_F(HttpTransferTest, PartialAnswerMustCarryTheRangeAskedFor) {
    const std::string content = Pattern(3000);
    ASSERT_TRUE(FaultServer::PutFile("f.bin", content));
    struct Case {
        const char* what;
        const char* rule;
        int32_t code;
    } cases[] = {
        {"the range asked for", nullptr, 200},
        {"the unit written in capitals",
         R"({"status": 206, "body": "0123456789", "headers": ["Content-Range: BYTES 1000-1009/3000"]})", 200},
        {"another range of the file, as a cache that mixes up its entries", R"({"shift_range": 100, "times": -1})",
         -3},
        {"a 206 that names no range", R"({"status": 206, "body": "0123456789", "times": -1})", -3},
        {"a 206 that names another range",
         R"({"status": 206, "body": "0123456789", "headers": ["Content-Range: bytes 0-9/3000"], "times": -1})", -3},
        {"a 206 that names a longer range",
         R"({"status": 206, "body": "0123456789", "headers": ["Content-Range: bytes 1000-1010/3000"], "times": -1})",
         -3},
        {"a 206 that refuses the range", R"({"status": 206, "headers": ["Content-Range: bytes */3000"], "times": -1})",
         -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FaultServer::Reset());
        if (c.rule != nullptr) {
            ASSERT_TRUE(FaultServer::AddRules(c.rule));
        }
        RecordingProcessor p;
        transfer.m_nAttempts = 2;
        EXPECT_EQ(transfer.Execute(FaultServer::Url(L"/f.bin"), &p, HttpTransfer::kVerbGet, "", 1000, 10), c.code);
        if (c.code == 200) {
            EXPECT_EQ(p.attemptBytes.size(), 10u);
        } else {
            // The wrong bytes never reach the processor; the failure is retried like any other.
            EXPECT_EQ(p.Count("begin"), 0);
            EXPECT_TRUE(p.allBytes.empty());
            EXPECT_EQ(FaultServer::Log().size(), 2u);
        }
    }
}

TEST_F(HttpTransferTest, RangesThatCannotBeAskedForAreNotSent) {
    const int64_t last = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t start;
        uint32_t length;
        const char* header;  // nullptr: nothing is sent
    } cases[] = {
        {0, 0, nullptr},
        {last, 2, nullptr},
        {last - 8, 10, nullptr},
        {last - 9, 10, "Range: bytes=9223372036854775798-9223372036854775807"},
        {last, 1, "Range: bytes=9223372036854775807-9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_TRUE(FaultServer::Reset());
        ASSERT_TRUE(FaultServer::AddRules(R"({"status": 416, "times": -1})"));
        transfer.m_nAttempts = 3;
        pauses = 0;
        const int32_t code = Get(L"/r", c.start, c.length);
        const std::vector<RecordedRequest> log = FaultServer::Log();
        if (c.header == nullptr) {
            EXPECT_EQ(code, -1);
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(pauses, 0);
        } else {
            EXPECT_EQ(code, 416);
            ASSERT_EQ(log.size(), 3u);
            EXPECT_EQ(WithPrefix(log[0], "Range:"), std::vector<std::string>{c.header});
        }
    }
}

// A server that answers nothing, or stops in the middle of the body, costs every attempt the
// request's receive time-out. Here the real time-out is a fraction of a second, and the test's
// clock counts the full 30 s for every attempt that ends (and 5 s for every pause): the request
// gives up once 60 s of that clock have gone by without new bytes, instead of after ten attempts
// and six minutes.
TEST_F(HttpTransferTest, SilentOrStalledServerEndsInTheBoundedTime) {
    const RequestTimeouts nominal;
    HttpTransfer shortWaits(Environment(RequestTimeouts{3000, 300}));
    shortWaits.UseFormHeaders();
    ASSERT_TRUE(FaultServer::PutFile("f.bin", Pattern(5000)));
    struct Case {
        const char* what;
        const char* rule;
        size_t fewest;
        size_t most;
    } cases[] = {
        // Attempts end at 30 s and 65 s of the clock.
        {"silent: not even the headers", R"({"silent_ms": 120000, "times": -1})", 2, 2},
        // Where the read that times out still hands over the four bytes, the first attempt made
        // progress and one more attempt follows; the later ones bring nothing new.
        {"stalled after four bytes", R"({"stall_ms": 120000, "stall_after": 4, "times": -1})", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FaultServer::Reset());
        ASSERT_TRUE(FaultServer::AddRules(c.rule));
        tick = 0;
        pauses = 0;
        RecordingProcessor p;
        p.onEnd = [&] { tick += nominal.receiveMs; };
        shortWaits.m_nAttempts = 10;
        EXPECT_EQ(shortWaits.Execute(FaultServer::Url(L"/f.bin"), &p, HttpTransfer::kVerbGet, "", -1, 0), -3);
        const size_t requests = FaultServer::Log().size();
        EXPECT_GE(requests, c.fewest);
        EXPECT_LE(requests, c.most);
        EXPECT_EQ(pauses, static_cast<int>(requests) - 1) << "no pause after the last attempt";
        EXPECT_LE(tick.load(), HttpTransfer::kMaxTimeWithoutDataMs + nominal.receiveMs + HttpTransfer::kPauseBetweenAttemptsMs);
    }
}

TEST_F(HttpTransferTest, ACancelBeforeTheRequestHoldsForIt) {
    ASSERT_TRUE(FaultServer::PutFile("f.bin", Pattern(5000)));
    transfer.Cancel();
    transfer.m_nAttempts = 3;
    EXPECT_EQ(Get(L"/f.bin"), -2);
    EXPECT_TRUE(processor.allBytes.empty());
    EXPECT_EQ(pauses, 0);
    // Until its owner clears it for the next run.
    transfer.ClearCancel();
    EXPECT_EQ(Get(L"/f.bin"), 200);
    EXPECT_EQ(processor.attemptBytes.size(), 5000u);
}

// Cancel closes the handles of a request blocked in a read (where the platform lets that end the
// read at once; elsewhere its receive time-out ends it): the call ends cancelled without another
// attempt, and the transfers of other workers, which open handles meanwhile, are not disturbed.
TEST_F(HttpTransferTest, CancelFromAnotherThreadEndsABlockedRequestAndSparesTheOthers) {
    // Long enough for every answer of a busy server to the other worker.
    const RequestTimeouts patient{3000, 3000};
    HttpTransfer blocking(Environment(patient));
    blocking.UseFormHeaders();
    const std::string content = Pattern(3000);
    ASSERT_TRUE(FaultServer::PutFile("f.bin", content));
    ASSERT_TRUE(FaultServer::AddRules(R"({"path": "/stalled.bin", "stall_ms": 60000, "stall_after": 4, "times": -1})"));
    ASSERT_TRUE(FaultServer::PutFile("stalled.bin", content));

    RecordingProcessor blocked;
    int32_t blockedCode = 0;
    blocking.m_nAttempts = 10;
    std::thread stalledWorker([&] {
        blockedCode = blocking.Execute(FaultServer::Url(L"/stalled.bin"), &blocked, HttpTransfer::kVerbGet, "", -1, 0);
    });
    std::vector<int32_t> otherCodes;
    std::thread otherWorker([&] {
        HttpTransfer other(Environment(patient));
        other.UseFormHeaders();
        other.m_nAttempts = 1;
        for (int i = 0; i < 20; ++i) {
            RecordingProcessor p;
            otherCodes.push_back(other.Execute(FaultServer::Url(L"/f.bin"), &p, HttpTransfer::kVerbGet, "", -1, 0));
            if (p.attemptBytes != content) otherCodes.back() = -100;
        }
    });
    ASSERT_TRUE(testsupport::WaitUntil([] {
        for (const RecordedRequest& r : FaultServer::Log())
            if (r.path == "/stalled.bin") return true;
        return false;
    }));
    blocking.Cancel();
    stalledWorker.join();
    otherWorker.join();
    EXPECT_EQ(blockedCode, -2);
    EXPECT_EQ(otherCodes, std::vector<int32_t>(20, 200));
    size_t stalledRequests = 0;
    for (const RecordedRequest& r : FaultServer::Log()) stalledRequests += r.path == "/stalled.bin" ? 1 : 0;
    EXPECT_EQ(stalledRequests, 1u);
}

}  // namespace
