/*
 * Opens each line's package data file once, checks that the line's byte range lies inside it, and
 * inflates that range as gzip members while hashing the output with MD5 and BLAKE2b-256. It then
 * compares the results with the line's fields. Every problem becomes one fault string that starts
 * with the line's number and name, and the check goes on to the next line instead of stopping.
 * Open files and their lengths are cached by path, so lines that share a folder share one handle.
 */
#include "tree_check.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "app/md5.h"
#include "app/text_helpers.h"
#include "framework/file.h"
#include "resources/resource_manifest.h"
#include "trust/blake2b.h"

namespace {

// Adding 16 to the window bits makes zlib accept only a gzip header and trailer, not a zlib or raw
// deflate stream.
const int kGzipOnlyWindowBits = 16 + MAX_WBITS;
const size_t kReadBytes = 256 * 1024;

// One configuration line as parsed: the six fixed fields it uses, plus the optional "b2:" digest
// and "n:" size.
struct Line {
    std::wstring name;
    std::wstring md5;
    std::wstring folder;
    int64_t rangeStart = 0;
    int64_t rangeLength = 0;
    bool hasStrongDigest = false;
    std::string strongDigest;
    bool hasSize = false;
    int64_t size = 0;
};

// The limit of at most 18 digits keeps the result below 10^18, so it cannot overflow int64_t. An
// empty text or any non-digit gives false.
bool ParseSize(const std::wstring& text, int64_t* value) {
    if (text.empty() || text.size() > 18) return false;
    int64_t result = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        result = result * 10 + (c - L'0');
    }
    *value = result;
    return true;
}

// What a range inflates to: the digests and the size, or why it does not inflate.
struct Inflated {
    bool ok = false;
    std::wstring fault;
    std::wstring md5;
    std::string strongDigest;
    int64_t size = 0;
};

// Reads the range in chunks of up to 256 KiB and inflates each chunk through a loop that restarts
// the stream after each member's end. The range passes only when the inflated output stays within
// the size limit, the input is whole gzip members, and the last member ends with the range's last
// byte.
Inflated InflateRange(fw::File& package, const Line& line) {
    Inflated result;
    if (!package.Seek(line.rangeStart, FILE_BEGIN)) {
        result.fault = L"cannot seek in the package data file";
        return result;
    }
    z_stream stream{};
    if (inflateInit2(&stream, kGzipOnlyWindowBits) != Z_OK) {
        result.fault = L"out of memory";
        return result;
    }
    // Makes inflateEnd run on every return below, including the early faults.
    std::unique_ptr<z_stream, int (*)(z_stream*)> owner(&stream, &inflateEnd);
    Md5Context md5;
    Md5Init(&md5);
    trust::Blake2b256 strong;
    std::string input(kReadBytes, '\0');
    std::string output(kReadBytes, '\0');
    // With a size to hold to, inflating stops one byte past it: a small member that would fill
    // the disk is refused after that byte.
    const int64_t limit = line.hasSize ? line.size + 1 : INT64_MAX;
    int64_t left = line.rangeLength;
    bool memberEnded = false;
    while (left > 0) {
        size_t got = 0;
        const size_t want = static_cast<size_t>(std::min<int64_t>(left, kReadBytes));
        // A short read means the file is shorter than the length read when it was opened.
        if (!package.Read(&input[0], want, &got) || got != want) {
            result.fault = L"cannot read the range from the package data file";
            return result;
        }
        left -= static_cast<int64_t>(got);
        stream.next_in = reinterpret_cast<Bytef*>(&input[0]);
        stream.avail_in = static_cast<uInt>(got);
        while (stream.avail_in > 0) {
            if (memberEnded) {
                // Another member may follow; anything else fails below.
                if (inflateReset(&stream) != Z_OK) {
                    result.fault = L"not a gzip stream";
                    return result;
                }
                memberEnded = false;
            }
            // Room is capped so the output never passes the limit. For example, with n:100 the
            // limit is 101; after 100 bytes the room is 1, and producing that byte triggers the
            // fault below.
            const int64_t room = std::min<int64_t>(static_cast<int64_t>(output.size()), limit - result.size);
            stream.next_out = reinterpret_cast<Bytef*>(&output[0]);
            stream.avail_out = static_cast<uInt>(room);
            // Kept to tell whether this call used any input, for the stall test below.
            const uInt offered = stream.avail_in;
            const int rc = inflate(&stream, Z_NO_FLUSH);
            const size_t produced = static_cast<size_t>(room) - stream.avail_out;
            Md5Update(&md5, output.data(), produced);
            strong.Update(output.data(), produced);
            result.size += static_cast<int64_t>(produced);
            if (result.size >= limit) {
                result.fault = L"inflates past its size of " + std::to_wstring(line.size) + L" bytes";
                return result;
            }
            // More input in this chunk then begins the next member after inflateReset.
            if (rc == Z_STREAM_END) {
                memberEnded = true;
            } else if ((rc != Z_OK && rc != Z_BUF_ERROR) || (offered == stream.avail_in && produced == 0)) {
                result.fault = L"the range is not whole gzip members";
                return result;
            }
        }
    }
    // The range must end exactly where a member ends; a half member at the end is refused.
    if (!memberEnded) {
        result.fault = L"the range ends inside a gzip member";
        return result;
    }
    unsigned char digest[16];
    Md5Final(digest, &md5);
    result.md5 = BytesToHex(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
    result.strongDigest = strong.FinishHex();
    result.ok = true;
    return result;
}

// A folder leaves the tree if it holds a colon (a drive or stream), starts at a root slash, or has
// any ".." part. For example, "a/../../x" splits into a, .., .., x.
bool LeavesTree(const std::wstring& folder) {
    if (folder.find(L':') != std::wstring::npos || folder[0] == L'\\' || folder[0] == L'/') return true;
    std::vector<std::wstring> parts = SplitManifestText(folder, L"\\/");
    return std::find(parts.begin(), parts.end(), L"..") != parts.end();
}

std::wstring PackagePath(const std::wstring& tree, const std::wstring& folder) {
    std::wstring path = tree;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    std::wstring local = folder;
    std::replace(local.begin(), local.end(), L'/', L'\\');
    return path + local + L'\\' + kPackageDataFileName;
}

}  // namespace

TreeCheck CheckServedTree(std::string_view configuration, const std::wstring& tree) {
    TreeCheck check;
    const std::wstring text = TextFromBytes(std::string(configuration));
    std::set<std::wstring> names;
    // A null entry records a package file that failed to open or report its length, so later lines
    // in that folder get the same fault without trying to open it again.
    std::map<std::wstring, std::unique_ptr<fw::File>> packages;
    // Holds -1 for a package file that could not be used.
    std::map<std::wstring, int64_t> packageSizes;
    int lineNumber = 0;
    for (const std::wstring& lineText : SplitManifestText(text, L"\r\n")) {
        ++lineNumber;
        const std::wstring where = L"line " + std::to_wstring(lineNumber) + L": ";
        const std::vector<std::wstring> fields = SplitManifestText(lineText, L"=");
        if (fields.size() < 6) {
            check.faults.push_back(where + L"fewer than six fields");
            continue;
        }
        Line line;
        line.name = fields[0];
        line.md5 = fields[1];
        line.folder = fields[2];
        line.rangeStart = ParseManifestInteger(fields[3]);
        line.rangeLength = ParseManifestInteger(fields[4]);
        // Fields from the seventh on are recognised by their prefix in any order; unknown ones are
        // ignored.
        for (size_t i = 6; i < fields.size(); ++i) {
            if (fields[i].compare(0, 3, L"b2:") == 0) {
                line.hasStrongDigest = true;
                line.strongDigest = ToUtf8(fields[i].substr(3));
            } else if (fields[i].compare(0, 2, L"n:") == 0) {
                // A size that does not parse is recorded as a fault and is not enforced during
                // inflation.
                line.hasSize = ParseSize(fields[i].substr(2), &line.size);
                if (!line.hasSize) check.faults.push_back(where + line.name + L": size field is not a number");
            }
        }
        // Counts every line with six or more fields, including lines that fault later.
        ++check.files;
        if (line.hasStrongDigest) ++check.strongDigests;
        const std::wstring what = where + line.name + L": ";
        // Only the second and later copies of a name are faults; the first copy is still checked.
        if (!names.insert(line.name).second) {
            check.faults.push_back(what + L"listed twice");
            continue;
        }
        if (LeavesTree(line.folder)) {
            check.faults.push_back(what + L"folder leads out of the tree");
            continue;
        }
        const std::wstring packagePath = PackagePath(tree, line.folder);
        auto found = packages.find(packagePath);
        if (found == packages.end()) {
            auto file = std::make_unique<fw::File>();
            int64_t size = -1;
            if (!file->Open(packagePath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) || !file->GetLength(&size)) {
                file.reset();
            }
            packageSizes[packagePath] = size;
            found = packages.emplace(packagePath, std::move(file)).first;
        }
        if (!found->second) {
            check.faults.push_back(what + L"package data file missing: " + packagePath);
            continue;
        }
        const int64_t packageSize = packageSizes[packagePath];
        // Written as a subtraction so that start + length cannot overflow. For example, size 1000,
        // start 900 and length 200 fail because 200 > 100. A zero length is refused too.
        if (line.rangeStart < 0 || line.rangeLength <= 0 || line.rangeStart > packageSize ||
            line.rangeLength > packageSize - line.rangeStart) {
            check.faults.push_back(what + L"range " + std::to_wstring(line.rangeStart) + L"+" +
                                   std::to_wstring(line.rangeLength) + L" lies outside " + packagePath + L" (" +
                                   std::to_wstring(packageSize) + L" bytes)");
            continue;
        }
        const Inflated inflated = InflateRange(*found->second, line);
        if (!inflated.ok) {
            check.faults.push_back(what + inflated.fault);
            continue;
        }
        // Counts only ranges that inflated whole, even when a digest then differs.
        check.unpackedBytes += inflated.size;
        if (!trust::SameHexDigest(ToUtf8(inflated.md5), ToUtf8(line.md5))) {
            check.faults.push_back(what + L"MD5 differs from the configuration's");
        }
        if (line.hasStrongDigest && !trust::SameHexDigest(inflated.strongDigest, line.strongDigest)) {
            check.faults.push_back(what + L"BLAKE2b-256 differs from the configuration's");
        }
        // InflateRange already refuses longer output, so this catches output that is too short.
        if (line.hasSize && inflated.size != line.size) {
            check.faults.push_back(what + L"size " + std::to_wstring(inflated.size) + L" differs from the configuration's " +
                                   std::to_wstring(line.size));
        }
    }
    return check;
}
