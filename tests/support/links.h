#pragma once

// Links inside folders under test, made the way another program of the player's machine would
// make them: a junction (a mount-point reparse point set with FSCTL_SET_REPARSE_POINT), and
// where the system has no junctions, a symbolic link made on the Linux side of the folder.
//
// Wine 8 (Debian 12) has neither junctions (FSCTL_SET_REPARSE_POINT fails with
// ERROR_NOT_SUPPORTED) nor symbolic links of its own (CreateSymbolicLinkW reports success and
// makes nothing). A symbolic link to a folder made on the Linux side is shown to programs as a
// folder with FILE_ATTRIBUTE_REPARSE_POINT, and everything done beneath it lands in the folder
// it points to, as beneath a junction: that is the closest real stand-in, and what these helpers
// fall back to. A Linux symbolic link to a file is shown as a plain file. Wine cannot remove a
// Linux symbolic link to a folder (RemoveDirectoryW follows it): RemoveLink does it on the
// Linux side.

#include <map>
#include <string>

namespace testsupport {

enum class LinkKind { None, Junction, LinuxSymbolicLink };

// Makes `link` (which must not exist) lead to the folder `target` (which must): a junction where
// the system has them, else a Linux symbolic link. The kind made, None when neither could be.
LinkKind MakeFolderLink(const std::wstring& link, const std::wstring& target);

// A Linux symbolic link at `link` to `target` (file or folder), made by /bin/ln through Wine's
// own start of Linux programs. False outside Wine or when ln failed.
bool MakeLinuxSymbolicLink(const std::wstring& link, const std::wstring& target);

// Removes the link at the path itself (a junction or a Linux symbolic link), never what it
// leads to; false when the path is no link or it stayed.
bool RemoveLink(const std::wstring& path);

// True when the system shows the path itself (not what it leads to) as a reparse point.
bool IsReparsePoint(const std::wstring& path);

const char* LinkKindName(LinkKind kind);

// Every file below `folder` (given with its trailing backslash), by its name relative to it, with
// its contents. A link is listed as a file and never entered, so a link out of the folder cannot
// bring in what lies elsewhere.
std::map<std::wstring, std::string> FilesBelow(const std::wstring& folder);

}  // namespace testsupport
