#pragma once

// Helpers of the CDN tests on top of tests/support: trees packed by qxpack.exe into the served
// folder of the test CDN (support/nginx.h), and digests as the manifests write them.

#include <map>
#include <string>
#include <vector>

#include "support/release_signing.h"

namespace cdntest {

// Packs a game folder (and a launcher folder, or "-") with qxpack.exe into the CDN folder <tree>
// and signs its configuration with the development key (support/release_signing.h); gives the
// package address (or empty text on failure, with qxpack's output in *log).
std::wstring PackTree(const std::wstring& gameFolder, const std::wstring& launcherFolder, const std::wstring& tree,
                      std::string* log, const std::wstring& extraArguments = L"");

// Signs the configuration a package address of the test CDN names (CdnUrl() followed by its
// path), as it stands now, with the development key.
bool SignServedAddress(const std::wstring& address, const testsupport::ReleaseSigning& how = {});

// Lines of the package configuration of a packed tree, by name: the fields after the name.
std::map<std::wstring, std::vector<std::wstring>> ReadConfiguration(const std::wstring& tree);

std::string Md5OfBytes(const std::string& bytes);  // 32 upper-case hex digits (ASCII)

}  // namespace cdntest
