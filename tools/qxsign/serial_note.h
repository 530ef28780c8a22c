#pragma once

// The highest serial a secret key has signed, noted in a file beside the key (KEY.serial, one
// decimal number and LF), so that `qxsign sign` picks the next one by itself and refuses to
// sign a serial the launchers would refuse. Written the crash-safe way, and before the signature
// it counts: a crash in between leaves a gap in the serials, never one signed twice.

#include <cstdint>
#include <string>

std::wstring SerialNotePath(const std::wstring& secretKeyPath);

enum class SerialNoteRead { kRead, kMissing, kDamaged };
SerialNoteRead ReadSerialNote(const std::wstring& path, uint64_t* highest);
bool WriteSerialNote(const std::wstring& path, uint64_t highest);
