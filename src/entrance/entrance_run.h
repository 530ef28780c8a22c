#pragma once

// The entrance program's work: installing launcher.tmp, the launcher's own updated files, so
// that a kill at any moment leaves a launcher that starts, and starting the launcher again with
// the player's login.
//
// One run, in order: one entrance per launcher folder at a time (a named mutex); recovery of an
// earlier run from its journal; the package checked before anything is touched; every file
// staged and verified; the journal written (STAGED); a wait, never a kill, until the launcher
// that started the entrance is gone, after which the entrance holds the launcher's instance
// mutex itself so that a launcher started meanwhile exits silently; the swap (SWAPPING): for
// each file in name order, launcher_manifest.txt last, a backup of the old file and the staged
// one into its place; COMMITTED; the new launcher started and watched until it holds its mutex
// (when it ends before, REVERTING: the old files go back and the old launcher is started);
// CLEANING: launcher.tmp, the backups and the staged files removed, the journal last.
//
// Because the manifest moves last, every interrupted state still holds the old
// launcher_manifest.txt, so a launcher started by hand in between finds itself out of date and
// updates again. The backup of a file is a second name of it (or a copy) made before the staged
// file replaces it in one step, so no file is ever missing either. Every journal state can be
// met again by the next run: STAGED is dropped and the installation starts afresh; SWAPPING is
// finished when every file still to move has its verified staged copy, else undone; REVERTING
// is undone to the end; COMMITTED starts and watches the launcher; CLEANING finishes cleaning.

#include <windows.h>

#include <functional>
#include <string>

#include "handover/restart_handover.h"

// How long another entrance of the same folder is waited for (it may itself wait for the
// launcher and retry held files), and how long a program holding the launcher's instance mutex.
constexpr DWORD kFolderLockBoundMs = 5 * 60 * 1000;
constexpr DWORD kInstanceMutexBoundMs = 2 * 60 * 1000;

// The arguments that ask the folder's entrance to remove the copy a finished run leaves: the
// number of its file, entrance-<number>.exe, and the process that runs from it.
inline constexpr wchar_t kRemoveCopyArgument[] = L"REMOVE_COPY";
inline constexpr wchar_t kCopyProcessArgument[] = L"COPY_PROCESS";

// Exit codes of entrance.exe.
enum EntranceExitCode {
    kEntranceDone = 0,            // installed, or nothing to install; the launcher started or the player told
    kEntranceInvalidPackage = 2,  // the package was not installable: deleted, nothing else changed
    kEntranceNotApplied = 3,      // a file stayed held, or staging failed: nothing changed, box shown
    kEntranceRolledBack = 4,      // the new launcher ended before taking its mutex: old files back
    kEntranceContinued = 5,       // the work goes on in a copy of the entrance (see RunEntrance)
};

struct EntranceSettings {
    std::wstring launcherDirectory;  // where launcher.tmp and the launcher's files lie, with a backslash
    std::wstring entrancePath;       // the entrance handed to the launcher as ENTRANCE
    std::wstring runningImage;       // the file this process runs from
    bool hasHandover = false;        // the launcher's path and the login came with the environment
    RestartHandover handover;
    DWORD heldFileBoundMs = 0;       // how long a held file is retried
    DWORD folderLockBoundMs = kFolderLockBoundMs;        // how long another entrance is waited for
    DWORD instanceMutexBoundMs = kInstanceMutexBoundMs;  // how long the launcher's mutex is
    DWORD pollMs = 50;               // how often a lingering launcher is looked at
    // Shows a message to the player and returns when it was dismissed.
    std::function<void(const std::wstring& text)> showBox;
};

// An entrance that runs from the launcher folder, with something to install or recover, first
// copies itself into the update's working folder and continues there (passing the hand-over on
// and naming itself with ENTRANCE=), and ends: a running program cannot be replaced, and
// renaming it away would leave a moment without entrance.exe, after which nothing could finish
// the update. It does so before it waits for another entrance of the folder, so that no
// waiting entrance runs from the file the working one may replace. At its end the copy starts
// the folder's entrance with REMOVE_COPY= and COPY_PROCESS= (RemoveEntranceCopy), since a
// running program cannot delete its own image; a copy that was killed is removed by the next
// run. Every wait is bounded: past the bound the player is told and nothing is changed.
int RunEntrance(const EntranceSettings& settings);

// The number N of a copy's file name entrance-N.exe; 0 for any other name.
DWORD CopyNumber(const std::wstring& leaf);

// Waits (bounded) until the process copyProcessId has ended, then removes the copy
// launcher.update\run\entrance-<copyNumber>.exe of the launcher folder, any other copy there
// that can be deleted (one of a killed run), and the working folders it leaves empty. True
// when the copy is gone.
bool RemoveEntranceCopy(const std::wstring& launcherDirectory, DWORD copyNumber, DWORD copyProcessId);

// The launcher instance mutex exists, or exists but this process may not open it.
bool LauncherInstanceMutexExists();
