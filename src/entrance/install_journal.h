#pragma once

// The entrance's record of an installation in progress, kept in the update's working folder
// so that a run killed at any moment can be finished or undone by the next one. Every write
// replaces the whole file in one step (temporary file, flush, write-through rename), so a
// reader sees either the previous journal or the new one, never a mixture.

#include <string>
#include <vector>

enum class JournalState {
    Staged,     // every new file is staged and verified; nothing live has changed yet
    Swapping,   // files are being moved: old ones into the backup folder, staged ones into place
    Committed,  // every new file is in place, the manifest last
    Cleaning,   // the new launcher has started: the working files are being removed
    Reverting,  // the old files are being put back from the backup folder
};

struct JournalEntry {
    std::wstring name;  // relative to the launcher folder
    std::wstring md5;   // of the new content
    bool hadOld = false;  // a file stood at the name before the swap
};

struct InstallJournal {
    JournalState state = JournalState::Staged;
    std::wstring packageDigest;  // MD5 of the launcher.tmp the files came from
    std::vector<JournalEntry> entries;  // in swap order: name order, the manifest last
};

// Damaged: unreadable, a line of another form, a state or the package digest missing, or a
// file name that the package check would refuse (or one named twice). The entrance then
// follows none of it (see its recovery of a damaged journal).
enum class JournalRead { Missing, Read, Damaged };

bool WriteJournal(const std::wstring& path, const InstallJournal& journal);
JournalRead ReadJournal(const std::wstring& path, InstallJournal* journal);
