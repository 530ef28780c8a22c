#pragma once

// A launcher installed in a real folder (with a space, "+" and "%" in its path), a launcher
// package for it written by the launcher's own writer, and the entrance run against it as a
// real process. The launcher is the stand-in (entrance-stand-in-launcher.exe): the old and the
// new launcher are copies with different tails, so every file of the update has an old and a
// new content, and the folder can be told to hold exactly the old set, exactly the new set, or
// a mixture.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/launch_argument_map.h"
#include "support/files.h"
#include "support/processes.h"
#include "trust/release_statement.h"

namespace entrancetest {

using Files = std::map<std::wstring, std::string>;  // name relative to the folder -> content

// What one start of the stand-in recorded (see stand_in_launcher.cpp).
struct LauncherStart {
    std::map<std::string, std::string> fields;
    std::string operator[](const std::string& key) const {
        const auto found = fields.find(key);
        return found == fields.end() ? std::string("<no field>") : found->second;
    }
};

// How the entrance is run: with the launcher's hand-over in its environment or without (as if
// started by hand), and the test hooks of entrance-test-hooks.exe.
struct EntranceOptions {
    bool handover = true;
    std::wstring killAt;   // ENTRANCE_TEST_KILL_AT
    std::wstring pauseAt;  // ENTRANCE_TEST_PAUSE_AT
    DWORD heldFileBoundMs = 0;  // 0: the program's own bound
    DWORD waitBoundMs = 0;      // ENTRANCE_TEST_WAIT_BOUND_MS; 0: the program's own bounds
    // The program started; empty: the folder's entrance.exe. One outside the launcher folder
    // does the work itself rather than in a copy, so its exit code is the verdict.
    std::wstring program;
};

// The release the launcher verified before it built launcher.tmp: the configuration as served,
// its statement (CONFIG.minisig) and the serial the launcher recorded in the trust file.
struct SignedRelease {
    std::string configuration;
    std::string statement;
    uint64_t serial = 0;
};

// The serial of the release every test installs, unless it says otherwise.
constexpr uint64_t kReleaseSerial = 7;

// A configuration line as qxpack writes it: name, MD5, folder, range, category, and the
// BLAKE2b-256 and size of the content.
std::string ReleaseLine(const std::wstring& name, const std::string& content, const char* category);
// The package and channel the build accepts, issued a day ago, expiring in 30 days.
trust::ReleaseStatement ReleaseStatementFor(const std::string& configuration, uint64_t serial);
// Signs with the development key pair the build made (the key built into the programs).
std::string SignWithBuildKey(const std::string& configuration, uint64_t serial);
// Signs with a key pair made for the occasion, which no program knows.
std::string SignWithStrangerKey(const std::string& configuration, uint64_t serial);

class LauncherFolder;

// One start of the entrance: the process the test started and, when that one went on in a copy
// of itself (as it does whenever there is something to install), that copy.
class EntranceRun {
public:
    // The exit code of whichever process did the work: the copy's comes from the test build's
    // trace; kUnknownExitCode at once when the shipped program went on in a copy.
    int Wait();
    // Waits until the copy has ended (call once it is known to have started).
    void WaitForCopyToEnd() const;
    bool IsRunning() const;
    // The process id of whichever process does the work (the test build reports it).
    DWORD WorkerId() const;
    // The process id of the entrance the test started.
    DWORD StartedId() const { return process_.Id(); }

    static constexpr int kUnknownExitCode = -2;

private:
    friend class LauncherFolder;
    std::wstring CopyPath() const;

    testsupport::ChildProcess process_;
    const LauncherFolder* folder_ = nullptr;
    size_t traceStart_ = 0;
};

// The player's login of every test: values holding "+", "/", "=" and "%", an empty sid and an
// empty fcext.
LaunchArgumentMap TestLogin();

class LauncherFolder {
public:
    // entranceProgram: the file in build/bin installed as entrance.exe.
    explicit LauncherFolder(const std::wstring& entranceProgram = L"entrance-test-hooks.exe");
    ~LauncherFolder();
    LauncherFolder(const LauncherFolder&) = delete;
    LauncherFolder& operator=(const LauncherFolder&) = delete;

    const std::wstring& Directory() const { return directory_; }
    // The folder that holds the launcher folder (with a backslash): what lies here is outside
    // the launcher folder, as the player's other files are.
    const std::wstring& Outside() const { return root_.Path(); }
    std::wstring WorkDirectory() const { return directory_ + L"launcher.update\\"; }
    std::wstring LauncherPath() const { return directory_ + L"launcher.exe"; }
    std::wstring EntrancePath() const { return directory_ + L"entrance.exe"; }
    std::wstring PackagePath() const { return directory_ + L"launcher.tmp"; }
    const Files& OldFiles() const { return old_; }
    const Files& NewFiles() const { return new_; }

    // The new launcher of the package ends before taking its mutex.
    void MakeNewLauncherCrash();
    // launcher.tmp with every new file that differs from the old one, in a shuffled order, and
    // the new manifest last, written by the launcher's own writer; beside it, as the launcher
    // leaves them, the signed release of the new version (Release()) and the trust file that
    // records it.
    void WritePackage();
    void WritePackageBytes(const std::string& bytes);
    // launcher.tmp alone, by the launcher's writer: these records in this order, then the
    // manifest text given.
    void WritePackageRecords(const std::vector<std::pair<std::wstring, std::string>>& records,
                             const std::string& manifest);
    // The configuration of the new version: a line per launcher file of the new set (keep.txt
    // included, the manifest not) and a game line, signed with the build's key.
    SignedRelease Release(uint64_t serial = kReleaseSerial) const;
    // The configuration of a launcher file set, with the game line.
    static std::string ReleaseConfiguration(const Files& launcherFiles);
    // The hand-off files; an empty text leaves that file out.
    void WriteHandOff(const std::string& configuration, const std::string& statement);
    // The trust file as the launcher writes it after accepting the release.
    void RecordInTrustFile(const SignedRelease& release);
    std::wstring TrustFilePath() const { return directory_ + L"release_trust.txt"; }
    // The manifest text of a file set, as the launcher writes it.
    static std::string ManifestOf(const Files& files);

    // Every file below the folder with its content.
    Files Snapshot() const;

    // "old", "new", or what is where ("mixed: a.dll new, c.dll missing, ...").
    std::string State() const;
    // Every file the manifest on disk lists has the listed digest on disk.
    bool ManifestMatchesDisk(std::string* why) const;
    bool GameUnchanged() const;
    // Entries of the launcher folder that neither file set has (launcher.tmp, working folders,
    // the copy of the entrance that did the work, once its removal has had its time).
    std::vector<std::wstring> Leftovers() const;

    // A launcher of the old version that holds the instance mutex, as one that lingers.
    void StartLingeringLauncher(testsupport::ChildProcess* launcher);
    // Lets that one end (and only that one) and waits until it has.
    void StopLingeringLauncher(testsupport::ChildProcess* launcher);
    void StartEntrance(EntranceRun* entrance, const EntranceOptions& options);
    // Runs the entrance to its end and gives its exit code (-1: it did not end).
    int RunEntrance(const EntranceOptions& options);

    // The starts the stand-ins recorded so far, oldest first.
    std::vector<LauncherStart> LauncherStarts() const;
    bool WaitForLauncherStarts(size_t count) const;
    // Stops every stand-in launcher of this folder and waits until they are gone.
    void StopLaunchers();

    // The test build's trace: one line per point passed, retry and pause (the lines since the
    // last start of the entrance).
    std::vector<std::string> Trace() const;
    bool WaitForTrace(const std::string& line) const;
    // The whole trace since the folder was made.
    std::vector<std::string> WholeTrace() const;
    // Lets a paused entrance go on.
    void Resume();

    // Where the login appears in a file under the launcher folder or %TEMP%; empty when nowhere.
    std::string LoginFoundInFiles() const;

private:
    std::wstring Control(const wchar_t* name) const { return control_ + name; }
    void WriteLauncherPackageOnly(const std::vector<std::pair<std::wstring, std::string>>& records,
                                  const std::string& manifestText);
    void SetEntranceEnvironment(const EntranceOptions& options);

    size_t traceStart_ = 0;
    testsupport::TempFolder root_{L"entrance"};
    std::wstring directory_;
    std::wstring control_;
    Files old_;
    Files new_;
    Files game_;
};

// Where the login appears in the registry (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE\Software);
// empty when nowhere.
std::string LoginFoundInRegistry();

}  // namespace entrancetest
