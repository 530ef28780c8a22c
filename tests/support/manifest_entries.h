#pragma once

// Manifest entries for tests, with the fields in the order a manifest line has them
// (name=md5=folder=rangeStart=rangeLength=category); fields left out are empty or 0. Header
// only: it needs the resources' records, which the support library does not link.

#include <cstdint>
#include <string>

#include "resources/resource_manifest.h"

namespace testsupport {

inline ResoureConfigInfo ManifestEntry(const std::wstring& name, const std::wstring& md5,
                                       const std::wstring& folder = L"", int64_t rangeStart = 0,
                                       int32_t rangeLength = 0, const std::wstring& category = L"") {
    ResoureConfigInfo entry;
    entry.name = name;
    entry.md5 = md5;
    entry.folder = folder;
    entry.rangeStart = rangeStart;
    entry.rangeLength = rangeLength;
    entry.category = category;
    return entry;
}

}  // namespace testsupport
