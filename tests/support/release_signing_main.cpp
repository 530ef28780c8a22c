// sign-release.exe CONFIG [--serial N] [--issued SECONDS] [--valid-days D] [--package P]
// [--channel C] [--unknown-key]: signs a served configuration with the development key
// (support/release_signing.h), for tests that drive programs from outside (the launcher's window
// tests). Writes CONFIG.minisig; prints the serial it signed. Exit code 0 done, 1 failed, 2 wrong
// arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/text_helpers.h"
#include "support/release_signing.h"

int wmain(int argc, wchar_t** argv) {
    testsupport::ReleaseSigning how;
    std::wstring config;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--serial" && hasValue) {
            how.serial = std::wcstoull(argv[++i], nullptr, 10);
        } else if (arg == L"--issued" && hasValue) {
            how.issued = std::wcstoll(argv[++i], nullptr, 10);
        } else if (arg == L"--valid-days" && hasValue) {
            how.validDays = std::wcstoll(argv[++i], nullptr, 10);
        } else if (arg == L"--package" && hasValue) {
            how.package = ToUtf8(argv[++i]);
        } else if (arg == L"--channel" && hasValue) {
            how.channel = ToUtf8(argv[++i]);
        } else if (arg == L"--unknown-key") {
            how.unknownKey = true;
        } else if (config.empty() && arg.compare(0, 2, L"--") != 0) {
            config = arg;
        } else {
            config.clear();
            break;
        }
    }
    if (config.empty()) {
        std::fputs("usage: sign-release.exe CONFIG [--serial N] [--issued SECONDS] [--valid-days D] [--package P] "
                   "[--channel C] [--unknown-key]\n",
                   stderr);
        return 2;
    }
    if (how.serial == 0) how.serial = testsupport::NextReleaseSerial();
    if (!testsupport::SignRelease(config, how)) {
        std::fputs("signing failed\n", stderr);
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(how.serial));
    return 0;
}
