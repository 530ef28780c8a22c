#pragma once

// Checks a served tree against its configuration the way a launcher would download it: every
// line's byte range lies inside its package data file (TREE\<folder>\qx_game.qxpkg), the range
// is whole gzip members that end exactly at its end, and what they inflate to has the line's
// MD5 digest, and when the line has them the 7th field's BLAKE2b-256 digest ("b2:<hex>") and the
// 8th field's size ("n:<bytes>"; inflating stops one byte past it). A name listed twice, a line
// with fewer than six fields, or a folder that leads out of the tree is a fault too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TreeCheck {
    int64_t files = 0;          // lines checked
    int64_t unpackedBytes = 0;  // what they inflate to
    int64_t strongDigests = 0;  // lines that carry a b2: field
    std::vector<std::wstring> faults;  // one line each; empty when the tree holds
};

// `configuration` is the configuration's bytes (UTF-8), `tree` the served folder the package
// data files lie under (with or without a trailing backslash).
TreeCheck CheckServedTree(std::string_view configuration, const std::wstring& tree);
