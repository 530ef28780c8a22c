#pragma once

// Whether accounts of the machine other than the player can write the launcher's folder. The
// launcher replaces its own files, the game and the entrance from that folder; when another
// account may write there (the default for a folder made under a drive's root, where
// Authenticated Users may modify), that account can change what the player starts, and nothing
// the launcher checks afterwards defends against it. The launcher cannot mend the access list
// itself (it is not always the folder's owner, and tightening it silently would surprise an
// administrator who set it on purpose); it says so once per start where support will see it.
//
// The folder's own access list (DACL) is read and walked in the order the system checks it. An
// allowing entry counts when it grants a right that changes the folder or what is in it (see
// kFolderWriteRights) to a trustee that is not one of the trusted ones: the current user, SYSTEM,
// Administrators, the system's installer service (TrustedInstaller) and CREATOR OWNER (which
// becomes whoever creates a file, so it gives nobody a right over the player's files). An
// entry that applies only to what is created inside the folder (inherit-only) counts too: it is
// what the launcher's own files get. A denying entry that comes before an allowing one takes its
// rights away when it names the same trustee or Everyone (the system checks entries in order, and
// the first that speaks of a right decides it).
// A NULL access list lets everyone do everything; a folder whose access list cannot be read
// (a file system without access lists, a folder that is gone) gives no verdict.
//
// The decision leans towards warning: a group the player alone belongs to, or a deny for a group
// (Users, Authenticated Users) that happens to hold every other account, is still reported,
// because whether it does depends on group memberships the folder does not show. A false warning costs a line in a
// log; a missed one costs the player's files.

#include <windows.h>

#include <string>

// The rights that change a folder or what is in it: write or append data (= add a file, add a
// subfolder), delete the folder, delete what is in it, change the access list or the owner.
// GENERIC_WRITE and GENERIC_ALL are mapped to these before the check.
constexpr ACCESS_MASK kFolderWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

enum class FolderAccessVerdict {
    OnlyTrusted,     // only the trusted trustees may change the folder
    OthersMayWrite,  // another account (or a group of several) may change it
    Unknown,         // the access list could not be read
};

struct FolderAccess {
    FolderAccessVerdict verdict = FolderAccessVerdict::Unknown;
    // For OthersMayWrite: the first trustee that may write, as a SID string ("S-1-1-0"; empty
    // for a NULL access list), and the rights it holds from kFolderWriteRights.
    std::wstring trustee;
    ACCESS_MASK rights = 0;
    // For Unknown: the system's error code.
    DWORD error = ERROR_SUCCESS;
};

// Walks an access list as described above; `currentUser` is the player's SID. Pure: reads only
// what it is given.
FolderAccess JudgeFolderAccessList(bool daclPresent, const ACL* dacl, PSID currentUser);

// Reads the folder's access list and judges it for the account of the current process. The folder
// may be given with or without a trailing backslash.
FolderAccess CheckFolderAccess(const std::wstring& folder);

// The one line support reads about `folder`: empty when only trusted accounts may write it,
// otherwise a warning naming the folder, the trustee and what to do (see the README).
std::wstring DescribeFolderAccess(const std::wstring& folder, const FolderAccess& access);
