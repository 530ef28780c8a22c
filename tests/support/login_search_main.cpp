// login-search.exe TOKEN SOURCE SID FCEXT FOLDER...: looks for the player's login in every file
// under the folders and under %TEMP%, and in the registry, for tests that drive programs from
// outside (the launcher's self-update round trip). Prints where it was found, one place a line;
// exit code 0 when nowhere, 1 when somewhere, 2 for wrong arguments.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/text_helpers.h"
#include "support/login_search.h"
#include "support/processes.h"

namespace {

constexpr int kArgumentsBeforeFolders = 5;
constexpr int kNowhere = 0;
constexpr int kFound = 1;
constexpr int kWrongArguments = 2;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < kArgumentsBeforeFolders) {
        std::fputs("usage: login-search.exe TOKEN SOURCE SID FCEXT FOLDER...\n", stderr);
        return kWrongArguments;
    }
    // The values as the launcher's map holds them: ANSI bytes of its command line.
    LaunchArgumentMap login;
    const char* keys[] = {"token", "source", "sid", "fcext"};
    for (int i = 0; i < 4; ++i) login.Insert(keys[i], WideToAnsi(argv[i + 1]));

    std::string found;
    for (int i = kArgumentsBeforeFolders; i < argc; ++i) found += testsupport::LoginFoundInFolder(argv[i], login);
    found += testsupport::LoginFoundInFolder(testsupport::Env(L"TEMP"), login);
    found += testsupport::LoginFoundInRegistry(login);
    if (found.empty()) {
        std::puts("the login is in no file and nowhere in the registry");
        return kNowhere;
    }
    std::printf("the login was found in: %s\n", found.c_str());
    return kFound;
}
