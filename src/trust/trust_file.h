#pragma once

// The trust file, kept in the launcher's folder: the serial of the last signed configuration
// accepted on this machine and the BLAKE2b-256 digest of that configuration. Two lines, LF after
// each:
//
//   serial=42
//   configuration=<64 lower-case hex digits>
//
// Written the crash-safe way (trust/replace_file.h), so a crash never leaves half a file.
//
// A missing file means nothing signed was accepted yet. A file that is there but damaged (any
// other content, or a file that cannot be read) is not treated as missing: that would let
// whoever can damage it roll a player back to any older signed release and, under the
// "first-use" setting, open the door to unsigned configurations again. Nor does it refuse
// everything, which would leave the player no way on but reinstalling. It reads as "a signed
// configuration was accepted, serial unknown": unsigned configurations stay refused, serials
// are held to the build's minimum, and the next accepted release writes a whole file again.

#include <string>

#include "trust/release_check.h"

namespace trust {

extern const wchar_t kTrustFileName[];  // "release_trust.txt"

enum class TrustFileStatus { kRead, kMissing, kDamaged };

struct TrustFileRead {
    TrustFileStatus status = TrustFileStatus::kMissing;
    TrustState state;  // what CheckRelease is given, as described above
};

TrustFileRead ReadTrustFile(const std::wstring& path);
// False when it could not be written; the old file then stands.
bool WriteTrustFile(const std::wstring& path, const TrustState& state);

// The file's text, and its reading (false for anything but a whole file as above).
std::string FormatTrustFile(const TrustState& state);
bool ParseTrustFile(const std::string& text, TrustState* state);

}  // namespace trust
