/*
 * Reads the test CDN's settings from environment variables and its access log from disk. Nothing
 * is cached, so each call sees the current environment and log.
 */
#include "support/nginx.h"

#include <sstream>

#include "support/files.h"
#include "support/processes.h"

namespace testsupport {

std::wstring CdnUrl() { return Env(L"TROVAN_CDN_URL"); }

std::wstring CdnRoot() {
    std::wstring root = Env(L"TROVAN_CDN_ROOT");
    // An unset variable stays empty instead of becoming a lone backslash.
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    return root;
}

std::wstring CdnAccessLog() { return Env(L"TROVAN_CDN_ACCESS_LOG"); }

std::vector<std::string> AccessLogLines(size_t from) {
    std::istringstream stream(ReadAll(CdnAccessLog()));
    std::vector<std::string> lines;
    std::string line;
    // The whole log is reread on every call and the first `from` lines are dropped, so a count
    // taken earlier yields only the lines added since.
    for (size_t index = 0; std::getline(stream, line); ++index) {
        if (index >= from) lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
