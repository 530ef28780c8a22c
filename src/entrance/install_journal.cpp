#include "entrance/install_journal.h"

#include <windows.h>

#include "app/text_helpers.h"
#include "entrance/launcher_package.h"
#include "framework/file.h"
#include "resources/file_store.h"

namespace {

struct StateName {
    JournalState state;
    const wchar_t* name;
};
const StateName kStateNames[] = {
    {JournalState::Staged, L"STAGED"},
    {JournalState::Swapping, L"SWAPPING"},
    {JournalState::Committed, L"COMMITTED"},
    {JournalState::Cleaning, L"CLEANING"},
    {JournalState::Reverting, L"REVERTING"},
};

const wchar_t kStateKey[] = L"state";
const wchar_t kPackageKey[] = L"package";
const wchar_t kFileKey[] = L"file";
// Never part of a file name, so a name needs no escaping.
const wchar_t kSeparator = L'|';

std::vector<std::wstring> Fields(const std::wstring& line) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    while (true) {
        const size_t end = line.find(kSeparator, start);
        fields.push_back(line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos) return fields;
        start = end + 1;
    }
}

// A name the journal may hold: one the package check accepts for a launcher file (the entrance
// only ever writes such names), and not one it holds already. Anything else means the journal
// was not written by the entrance, and following it could move or delete a file outside the
// launcher folder.
bool IsJournalName(const std::wstring& name, const std::vector<JournalEntry>& entries) {
    if (CheckLauncherFileName(name) != PackageProblem::None) return false;
    for (const JournalEntry& entry : entries) {
        if (SameFileName(entry.name, name)) return false;
    }
    return true;
}

}  // namespace

bool WriteJournal(const std::wstring& path, const InstallJournal& journal) {
    std::wstring text;
    for (const StateName& item : kStateNames) {
        if (item.state == journal.state) text += std::wstring(kStateKey) + kSeparator + item.name + L"\r\n";
    }
    text += std::wstring(kPackageKey) + kSeparator + journal.packageDigest + L"\r\n";
    for (const JournalEntry& entry : journal.entries) {
        text += std::wstring(kFileKey) + kSeparator + (entry.hadOld ? L"1" : L"0") + kSeparator + entry.md5 +
                kSeparator + entry.name + L"\r\n";
    }
    // The file store writes a temporary file, flushes it and renames it over the journal with
    // write-through: a kill at any moment leaves the previous journal or this one.
    return WriteTextFile(path, text);
}

JournalRead ReadJournal(const std::wstring& path, InstallJournal* journal) {
    if (!fw::PathPresent(path)) return JournalRead::Missing;
    std::wstring text;
    if (!ReadTextFile(path, &text)) return JournalRead::Damaged;
    InstallJournal read;
    bool stateSeen = false;
    bool packageSeen = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        const std::vector<std::wstring> fields = Fields(text.substr(start, end - start));
        start = end + 2;
        if (fields.size() == 2 && fields[0] == kStateKey) {
            for (const StateName& item : kStateNames) {
                if (fields[1] == item.name) {
                    read.state = item.state;
                    stateSeen = true;
                }
            }
        } else if (fields.size() == 2 && fields[0] == kPackageKey) {
            read.packageDigest = fields[1];
            packageSeen = true;
        } else if (fields.size() == 4 && fields[0] == kFileKey && (fields[1] == L"0" || fields[1] == L"1") &&
                   IsJournalName(fields[3], read.entries)) {
            read.entries.push_back({fields[3], fields[2], fields[1] == L"1"});
        } else {
            return JournalRead::Damaged;
        }
    }
    if (!stateSeen || !packageSeen) return JournalRead::Damaged;
    if (journal != nullptr) *journal = std::move(read);
    return JournalRead::Read;
}
