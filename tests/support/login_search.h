#pragma once

// Where a player's login shows up on the machine: in a file under a folder or anywhere in the
// registry. The login must never be written down (it travels through a self-update restart in
// the environment only), so tests of the restart look everywhere it could have landed. The login
// is looked for as the raw token, the token percent-encoded (as the launcher's reader decodes
// it, and wholly, as an address carries it), as the restart's base64 login text, and as that
// text written into the restart command line, each in ANSI bytes and in UTF-16.
//
// Unlike the rest of tests/support it links the project's start-up layer (src/app), whose
// restart texts it looks for: link trovan_login_search.

#include <string>
#include <vector>

#include "app/launch_argument_map.h"

namespace testsupport {

// The byte strings that give the login away.
std::vector<std::string> LoginNeedles(const LaunchArgumentMap& login);

// The files under the folder (with or without the trailing backslash) that hold the login, as
// "path; path; ", empty when none does. Files over 64 MiB (synthetic games of other tests) are
// not read: the login is never in one.
std::string LoginFoundInFolder(const std::wstring& folder, const LaunchArgumentMap& login);

// Values of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\Software that hold the login, as
// "HKCU\key\value; ", empty when none does.
std::string LoginFoundInRegistry(const LaunchArgumentMap& login);

}  // namespace testsupport
