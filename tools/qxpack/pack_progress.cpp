/*
 * Builds the progress text from counters and elapsed seconds alone. Mib renders a byte count as
 * MiB with one decimal, and Duration renders seconds as m:ss, or as h:mm:ss from an hour up.
 */
#include "pack_progress.h"

#include <cstdio>

namespace {

std::wstring Mib(int64_t bytes) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::wstring Duration(double seconds) {
    // Rounds to the nearest second: 59.5 gives 60, shown as "1:00", and 3725 gives "1:02:05".
    int64_t whole = static_cast<int64_t>(seconds + 0.5);
    wchar_t text[32];
    if (whole >= 3600) {
        std::swprintf(text, 32, L"%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    } else {
        std::swprintf(text, 32, L"%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    }
    return text;
}

}  // namespace

std::wstring FormatPackProgress(const PackProgress& p, double elapsedSeconds) {
    std::wstring line = L"files " + std::to_wstring(p.filesDone) + L"/" + std::to_wstring(p.filesTotal) +
                        L"  bytes " + Mib(p.bytesDone) + L"/" + Mib(p.bytesTotal) + L" MiB  ";
    // Avoids dividing by a zero or tiny elapsed time, or by a zero rate.
    if (elapsedSeconds < 0.1 || p.bytesDone <= 0) return line + L"-- MiB/s  left --";
    const double rate = static_cast<double>(p.bytesDone) / elapsedSeconds;
    // Clamps at zero when more bytes were read than were totalled at the start.
    const int64_t left = p.bytesTotal > p.bytesDone ? p.bytesTotal - p.bytesDone : 0;
    // For example, 96 MiB done after 2.5 s gives 38.4 MiB/s. With 512 MiB in all, the remaining
    // 416 MiB take 10.8 s, which rounds to "0:11".
    return line + Mib(static_cast<int64_t>(rate)) + L" MiB/s  left " + Duration(static_cast<double>(left) / rate);
}
