#include "entrance/entrance_run.h"

#include <algorithm>
#include <vector>

#include "app/digest.h"
#include "app/instance_mutex.h"
#include "app/launch_arguments.h"
#include "app/process_start.h"
#include "app/text_helpers.h"
#include "entrance/entrance_texts.h"
#include "entrance/file_moves.h"
#include "entrance/install_journal.h"
#include "entrance/launcher_package.h"
#include "entrance/package_release.h"
#include "entrance/test_hooks.h"
#include "framework/file.h"
#include "framework/log.h"
#include "app/log_arguments.h"
#include "framework/scoped_handle.h"
#include "resources/file_store.h"
#include "resources/resource_manifest.h"
#include "trust/release_check.h"

namespace {

// Prefix of the per-folder mutex; the MD5 of the upper-cased folder follows, since a mutex
// name may not hold backslashes.
const wchar_t kFolderMutexPrefix[] = L"ZornEntrance.";
// In the working folder: left by a run that failed (a package that was not installable, or a
// launcher that would not start), so that a second failure in a row ends with a box instead of
// starting the old launcher, which would only update and restart again.
const wchar_t kFailureMarkerName[] = L"failed.txt";
const wchar_t kJournalName[] = L"journal.txt";
const wchar_t kStagingName[] = L"staging\\";
const wchar_t kBackupName[] = L"backup\\";
const wchar_t kCopyFolderName[] = L"run\\";

const char* JournalStateName(JournalState state) {
    switch (state) {
    case JournalState::Staged: return "STAGED";
    case JournalState::Swapping: return "SWAPPING";
    case JournalState::Committed: return "COMMITTED";
    case JournalState::Cleaning: return "CLEANING";
    case JournalState::Reverting: return "REVERTING";
    }
    return "unknown";
}

bool IsInside(const std::wstring& path, const std::wstring& folder) {
    return path.size() > folder.size() && SameFileName(path.substr(0, folder.size()), folder);
}

std::wstring UpperCase(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

class Installer {
public:
    explicit Installer(const EntranceSettings& settings)
        : s_(settings),
          work_(UpdateWorkDirectory(settings.launcherDirectory)),
          journalPath_(work_ + kJournalName),
          staging_(work_ + kStagingName),
          backup_(work_ + kBackupName),
          package_(LauncherPackagePath(settings.launcherDirectory)) {}

    int Run() {
        // A working folder that is a link (or lies beneath one) would have every file of the
        // update written, moved and removed wherever it leads: nothing is done there at all.
        if (PassesLink(work_)) {
            s_.showBox(kTextUpdateFailed);
            return kEntranceNotApplied;
        }
        // Before any wait: an entrance waiting here would keep the file it runs from, which the
        // working entrance may have to replace. The copy takes the folder lock itself.
        if (MustRunFromCopy() && ContinueInCopy()) return kEntranceContinued;
        const int code = RunLocked();
        if (IsInside(s_.runningImage, work_ + kCopyFolderName)) StartCopyRemoval();
        return code;
    }

private:
    int RunLocked() {
        fw::UniqueHandle folderLock = LockFolder();
        if (!folderLock) {
            fw::Log("entrance: another entrance of this folder kept its lock past ", s_.folderLockBoundMs, " ms");
            s_.showBox(kTextWaitedTooLong);
            return kEntranceNotApplied;
        }
        // The link may have been made while this run waited.
        if (PassesLink(work_)) {
            s_.showBox(kTextUpdateFailed);
            return kEntranceNotApplied;
        }
        EntranceTrace(L"working " + std::to_wstring(::GetCurrentProcessId()));
        int code = kEntranceDone;
        if (Recover(&code)) return code;
        return Install();
    }

    // Waits, at most folderLockBoundMs, for any other entrance of this launcher folder; one
    // killed meanwhile leaves the mutex abandoned, which counts as free (its journal tells the
    // rest). An empty handle when the lock was not had.
    fw::UniqueHandle LockFolder() {
        const std::wstring name = kFolderMutexPrefix + Md5Hex(ToUtf8(UpperCase(s_.launcherDirectory)));
        fw::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!mutex) return mutex;
        EntrancePoint("locking");
        const DWORD waited = ::WaitForSingleObject(mutex.Get(), s_.folderLockBoundMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) mutex.Close();
        return mutex;
    }

    // The folder's entrance removes this copy once it has ended: a running program cannot
    // delete its own image. Started last, so it waits only for this process to end.
    void StartCopyRemoval() {
        if (!SameFileName(DirectoryOfPath(s_.entrancePath), s_.launcherDirectory)) {
            fw::Log("entrance: no entrance in the launcher folder removes this copy");
            return;
        }
        // The copy is named after the process that made it: entrance-<number>.exe.
        const std::wstring leaf = s_.runningImage.substr(s_.runningImage.find_last_of(L'\\') + 1);
        const DWORD number = CopyNumber(leaf);
        if (number == 0) return;
        const std::wstring commandLine = L"\"" + s_.entrancePath + L"\" " + kRemoveCopyArgument + L"=" +
                                         std::to_wstring(number) + L" " + kCopyProcessArgument + L"=" +
                                         std::to_wstring(::GetCurrentProcessId());
        const bool started = StartProgram(s_.entrancePath, commandLine, s_.launcherDirectory, nullptr);
        fw::Log("entrance: removal of this copy by ", s_.entrancePath, started ? ": started" : ": could not be started");
    }

    // True when a part of the path below the launcher folder is a link (a reparse point); the
    // test build's trace names it.
    bool PassesLink(const std::wstring& path) const {
        std::wstring link;
        if (!FindLinkOnPath(s_.launcherDirectory, path, &link)) return false;
        EntranceTrace(L"link " + link);
        return true;
    }

    bool MustRunFromCopy() const {
        return IsInside(s_.runningImage, s_.launcherDirectory) && !IsInside(s_.runningImage, work_) &&
               (fw::PathPresent(package_) || fw::PathPresent(journalPath_));
    }

    // Starts a copy of this program from the working folder to do the work. False when that
    // could not be done; this process then does the work itself.
    bool ContinueInCopy() {
        const std::wstring folder = work_ + kCopyFolderName;
        // Copies of earlier runs that were killed; a copy still running cannot be deleted and
        // stays.
        for (const std::wstring& name : FilesBelow(folder)) ::DeleteFileW((folder + name).c_str());
        CreateDirectories(folder);
        const std::wstring copy = folder + L"entrance-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
        if (!::CopyFileW(s_.runningImage.c_str(), copy.c_str(), FALSE)) return false;
        const std::wstring commandLine = L"\"" + copy + L"\" " + MakeEntranceCopyArguments(s_.entrancePath);
        // The copy inherits the hand-over as this process did, and nothing else does.
        if (s_.hasHandover && !SetRestartHandover(s_.handover)) return false;
        fw::UniqueHandle process;
        const bool started = StartProgram(copy, commandLine, s_.launcherDirectory, &process);
        ClearRestartHandover();
        fw::Log("entrance: continues in a copy of itself, ", copy, started ? ": started" : ": could not be started");
        if (started) EntranceTrace(L"continued " + std::to_wstring(::GetProcessId(process.Get())));
        return started;
    }

    // Finishes or undoes what an earlier run left. True when that ended this run too (code set).
    bool Recover(int* code) {
        InstallJournal journal;
        switch (ReadJournal(journalPath_, &journal)) {
            case JournalRead::Missing:
                // A finished run (whose copy of the entrance could not remove itself) or a run
                // killed before its first journal: nothing of it is needed.
                DropWorkFiles();
                return false;
            case JournalRead::Damaged:
                fw::Log("entrance: the journal of an earlier run is damaged: backups go back, the installation starts afresh");
                // Never written so by the entrance; files moved aside go back where nothing
                // stands now, and the installation starts afresh.
                if (!HoldInstanceMutex()) {
                    *code = WaitedTooLong();
                    return true;
                }
                RestoreOrphanBackups();
                DropWorkFiles();
                ::DeleteFileW(journalPath_.c_str());
                ReleaseInstanceMutex();
                return false;
            case JournalRead::Read:
                break;
        }
        EntrancePoint("recovery");
        fw::Log("entrance: an earlier run left its journal in state ", JournalStateName(journal.state));
        switch (journal.state) {
            case JournalState::Staged:
                DropWorkFiles();
                ::DeleteFileW(journalPath_.c_str());
                return false;
            case JournalState::Swapping:
                // Left as it is while the mutex stays held: the next run finishes it.
                if (!HoldInstanceMutex()) {
                    *code = WaitedTooLong();
                    return true;
                }
                if (StagedFilesComplete(journal)) {
                    if (!SwapAll(journal)) {
                        *code = Revert(&journal, kTextFilesHeld, kEntranceNotApplied);
                        return true;
                    }
                    *code = Commit(&journal);
                } else {
                    *code = Revert(&journal, nullptr, kEntranceRolledBack);
                }
                return true;
            case JournalState::Reverting:
                if (!HoldInstanceMutex()) {
                    *code = WaitedTooLong();
                    return true;
                }
                *code = Revert(&journal, nullptr, kEntranceRolledBack);
                return true;
            case JournalState::Committed:
                *code = AfterCommit(&journal);
                return true;
            case JournalState::Cleaning:
                CleanUp(journal);
                return false;
        }
        return false;
    }

    int Install() {
        if (!fw::PathPresent(package_)) return NothingToInstall();
        LauncherPackage package;
        PackageReleaseCheck release;
        PackageProblem problem = ReadLauncherPackage(package_, s_.launcherDirectory, &package);
        // The package as the launcher left it must also be the release the publisher signed.
        if (problem == PackageProblem::None) {
            release = CheckPackageRelease(package_, s_.launcherDirectory, package, trust::CurrentUnixTime());
            problem = release.problem;
        }
        fw::Log("entrance: launcher.tmp checked: ", problem == PackageProblem::None ? "installable, " + std::to_string(package.records.size()) + " files" : "refused, problem " + std::to_string(static_cast<int>(problem)));
        if (problem != PackageProblem::None) {
            EntranceTrace(std::wstring(L"refused ") + AnsiToWide(PackageProblemName(problem)));
            DeletePackage();
            return AfterFailure(kEntranceInvalidPackage);
        }

        EntrancePoint("before-staging");
        fw::RemoveFolderTree(staging_);
        for (size_t i = 0; i < package.records.size(); ++i) {
            const LauncherPackageRecord& record = package.records[i];
            if (PassesLink(staging_ + record.name) ||
                !StageRecord(package_, record, staging_ + record.name, release.strongDigests[i])) {
                fw::Log("entrance: ", record.name, " could not be staged, win32 error ", ::GetLastError());
                DropWorkFiles();
                s_.showBox(kTextUpdateFailed);
                return kEntranceNotApplied;
            }
            EntrancePoint("staged-file");
        }

        InstallJournal journal;
        journal.packageDigest = package.digest;
        for (const LauncherPackageRecord& record : package.records) {
            journal.entries.push_back({record.name, record.md5, fw::PathPresent(s_.launcherDirectory + record.name)});
        }
        // Name order, the manifest (the package's last record) after every other file.
        std::sort(journal.entries.begin(), journal.entries.end() - 1,
                  [](const JournalEntry& a, const JournalEntry& b) { return a.name < b.name; });
        if (!SaveJournal(&journal, JournalState::Staged)) {
            DropWorkFiles();
            s_.showBox(kTextUpdateFailed);
            return kEntranceNotApplied;
        }
        EntrancePoint("staged");

        if (!HoldInstanceMutex()) {
            // Nothing was moved yet: the staged files go, launcher.tmp stays for the next run.
            DropWorkFiles();
            ::DeleteFileW(journalPath_.c_str());
            return WaitedTooLong();
        }
        if (!SaveJournal(&journal, JournalState::Swapping)) {
            ReleaseInstanceMutex();
            DropWorkFiles();
            ::DeleteFileW(journalPath_.c_str());
            s_.showBox(kTextUpdateFailed);
            return kEntranceNotApplied;
        }
        EntrancePoint("swapping");
        if (!SwapAll(journal)) return Revert(&journal, kTextFilesHeld, kEntranceNotApplied);
        return Commit(&journal);
    }

    // After a swap that completed: the new files are the launcher now.
    int Commit(InstallJournal* journal) {
        // Should even this write fail, the journal still says SWAPPING with every file in
        // place, which the next run finishes the same way.
        SaveJournal(journal, JournalState::Committed);
        EntrancePoint("committed");
        return AfterCommit(journal);
    }

    int AfterCommit(InstallJournal* journal) {
        ReleaseInstanceMutex();
        if (s_.hasHandover && !StartLauncherAndWatch()) {
            // It ended before taking its mutex: it cannot start on these files. The old ones
            // go back, with the mutex held again so that nobody starts on half of them; while
            // another program keeps it, the journal stays COMMITTED for the next run.
            if (!HoldInstanceMutex()) return WaitedTooLong();
            return Revert(journal, nullptr, kEntranceRolledBack);
        }
        ::DeleteFileW((work_ + kFailureMarkerName).c_str());
        // From here on the backups are not needed any more, and a run that finds this state
        // only finishes removing them.
        SaveJournal(journal, JournalState::Cleaning);
        EntrancePoint("cleaning");
        CleanUp(*journal);
        if (!s_.hasHandover) s_.showBox(kTextInstalledStartAgain);
        return kEntranceDone;
    }

    // Puts every old file back. With heldText the player is told that and nothing is started;
    // otherwise this counts as a failed update (AfterFailure).
    int Revert(InstallJournal* journal, const wchar_t* heldText, int code) {
        SaveJournal(journal, JournalState::Reverting);
        EntrancePoint("reverting");
        if (!PutBackAll(*journal)) {
            // Still held: the journal stays REVERTING and the next run goes on putting back.
            ReleaseInstanceMutex();
            s_.showBox(kTextFilesHeld);
            return kEntranceNotApplied;
        }
        CleanUp(*journal);
        ReleaseInstanceMutex();
        if (heldText != nullptr) {
            s_.showBox(heldText);
            return code;
        }
        return AfterFailure(code);
    }

    // A failed update: the old launcher is started again, unless the previous run failed too
    // (or there is no launcher to start): then the player is told instead.
    int AfterFailure(int code) {
        const std::wstring marker = work_ + kFailureMarkerName;
        const bool failedBefore = fw::PathPresent(marker);
        fw::Log("entrance: the update failed (code ", code, "), the previous one too ", failedBefore, ", hand-over ", s_.hasHandover);
        WriteTextFile(marker, L"1");
        if (failedBefore || !s_.hasHandover) {
            s_.showBox(kTextUpdateFailed);
        } else {
            StartLauncher(nullptr);
        }
        return code;
    }

    int NothingToInstall() {
        if (s_.hasHandover) {
            StartLauncher(nullptr);
        } else {
            s_.showBox(kTextStartGameAgain);
        }
        return kEntranceDone;
    }

    // Every file not yet in place has its verified staged copy, and every file already moved
    // is the new content: then the swap can be finished.
    bool StagedFilesComplete(const InstallJournal& journal) const {
        for (const JournalEntry& entry : journal.entries) {
            const std::wstring staged = staging_ + entry.name;
            const std::wstring& digest = entry.md5;
            if (fw::PathPresent(staged) ? FileMd5(staged) != digest
                                          : FileMd5(s_.launcherDirectory + entry.name) != digest) {
                return false;
            }
        }
        return true;
    }

    // Moves every staged file into place; an entry whose staged file is gone is in place
    // already. The same steps serve a first swap and one that a kill interrupted.
    bool SwapAll(const InstallJournal& journal) {
        for (const JournalEntry& entry : journal.entries) {
            const std::wstring staged = staging_ + entry.name;
            const std::wstring target = s_.launcherDirectory + entry.name;
            const std::wstring backup = backup_ + entry.name;
            // Nothing is moved through a link made since the package was checked.
            if (PassesLink(staged) || PassesLink(target) || PassesLink(backup)) return false;
            if (!fw::PathPresent(staged)) continue;
            if (fw::PathPresent(target) && !fw::PathPresent(backup)) {
                // Only when no copy could be made does this program replace its own running
                // image, which can be renamed away but not replaced in place.
                const bool ownImage = SameFileName(target, s_.runningImage);
                if (!(ownImage ? MoveHeldFile(target, backup, s_.heldFileBoundMs)
                               : BackUpHeldFile(target, backup, s_.heldFileBoundMs))) {
                    fw::Log("entrance: ", entry.name, " stayed held: it could not be backed up, win32 error ", ::GetLastError());
                    return false;
                }
                EntrancePoint("between-renames");
            }
            if (!MoveHeldFile(staged, target, s_.heldFileBoundMs)) {
                fw::Log("entrance: ", entry.name, " stayed held: the new file could not take its place, win32 error ", ::GetLastError());
                return false;
            }
            EntrancePoint("swapped-file");
            if (entry.name == kLauncherManifestFileName) EntrancePoint("manifest-swapped");
        }
        return true;
    }

    // Undoes the swap in reverse order: backups go back over the new files, new files that
    // had no old one are removed. A file not yet replaced (its staged copy is still there) is
    // the old one: only its backup goes.
    bool PutBackAll(const InstallJournal& journal) {
        bool complete = true;
        for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
            const std::wstring target = s_.launcherDirectory + entry->name;
            const std::wstring backup = backup_ + entry->name;
            const bool replaced = !fw::PathPresent(staging_ + entry->name);
            bool done = true;
            if (PassesLink(target) || PassesLink(backup) || PassesLink(staging_ + entry->name)) {
                // Left as it is: the next run tries again, and never through the link.
                done = false;
            } else if (!replaced && fw::PathPresent(target)) {
                // Only a second name of the file in place; when its holder keeps even that from
                // going, the next run removes it.
                ::DeleteFileW(backup.c_str());
            } else if (fw::PathPresent(backup)) {
                done = MoveHeldFile(backup, target, s_.heldFileBoundMs);
            } else if (!entry->hadOld && fw::PathPresent(target)) {
                done = DeleteHeldFile(target, s_.heldFileBoundMs);
            }
            complete = complete && done;
            EntrancePoint("put-back-file");
        }
        return complete;
    }

    // Moves files of the backup folder back where nothing stands now.
    void RestoreOrphanBackups() {
        for (const std::wstring& name : FilesBelow(backup_)) {
            if (PassesLink(backup_ + name) || PassesLink(s_.launcherDirectory + name)) continue;
            if (!fw::PathPresent(s_.launcherDirectory + name)) {
                MoveHeldFile(backup_ + name, s_.launcherDirectory + name, s_.heldFileBoundMs);
            }
        }
    }

    // launcher.tmp (only the one these files came from: a launcher may have left a newer one
    // meanwhile), the backups, the staged files, and the journal last.
    void CleanUp(const InstallJournal& journal) {
        if (FileMd5(package_) == journal.packageDigest) DeletePackage();
        EntrancePoint("cleaned-package");
        fw::RemoveFolderTree(backup_);
        EntrancePoint("cleaned-backups");
        fw::RemoveFolderTree(staging_);
        ::DeleteFileW(journalPath_.c_str());
        ::RemoveDirectoryW(work_.c_str());  // only when empty: the failure marker may stay
    }

    // launcher.tmp with the hand-off files the launcher left beside it, those first: a run ended
    // in between leaves launcher.tmp, which the next run checks and removes again.
    void DeletePackage() {
        DeleteHeldFile(LauncherPackageStatementPath(s_.launcherDirectory), s_.heldFileBoundMs);
        DeleteHeldFile(LauncherPackageConfigurationPath(s_.launcherDirectory), s_.heldFileBoundMs);
        DeleteHeldFile(package_, s_.heldFileBoundMs);
    }

    void DropWorkFiles() {
        fw::RemoveFolderTree(staging_);
        fw::RemoveFolderTree(backup_);
        ::RemoveDirectoryW(work_.c_str());
    }

    bool SaveJournal(InstallJournal* journal, JournalState state) {
        journal->state = state;
        const bool written = WriteJournal(journalPath_, *journal);
        fw::Log("entrance: journal ", JournalStateName(state), written ? " written" : " could not be written");
        return written;
    }

    // Waits, at most instanceMutexBoundMs, until no launcher holds the instance mutex, then
    // holds it: a launcher started meanwhile finds it and exits silently instead of running on
    // half-replaced files. False, with the reason logged, when the bound passed.
    bool HoldInstanceMutex() {
        const ULONGLONG start = ::GetTickCount64();
        while (!instanceMutex_) {
            fw::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kInstanceMutexName));
            if (mutex && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                instanceMutex_ = std::move(mutex);
                return true;
            }
            mutex.Close();
            if (::GetTickCount64() - start >= s_.instanceMutexBoundMs) {
                fw::Log("entrance: the launcher's instance mutex stayed held past ", s_.instanceMutexBoundMs, " ms");
                return false;
            }
            EntrancePoint("waiting");
            ::Sleep(s_.pollMs);
        }
        return true;
    }

    // The instance mutex stayed held: nothing was changed by this run (what a journal says is
    // finished by the next one), and the player is told.
    int WaitedTooLong() {
        s_.showBox(kTextWaitedTooLong);
        return kEntranceNotApplied;
    }

    void ReleaseInstanceMutex() { instanceMutex_.Close(); }

    // Starts the launcher with LAUNCHER_REBOOT, this entrance and the login; the process
    // handle goes to *process when asked for.
    bool StartLauncher(fw::UniqueHandle* process) {
        const std::wstring& path = s_.handover.launcherPath;
        const std::wstring commandLine = MakeRestartCommandLine(s_.handover, s_.entrancePath);
        const bool started = StartProgram(path, commandLine, DirectoryOfPath(path), process);
        const DWORD error = ::GetLastError();
        fw::Log("entrance: launcher start: ", ArgumentsForLog(commandLine), started ? ": started" : ": failed, win32 error ", started ? std::string() : std::to_string(error));
        return started;
    }

    // True once the instance mutex exists; false when the launcher could not be started or
    // ended without it.
    bool StartLauncherAndWatch() {
        fw::UniqueHandle process;
        if (!StartLauncher(&process)) return false;
        while (true) {
            if (LauncherInstanceMutexExists()) return true;
            if (::WaitForSingleObject(process.Get(), s_.pollMs) == WAIT_OBJECT_0) {
                const bool took = LauncherInstanceMutexExists();
                fw::Log("entrance: the launcher ended ", took ? "after" : "before", " taking its mutex");
                return took;
            }
        }
    }

    const EntranceSettings& s_;
    const std::wstring work_;
    const std::wstring journalPath_;
    const std::wstring staging_;
    const std::wstring backup_;
    const std::wstring package_;
    fw::UniqueHandle instanceMutex_;
};

}  // namespace

bool LauncherInstanceMutexExists() {
    fw::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kInstanceMutexName));
    return mutex || ::GetLastError() == ERROR_ACCESS_DENIED;
}

DWORD CopyNumber(const std::wstring& leaf) {
    const std::wstring prefix = L"entrance-";
    const std::wstring suffix = L".exe";
    if (leaf.size() <= prefix.size() + suffix.size() || leaf.compare(0, prefix.size(), prefix) != 0 ||
        leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::wstring digits = leaf.substr(prefix.size(), leaf.size() - prefix.size() - suffix.size());
    if (digits.size() > 9 || digits.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
    return static_cast<DWORD>(wcstoul(digits.c_str(), nullptr, 10));
}

bool RemoveEntranceCopy(const std::wstring& launcherDirectory, DWORD copyNumber, DWORD copyProcessId) {
    fw::UniqueHandle copy(::OpenProcess(SYNCHRONIZE, FALSE, copyProcessId));
    if (copy) ::WaitForSingleObject(copy.Get(), kFolderLockBoundMs);
    const std::wstring work = UpdateWorkDirectory(launcherDirectory);
    const std::wstring folder = work + kCopyFolderName;
    const std::wstring image = folder + L"entrance-" + std::to_wstring(copyNumber) + L".exe";
    const bool removed = !FindLinkOnPath(launcherDirectory, image, nullptr) &&
                         DeleteHeldFile(image, kHeldFileBoundMs);
    // Copies of runs that were killed meanwhile; one still running cannot be deleted and stays
    // for its own removal.
    if (!FindLinkOnPath(launcherDirectory, folder, nullptr)) {
        for (const std::wstring& name : FilesBelow(folder)) {
            if (CopyNumber(name) != 0) ::DeleteFileW((folder + name).c_str());
        }
    }
    // Only when empty: another entrance may have started its own copy meanwhile.
    ::RemoveDirectoryW(folder.c_str());
    ::RemoveDirectoryW(work.c_str());
    fw::Log("entrance: the copy ", image, removed ? " was removed" : " could not be removed");
    EntranceTrace((removed ? L"removed copy " : L"copy stays ") + std::to_wstring(copyNumber));
    return removed;
}

int RunEntrance(const EntranceSettings& settings) {
    Installer installer(settings);
    return installer.Run();
}
