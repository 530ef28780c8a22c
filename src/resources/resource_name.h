#pragma once

#include <string>
#include <vector>

// True when a manifest name, taken as a path relative to the game or launcher directory, stays
// inside that directory and names an ordinary file there: not empty; no drive, root, UNC or
// device prefix; folders separated by single backslashes; no "." or ".." folder; no character
// Windows forbids in file names; no reserved device name (CON, NUL, COM1, ...); no folder or
// file name ending in a dot or a space. Manifest lines are parsed whatever their names; this
// check stands before a name becomes a path.
bool IsSafeResourceName(const std::wstring& name);

// The name as the file system compares it: Windows matches file and folder names without
// regard to letter case, so two names with the same folded form open the same file.
std::wstring FoldNameCase(const std::wstring& name);

// Two names of one folder tree that would meet on disk although the manifests keep them apart:
// the same name but for letter case ("Readme.txt" and "README.txt", both downloads would open
// one file), or a file whose name is, but for letter case, a folder of another ("data" and
// "Data\a.bin"). False when there is none; otherwise true and the pair in *first and *second.
// Exact repetitions of a name are no conflict (the first entry of a name is used).
bool FindNameConflict(const std::vector<std::wstring>& names, std::wstring* first, std::wstring* second);
