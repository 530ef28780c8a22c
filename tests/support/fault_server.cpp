/*
 * Finds the test server from the environment, sends it control requests over a raw loopback
 * socket, and turns its JSON request log into RecordedRequest values. Each control call opens a
 * fresh connection, writes one HTTP/1.0 request with a Content-Length, reads until the server
 * closes, and succeeds only on a 200 status. Winsock is started once, on the first call.
 * WaitForRequests builds on Log by fetching the whole log again on every poll.
 */
#include "support/fault_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <json/json.h>

#include <cstdlib>

#include "support/processes.h"

namespace testsupport {

namespace {

// Polls of WaitForRequests: together a few seconds.
const int kLogPolls = 500;
// At most 500 × 10 ms = 5 s of sleeping, plus the time each log fetch takes.
const DWORD kLogPollMs = 10;

std::string ServerAddress() {
    // Reread on every call, so Available, Port and Url follow the environment as it is at that
    // moment.
    const std::wstring address = Env(L"TROVAN_TEST_SERVER");
    return std::string(address.begin(), address.end());  // "127.0.0.1:PORT", ASCII only
}

// One request with Connection: close; the answer's body, or false unless the status is 200.
bool Control(const std::string& method, const std::string& path, const std::string& body, std::string* answer) {
    // A function-local static, so WSAStartup runs once per process; a failed start is remembered,
    // and every later call returns false without trying again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started || !FaultServer::Available()) return false;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(FaultServer::Port());
    // Only the port comes from the environment; the host is always loopback, as in Host().
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    std::string reply;
    if (ok) {
        // For example, Reset sends "POST /_control/reset HTTP/1.0\r\nContent-Length: 0\r\n\r\n";
        // with HTTP/1.0 the server closes the connection after its reply, and that is what ends
        // the read loop below.
        const std::string request = method + " " + path + " HTTP/1.0\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        // A short send counts as a failure; the remainder is not retried.
        ok = ::send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size());
        char buffer[8192];
        for (int got; ok && (got = ::recv(s, buffer, sizeof(buffer), 0)) > 0;) reply.append(buffer, got);
    }
    ::closesocket(s);
    // The socket is closed before the reply is examined, on every path after it was created.
    const size_t end = reply.find("\r\n\r\n");
    // Only the first 12 characters of the status line are compared, so "HTTP/1.1 200 OK" passes; a
    // reply without the blank line that ends the headers is also rejected.
    if (!ok || end == std::string::npos || reply.compare(0, 12, "HTTP/1.1 200") != 0) return false;
    // The body is everything after the blank line; answer may be null when only success matters.
    if (answer != nullptr) *answer = reply.substr(end + 4);
    return true;
}

// Turns each pair of hex digits into one byte, "4142" becoming "AB"; an odd last digit is dropped
// by the loop condition.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

}  // namespace

// Only checks for a colon; the port itself is not checked.
bool FaultServer::Available() { return ServerAddress().find(':') != std::string::npos; }

std::wstring FaultServer::Host() { return L"127.0.0.1"; }

uint16_t FaultServer::Port() {
    const std::string address = ServerAddress();
    const size_t colon = address.rfind(':');
    // The port is the text after the last colon; text that is not a number gives 0, as does an
    // address with no colon.
    return colon == std::string::npos ? 0 : static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1));
}

std::wstring FaultServer::Url(const std::wstring& path) {
    return L"http://127.0.0.1:" + std::to_wstring(Port()) + path;
}

std::wstring FaultServer::ServedFolder() {
    std::wstring folder = Env(L"TROVAN_TEST_SERVER_ROOT");
    if (folder.empty()) return folder;
    // Wine shows the Linux root as drive Z:.
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    // For example "/srv/files" becomes "Z:\srv\files\".
    return L"Z:" + folder + L"\\";
}

bool FaultServer::Reset() { return Control("POST", "/_control/reset", "", nullptr); }

bool FaultServer::AddRules(const std::string& json) { return Control("POST", "/_control/rules", json, nullptr); }

bool FaultServer::Release() { return Control("POST", "/_control/release", "", nullptr); }

bool FaultServer::PutFile(const std::string& name, const std::string& bytes) {
    return Control("PUT", "/_control/file/" + name, bytes, nullptr);
}

std::vector<RecordedRequest> FaultServer::Log() {
    std::vector<RecordedRequest> requests;
    std::string text;
    // A failed fetch or parse yields an empty list, the same result as a server that recorded
    // nothing.
    if (!Control("GET", "/_control/log", "", &text)) return requests;
    Json::Value root;
    Json::Reader reader;
    if (!reader.parse(text, root) || !root.isArray()) return requests;
    for (const Json::Value& entry : root) {
        RecordedRequest r;
        r.method = entry.get("method", "").asString();
        r.target = entry.get("target", "").asString();
        r.path = entry.get("path", "").asString();
        r.version = entry.get("version", "").asString();
        r.requestLine = entry.get("request_line", "").asString();
        // A missing headers field adds no lines; other missing fields become empty strings or
        // false.
        for (const Json::Value& line : entry["headers"]) r.headers.push_back(line.asString());
        r.body = FromHex(entry.get("body_hex", "").asString());
        r.tls = entry.get("tls", false).asBool();
        requests.push_back(r);
    }
    return requests;
}

bool FaultServer::WaitForRequests(size_t count) {
    for (int i = 0; i < kLogPolls; ++i) {
        if (Log().size() >= count) return true;
        ::Sleep(kLogPollMs);
    }
    return false;
}

}  // namespace testsupport
