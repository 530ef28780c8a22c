#pragma once

// The private nginx that with_servers.sh started for this test program (registered with
// SERVERS nginx): static files with byte ranges on a free loopback port, the test CDN. The
// program fills the served folder itself. /slow/ serves the same tree at 256 KiB/s per
// connection, for stopping an updater in the middle of a batch.

#include <string>
#include <vector>

namespace testsupport {

// "http://127.0.0.1:PORT/" (TROVAN_CDN_URL); empty when the program runs without nginx.
std::wstring CdnUrl();
// The served folder, ending with a backslash (TROVAN_CDN_ROOT).
std::wstring CdnRoot();
// nginx's access log (TROVAN_CDN_ACCESS_LOG): request|Range|status|bytes per line.
std::wstring CdnAccessLog();
// Lines of the access log from line `from` on (count lines as you read to see only new ones).
std::vector<std::string> AccessLogLines(size_t from = 0);

}  // namespace testsupport
