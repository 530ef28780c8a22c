#pragma once

// The progress line qxpack shows on a terminal while it packs: files and bytes done, the rate
// so far and the time left at that rate. Made from numbers alone, so that it can be checked
// without a clock.

#include <cstdint>
#include <string>

#include "package_builder.h"

// For example "files 120/2000  bytes 96.0/512.0 MiB  38.4 MiB/s  left 0:11". The rate and the
// time left read "--" until a tenth of a second has passed or a byte was read.
std::wstring FormatPackProgress(const PackProgress& progress, double elapsedSeconds);
