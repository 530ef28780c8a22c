/*
 * Fills the notice request from the device identifier and the version text read from an
 * executable, rewrites the package address for a retry by putting one alternative in place of the
 * first, and gives the failure text for a notice result. The functions share no state and may be
 * called in any order.
 */
#include "flow/notice_flow.h"

#include <algorithm>

#include "flow/flow_texts.h"
#include "resources/file_store.h"

NoticeRequestParams MakeNoticeRequestParams(const std::wstring& deviceId, const std::wstring& version) {
    NoticeRequestParams params;
    params.deviceId = deviceId;
    params.language = kNoticeLanguage;
    params.packageName = kNoticePackageName;
    params.version = version;
    params.channelId = kNoticeChannelId;
    return params;
}

std::wstring LauncherVersionText(const std::wstring& executable) {
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;
    // The four numbers start at zero, so any of them the call leaves unwritten shows as 0 in the
    // text.
    GetFileVersion(executable, &major, &minor, &build, &revision);
    return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(build) + L"." +
           std::to_wstring(revision);
}

std::wstring ApplyAddressAlternative(const std::wstring& packageUrl, const std::vector<std::wstring>& codeList,
                                     int retryCount) {
    if (retryCount <= 0 || codeList.empty()) return packageUrl;
    // The retry count picks the alternative and is capped at the last one: with three
    // alternatives, retry 1 uses codeList[1], and retry 5 uses codeList[2].
    const size_t index = std::min(static_cast<size_t>(retryCount), codeList.size() - 1);
    const std::wstring& first = codeList[0];
    const std::wstring& replacement = codeList[index];
    // An empty first alternative would be found at every position, and the search would never move
    // forward.
    if (first.empty()) return packageUrl;  // nothing to look for
    std::wstring url;
    size_t from = 0;
    for (size_t at = packageUrl.find(first); at != std::wstring::npos; at = packageUrl.find(first, from)) {
        url.append(packageUrl, from, at - from);
        url += replacement;
        from = at + first.size();
    }
    url.append(packageUrl, from, std::wstring::npos);
    return url;
}

std::wstring NoticeFailureText(RequestNoticeResult result) {
    switch (result) {
    case NoticeResultNoUrl: return kNoticeNoUrl;
    case NoticeResultParseFailed: return kNoticeParseFailed;
    case NoticeResultRequestFailed: return kNoticeRequestFailed;
    default: return L"";
    }
}
