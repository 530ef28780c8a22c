/*
 * Builds the notice service's request and reads its answer, working as the overrides
 * AsyncHttpRequest calls. BuildRequest makes the address and the UTF-8 JSON body from the
 * parameters Send handed in. OnResponse turns the raw body and status into a result, a package
 * address and a code list through ParseAnswer, logs them and passes them to the callback.
 */
#include "net/notice_request.h"

#include <json/json.h>

#include <cstdio>
#include <utility>

#include "app/text_helpers.h"
#include "framework/log.h"
#include "net/request_timing.h"
#include "net/request_url.h"

#ifndef TROVAN_NOTICE_HOST
// Used only when the build does not define the host; the macro must be a narrow string literal,
// since BuiltInNoticeServer glues it to L"" to make a wide one.
#define TROVAN_NOTICE_HOST "127.0.0.1"
#endif

namespace {

// Text as the content of a JSON string (RFC 8259): quotation mark, backslash and control
// characters escaped, everything else unchanged.
std::wstring JsonEscape(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'"': out += L"\\\""; break;
        case L'\\': out += L"\\\\"; break;
        case L'\b': out += L"\\b"; break;
        case L'\f': out += L"\\f"; break;
        case L'\n': out += L"\\n"; break;
        case L'\r': out += L"\\r"; break;
        case L'\t': out += L"\\t"; break;
        default:
            if (c < 0x20) {
                wchar_t escaped[8];
                std::swprintf(escaped, 8, L"\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// A member that is present and not null; false (answer unusable) when it is not a string.
bool ReadStringMember(const Json::Value& root, const char* name, bool* present, std::wstring* value) {
    *present = false;
    // An absent or null member is not an error: the caller learns of it through *present staying
    // false.
    if (!root.isMember(name)) return true;
    const Json::Value& member = root[name];
    if (member.isNull()) return true;
    if (!member.isString()) return false;
    *present = true;
    *value = AnsiToWide(member.asString());
    return true;
}

}  // namespace

NoticeServer BuiltInNoticeServer() { return NoticeServer{L"" TROVAN_NOTICE_HOST, QXNoticeRequest::kNoticePort}; }

QXNoticeRequest::QXNoticeRequest(RequestEnvironment environment, NoticeServer server)
    : AsyncHttpRequest(std::move(environment)), m_server(std::move(server)) {}

// Stopped here rather than in the base: once this destructor returns, m_callback and m_server are
// destroyed and the overrides no longer dispatch.
QXNoticeRequest::~QXNoticeRequest() { StopWorker(); }

int QXNoticeRequest::Send(const NoticeRequestParams& params) {
    // The base keeps its own copy of the parameters, which BuildRequest later reads back through
    // m_pParams.
    return AsyncHttpRequest::Send(std::make_unique<NoticeRequestParams>(params));
}

std::wstring QXNoticeRequest::FormatBody(int64_t timestamp, const NoticeRequestParams& p) {
    return L"{\"Timestamp\":\"" + std::to_wstring(timestamp) + L"\",\"deviceID\":\"" + JsonEscape(p.deviceId) +
           L"\",\"language\":\"" + JsonEscape(p.language) + L"\",\"packagename\":\"" + JsonEscape(p.packageName) +
           L"\",\"sign\":\"\",\"version\":\"" + JsonEscape(p.version) + L"\",\"deviceModel\":\"" +
           JsonEscape(p.deviceModel) + L"\",\"cpu\":\"" + JsonEscape(p.cpu) +
           L"\",\"match_quality\":\"-1\",\"channel_id\":\"" + JsonEscape(p.channelId) +
           L"\",\"app_channel_id\":\"\",\"deviceOS\":\"weiduan\"}";
}

void QXNoticeRequest::BuildRequest(std::wstring* url, std::string* postData) {
    // The engine adds "?t=" and its own time stamp.
    *url = L"http://" + m_server.host + L":" + std::to_wstring(m_server.port) + L"/notice_upgrade";
    // Parameters of another type, or none at all, give a body whose fields are all empty strings.
    const auto* params = dynamic_cast<const NoticeRequestParams*>(m_pParams.get());
    const NoticeRequestParams empty;
    postData->clear();
    WideToUtf8(FormatBody(Environment().unixSeconds(), params != nullptr ? *params : empty), postData);
}

RequestNoticeResult QXNoticeRequest::ParseAnswer(const std::string& body, int status, std::wstring* packageUrl,
                                                 std::vector<std::wstring>* codeList) {
    packageUrl->clear();
    codeList->clear();
    if (status != 200) return NoticeResultRequestFailed;

    // The service's text in the ANSI code page, up to the first zero byte.
    const std::string ansi = WideToAnsi(TextFromBytes(body));
    // Going through c_str cuts the text at the first zero byte, so any bytes after it never reach
    // the parser.
    const std::string text(ansi.c_str());
    try {
        Json::Reader reader;
        Json::Value root;
        if (!reader.parse(text, root) || !root.isObject()) return NoticeResultParseFailed;
        bool hasCode = false;
        std::wstring code;
        if (!ReadStringMember(root, "Code", &hasCode, &code)) return NoticeResultParseFailed;
        // An answer without Code, or with Code null, leaves the list empty.
        if (hasCode) SplitText(code, L"|", codeList);
        bool hasUrl = false;
        std::wstring url;
        // The address is required: an answer without it is unusable even when Code was read. An
        // empty string is still a valid answer, reported as NoticeResultNoUrl.
        if (!ReadStringMember(root, "PCPackageURL", &hasUrl, &url) || !hasUrl) return NoticeResultParseFailed;
        *packageUrl = url;
        return url.empty() ? NoticeResultNoUrl : NoticeResultSuccess;
    } catch (const std::exception&) {
        // SplitText may already have filled the list before the exception, so it is emptied again.
        codeList->clear();
        return NoticeResultParseFailed;
    }
}

void QXNoticeRequest::OnResponse(const std::string& body, int status) {
    std::wstring packageUrl;
    std::vector<std::wstring> codeList;
    const RequestNoticeResult result = ParseAnswer(body, status, &packageUrl, &codeList);
    // Only the package address's host goes to the log, not the whole address.
    fw::Log("notice answer from ", m_server.host, ":", m_server.port, ": status ", status, ", ", body.size(), " bytes, result ", result, ", package address host ", packageUrl.empty() ? std::wstring(L"(none)") : HostOfAddress(packageUrl), ", ", codeList.size(), " address alternatives (Code)");
    if (m_callback) m_callback(packageUrl, result, codeList);
}
