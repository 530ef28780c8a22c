#pragma once

// What the entrance requires of launcher.tmp beyond its own form (launcher_package.h): that it
// carries exactly the release the publisher signed. The launcher leaves the configuration it
// verified and that configuration's release statement beside launcher.tmp (handover/handover.h);
// the entrance does not take the launcher's word for them:
//
//   1. the statement is checked with the keys, the unsigned setting and the minimum serial built
//      into this program, and against the trust file in the launcher folder, by the same decision
//      the launcher runs (trust/release_check.h). The launcher wrote that serial and digest to the
//      trust file before it used the configuration, so the release must be exactly the one the
//      trust file records: a statement that would change the trust file (a release the launcher
//      never accepted here) is refused as well, and the entrance never writes the trust file.
//      Without the two files (a launcher that predates them, or someone who planted launcher.tmp)
//      the unsigned setting decides, as it does for the launcher: under "require" the package is
//      refused; under "first-use" only while no signed release was accepted here; under "off"
//      the package's own rules are all. A statement without its configuration is refused always.
//   2. every record but the manifest is a launcher line of that configuration (category
//      "launcher", the first line of a name counting, as for the launcher) and holds exactly the
//      bytes the line describes: BLAKE2b-256 and size when the line carries `b2:` and `n:`, else
//      its MD5;
//   3. the package's launcher_manifest.txt agrees with it: each line whose file the package
//      carries gives the configuration's MD5 for it, and each line whose file it does not carry is
//      the line the launcher_manifest.txt in the folder has now (and, when the configuration lists
//      the name, gives its MD5), so the installed manifest never says a file was brought up to
//      date that was not delivered.
// The check reads files and changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "entrance/launcher_package.h"
#include "trust/release_check.h"

// What one launcher line of the verified configuration says of its file.
struct ReleaseFile {
    std::wstring md5;
    std::string b2;         // lower-case hex, empty when the line has none
    bool sizeKnown = false;
    uint64_t size = 0;
};

struct PackageReleaseCheck {
    PackageProblem problem = PackageProblem::None;
    // What the check of the statement said (kAcceptedSigned, kAcceptedUnsigned or the refusal).
    trust::ReleaseVerdict verdict = trust::ReleaseVerdict::kNoStatement;
    // Per record of the package, in its order: the BLAKE2b-256 the staged copy must have, or
    // empty when the release gives none (the record's MD5 then decides, as before).
    std::vector<std::string> strongDigests;
};

// The hand-off configuration's launcher lines by name, the first line of a name winning. The
// bytes are the file as served: a leading byte order mark is dropped and the rest decoded as
// the launcher decodes a configuration.
std::vector<std::pair<std::wstring, ReleaseFile>> ReadReleaseLauncherFiles(const std::string& configuration);

// Runs the checks above on a package that passed ReadLauncherPackage, reading the hand-off
// files and the trust file from the launcher folder. `now` is seconds since 1970 (UTC).
PackageReleaseCheck CheckPackageRelease(const std::wstring& packagePath, const std::wstring& launcherDirectory,
                                        const LauncherPackage& package, int64_t now);
