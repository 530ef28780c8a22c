/*
 * Keeps the highest signed serial in a note beside the secret key, at the key's path plus
 * ".serial". Reading accepts only one plain decimal number closed by LF (CRLF also passes) and
 * reports anything else as damaged. Writing replaces the whole file through
 * trust::ReplaceFileWith.
 */
#include "serial_note.h"

#include <limits>

#include "trust/replace_file.h"

std::wstring SerialNotePath(const std::wstring& secretKeyPath) { return secretKeyPath + L".serial"; }

SerialNoteRead ReadSerialNote(const std::wstring& path, uint64_t* highest) {
    std::string text;
    switch (trust::ReadSmallFile(path, 64, &text)) {
        case trust::SmallFileRead::kMissing: return SerialNoteRead::kMissing;
        case trust::SmallFileRead::kUnreadable: return SerialNoteRead::kDamaged;
        case trust::SmallFileRead::kRead: break;
    }
    // The note must hold a digit and its LF, so "7\n" is the shortest that passes; text without a
    // final LF is damaged.
    if (text.size() < 2 || text.back() != '\n') return SerialNoteRead::kDamaged;
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // A leading zero is refused, so "0" reads but "07" does not.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return SerialNoteRead::kDamaged;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return SerialNoteRead::kDamaged;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Refuses a digit that would take value * 10 + digit past 2^64 - 1.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return SerialNoteRead::kDamaged;
        value = value * 10 + digit;
    }
    if (highest != nullptr) *highest = value;
    return SerialNoteRead::kRead;
}

bool WriteSerialNote(const std::wstring& path, uint64_t highest) {
    return trust::ReplaceFileWith(path, std::to_string(highest) + "\n");
}
