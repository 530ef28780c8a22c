#pragma once

// Writing a small file so that a crash leaves either the old or the new content, never a cut
// one: the bytes go to a temporary file beside the target, are flushed to the disk, and the
// temporary file replaces the target in one step. Used for the trust file and the signing
// tool's serial note.

#include <string>
#include <string_view>

namespace trust {

// False (target unchanged, temporary file removed) when any step failed; GetLastError tells why.
bool ReplaceFileWith(const std::wstring& path, std::string_view bytes);

enum class SmallFileRead {
    kRead,
    kMissing,     // neither the file nor its folder is there
    kUnreadable,  // there, but it could not be opened or read, or it is over the limit
};
// Reads a whole file of at most maxBytes.
SmallFileRead ReadSmallFile(const std::wstring& path, size_t maxBytes, std::string* bytes);

}  // namespace trust
