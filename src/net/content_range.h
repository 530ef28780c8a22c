#pragma once

#include <cstdint>
#include <string>

// The byte range a 206 answer says it carries, from its Content-Range header:
// "bytes FIRST-LAST/TOTAL", TOTAL possibly "*" (unknown, given as -1).
struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;   // inclusive
    int64_t total = -1;
};

// False for anything else: another unit, a missing or malformed number, a number beyond 64 bits,
// LAST before FIRST, LAST not inside a known TOTAL, or the "bytes */TOTAL" of a refused range.
// White space around the value and between the unit and the range is allowed.
bool ParseContentRange(const std::wstring& value, ContentRange* range);

// True when the answer carries exactly the bytes [start, start + length) that were asked for.
bool ContentRangeMatches(const std::wstring& value, int64_t start, uint32_t length);
