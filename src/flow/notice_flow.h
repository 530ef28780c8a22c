#pragma once

// The notice stage of the update: what the launcher asks the notice service, and what it does
// with the answer.

#include <string>
#include <vector>

#include "net/notice_request.h"
#include "net/notice_result.h"

// The request's fields: the device identifier, the launcher's version text and the fixed values.
NoticeRequestParams MakeNoticeRequestParams(const std::wstring& deviceId, const std::wstring& version);

// The file version of an executable as "major.minor.build.revision"; "0.0.0.0" when it cannot be
// read or has no version resource.
std::wstring LauncherVersionText(const std::wstring& executable);

// The address to use after retryCount retries: the n-th retry replaces every occurrence of the
// first alternative with the n-th one (the last one once the list is exhausted). Without a retry
// or without alternatives the address is used as received.
std::wstring ApplyAddressAlternative(const std::wstring& packageUrl, const std::vector<std::wstring>& codeList,
                                     int retryCount);

// The text the status label and the box show for a failed notice answer; empty for a value that
// names no failure.
std::wstring NoticeFailureText(RequestNoticeResult result);
