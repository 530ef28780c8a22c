#include "entrance/entrance_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "handover/restart_handover.h"
#include "app/text_helpers.h"
#include "entrance/entrance_run.h"
#include "handover/launcher_package.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/resource_manager.h"
#include "resources/resource_manifest.h"
#include "support/login_search.h"
#include "secret_key.h"
#include "signer.h"
#include "trust/blake2b.h"
#include "trust/built_in_trust.h"
#include "trust/trust_file.h"

namespace entrancetest {

using namespace testsupport;

namespace {

const wchar_t kStandInProgram[] = L"entrance-stand-in-launcher.exe";

std::string StandInTail(const std::string& version, const std::string& mode) {
    return "\nSTAND-IN|" + version + "|" + mode + "\n";
}

// Lists every file except the manifest itself, plus keep.txt with keptContent, each with the MD5
// of its bytes in the map's order, then serializes the list.
std::wstring ManifestText(const Files& files, const std::string& keptContent) {
    ResoureConfigList entries;
    Files listed = files;
    listed.erase(L"launcher_manifest.txt");
    listed[L"keep.txt"] = keptContent;
    for (const auto& file : listed) {
        ResoureConfigInfo entry;
        entry.name = file.first;
        entry.md5 = Md5Hex(file.second);
        entries.push_back(entry);
    }
    std::wstring text;
    SerializeResourceList(entries, &text);
    return text;
}

// Uses EXPECT because it returns a value; on a failure the test is marked failed and the default
// key is returned.
SecretKey ReadBuildKey() {
    SecretKey key;
    std::string text;
    EXPECT_TRUE(ReadBytes(std::wstring(TROVAN_TEST_DEV_KEY_DIR) + L"\\dev.key", &text));
    EXPECT_EQ(ParseSecretKeyFile(text, "", &key), SecretKeyRead::kOk);
    return key;
}

// Signs over a statement from ReleaseStatementFor; if signing fails, the test is marked failed and
// an empty string is returned.
std::string SignWith(const SecretKey& key, const std::string& configuration, uint64_t serial) {
    std::string file;
    EXPECT_TRUE(SignConfiguration(key, configuration, ReleaseStatementFor(configuration, serial), &file));
    return file;
}

// Recursive; each file is keyed by its path below the first folder, e.g. data\b.dat. folder must
// end in a backslash, and directories get no entries of their own.
void CollectFiles(const std::wstring& folder, const std::wstring& prefix, Files* files) {
    for (const std::wstring& leaf : ListFolder(folder)) {
        const std::wstring path = folder + leaf;
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            CollectFiles(path + L"\\", prefix + leaf + L"\\", files);
        } else {
            (*files)[prefix + leaf] = ReadBytes(path);
        }
    }
}

}  // namespace

// One configuration line of '='-separated fields: name, MD5, 1, 0, size plus 20, category, "b2:"
// with the BLAKE2b-256 hex, and "n:" with the size, ended by CRLF. "kept" has size 4, so its line
// holds 24 and n:4.
std::string ReleaseLine(const std::wstring& name, const std::string& content, const char* category) {
    return ToUtf8(name) + "=" + ToUtf8(Md5Hex(content)) + "=1=0=" + std::to_string(content.size() + 20) + "=" +
           category + "=b2:" + trust::Blake2b256Hex(content) + "=n:" + std::to_string(content.size()) + "\r\n";
}

// Its window contains the present, issued a day ago and expiring in thirty days, and its length is
// the configuration's byte count.
trust::ReleaseStatement ReleaseStatementFor(const std::string& configuration, uint64_t serial) {
    const int64_t now = trust::CurrentUnixTime();
    trust::ReleaseStatement statement;
    statement.package = "com.koltra.zorn.pc.flash";
    statement.channel = "100008";
    statement.serial = serial;
    statement.issued = now - 24 * 60 * 60;
    statement.expires = now + 30 * 24 * 60 * 60;
    statement.length = configuration.size();
    return statement;
}

std::string SignWithBuildKey(const std::string& configuration, uint64_t serial) {
    return SignWith(ReadBuildKey(), configuration, serial);
}

// Same signing with a key pair made fresh for each call, so the statement is well formed but comes
// from a key other than dev.key.
std::string SignWithStrangerKey(const std::string& configuration, uint64_t serial) {
    SecretKey stranger;
    EXPECT_TRUE(GenerateKeyPair(&stranger));
    return SignWith(stranger, configuration, serial);
}

// Login used for the hand-over and the login searches: a token with '+', '/', '=' and '%', a
// source with '=' and '+', and an empty sid.
LaunchArgumentMap TestLogin() {
    LaunchArgumentMap login;
    login.Insert("token", "Tk+9/Q=x%41y");
    login.Insert("source", "web=a+b");
    login.Insert("sid", "");
    return login;
}

// The folder name holds a space, '+' and '%', so any code that splits paths at spaces or decodes
// '+' or '%' would reach a different folder.
LauncherFolder::LauncherFolder(const std::wstring& entranceProgram) {
    directory_ = root_.Path() + L"Zorn Launcher+ 100%\\";
    control_ = root_.Path() + L"control\\";
    ::CreateDirectoryW(control_.c_str(), nullptr);
    const std::string standIn = ReadAll(ProgramFolder() + kStandInProgram);
    const std::string entrance = ReadAll(ProgramFolder() + entranceProgram);

    old_[L"launcher.exe"] = standIn + StandInTail("v1", "run");
    old_[L"entrance.exe"] = entrance + "\nold entrance\n";
    old_[L"a.dll"] = "old a";
    old_[L"data\\b.dat"] = "old b";
    // new_ starts as a copy of old_, then every file gets new content and c.dll is added.
    new_ = old_;
    new_[L"launcher.exe"] = standIn + StandInTail("v2", "run");
    new_[L"entrance.exe"] = entrance + "\nnew entrance\n";
    new_[L"a.dll"] = "new a";
    new_[L"data\\b.dat"] = "new b";
    new_[L"c.dll"] = "new c";  // a file the old version did not have
    // Manifests are built last because each lists the MD5 of every other file; both list keep.txt
    // as "kept".
    old_[L"launcher_manifest.txt"] = ToUtf8(ManifestText(old_, "kept"));
    new_[L"launcher_manifest.txt"] = ToUtf8(ManifestText(new_, "kept"));

    game_[L"game\\zorn_game.exe"] = "game program";
    game_[L"game\\data.pak"] = "game data";
    // Only the old version and the game go on disk; keep.txt is on disk but in neither map.
    for (const auto& file : old_) WriteBytes(directory_ + file.first, file.second);
    for (const auto& file : game_) WriteBytes(directory_ + file.first, file.second);
    WriteBytes(directory_ + L"keep.txt", "kept");
    ::SetEnvironmentVariableW(L"STAND_IN_RECORD", Control(L"launcher_starts.txt").c_str());
    ::SetEnvironmentVariableW(L"STAND_IN_STOP", Control(L"stop").c_str());
}

// Resumes first so a paused entrance can go on and end, then ends any entrance still running, then
// the launchers; the listed variables are cleared last so later tests in this process do not
// inherit them.
LauncherFolder::~LauncherFolder() {
    Resume();
    EndProcessesAt(EntrancePath(), nullptr);
    StopLaunchers();
    for (const wchar_t* name : {L"STAND_IN_RECORD", L"STAND_IN_STOP", L"ENTRANCE_TEST_TRACE", L"ENTRANCE_TEST_KILL_AT",
                                L"ENTRANCE_TEST_PAUSE_AT", L"ENTRANCE_TEST_RESUME",
                                L"ENTRANCE_TEST_HELD_FILE_BOUND_MS"}) {
        ::SetEnvironmentVariableW(name, nullptr);
    }
}

// Only launcher.exe changes, to mode crash; the manifest is rebuilt because it holds
// launcher.exe's MD5.
void LauncherFolder::MakeNewLauncherCrash() {
    const std::string standIn = ReadAll(ProgramFolder() + kStandInProgram);
    new_[L"launcher.exe"] = standIn + StandInTail("v2", "crash");
    new_[L"launcher_manifest.txt"] = ToUtf8(ManifestText(new_, "kept"));
}

void LauncherFolder::WritePackage() {
    // The launcher accepted the release, recorded it, and left it beside the package it built.
    const SignedRelease release = Release();
    RecordInTrustFile(release);
    WriteHandOff(release.configuration, release.statement);
    std::vector<std::pair<std::wstring, std::string>> records;
    // In the order downloads might finish, not in name order.
    for (const wchar_t* name : {L"c.dll", L"launcher.exe", L"data\\b.dat", L"entrance.exe", L"a.dll"}) {
        // at throws if a name is missing from new_.
        records.emplace_back(name, new_.at(name));
    }
    WritePackageRecords(records, new_.at(L"launcher_manifest.txt"));
}

void LauncherFolder::WritePackageRecords(const std::vector<std::pair<std::wstring, std::string>>& records,
                                         const std::string& manifestText) {
    // The writer leaves its own release beside the package (none here: it fetched no
    // configuration); the hand-off files the test wrote are put back as they were.
    struct Kept {
        std::wstring path;
        std::string bytes;
    };
    // ReadBytes gives kMissingFile for an absent file, so handOff also remembers which files did
    // not exist.
    std::vector<Kept> handOff;
    for (const std::wstring& path :
         {LauncherPackageConfigurationPath(directory_), LauncherPackageStatementPath(directory_)}) {
        handOff.push_back({path, ReadBytes(path)});
    }
    WriteLauncherPackageOnly(records, manifestText);
    for (const Kept& file : handOff) {
        ::DeleteFileW(file.path.c_str());
        // A file that was missing stays deleted; one that existed is rewritten byte for byte.
        if (file.bytes != kMissingFile) {
            ASSERT_TRUE(WriteBytes(file.path, file.bytes));
        }
    }
}

void LauncherFolder::WriteLauncherPackageOnly(const std::vector<std::pair<std::wstring, std::string>>& records,
                                              const std::string& manifestText) {
    CResourceManager owner;  // the downloader's owner, which builds launcher.tmp through it
    CCDNResourceDownloader& writer = owner.Downloader();
    // Set before any package call, so those calls act on this folder.
    writer.m_launcherDirectory = directory_;
    // The order the writer needs: remove any old package, flag it building, append each file
    // record then the manifest record, flag it complete, and only then complete it.
    writer.DeleteLauncherPackage();
    writer.WriteLauncherPackageFlag(kLauncherPackageBuilding);
    for (const auto& file : records) {
        std::string record;
        ASSERT_TRUE(MakeLauncherPackageRecord(file.first, file.second, &record));
        writer.WriteLauncherPackage(record, true);
    }
    std::string manifest;
    MakeLauncherManifestRecord(AnsiToWide(manifestText), &manifest);
    writer.WriteLauncherPackage(manifest, true);
    writer.WriteLauncherPackageFlag(kLauncherPackageComplete);
    // The writer builds the package under a temporary name and gives it its own only when whole.
    writer.CompleteLauncherPackage();
}

// The game program's line first, then every launcher file except the manifest, then keep.txt; the
// manifest itself is never listed.
std::string LauncherFolder::ReleaseConfiguration(const Files& launcherFiles) {
    std::string configuration = ReleaseLine(L"zorn_game.exe", "game program", "game");
    for (const auto& file : launcherFiles) {
        if (file.first != L"launcher_manifest.txt") configuration += ReleaseLine(file.first, file.second, "launcher");
    }
    return configuration + ReleaseLine(L"keep.txt", "kept", "launcher");
}

// Configuration built from new_ and signed with the build key under the given serial.
SignedRelease LauncherFolder::Release(uint64_t serial) const {
    SignedRelease release;
    release.configuration = ReleaseConfiguration(new_);
    release.statement = SignWithBuildKey(release.configuration, serial);
    release.serial = serial;
    return release;
}

// Both hand-off files are deleted first, and an empty string leaves its file absent, so a test can
// supply either, both or neither.
void LauncherFolder::WriteHandOff(const std::string& configuration, const std::string& statement) {
    const std::wstring configurationPath = LauncherPackageConfigurationPath(directory_);
    const std::wstring statementPath = LauncherPackageStatementPath(directory_);
    ::DeleteFileW(configurationPath.c_str());
    ::DeleteFileW(statementPath.c_str());
    if (!configuration.empty()) {
        ASSERT_TRUE(WriteBytes(configurationPath, configuration));
    }
    if (!statement.empty()) {
        ASSERT_TRUE(WriteBytes(statementPath, statement));
    }
}

void LauncherFolder::RecordInTrustFile(const SignedRelease& release) {
    // What the launcher does: the same decision, and its trust state kept before anything is used.
    trust::ReleaseCheckInput input = trust::BuiltInCheckInput(
        "com.koltra.zorn.pc.flash", "100008", trust::CurrentUnixTime(), trust::ReadTrustFile(TrustFilePath()).state);
    input.configuration = release.configuration;
    input.statementPresent = true;
    input.statement = release.statement;
    const trust::ReleaseCheckResult result = trust::CheckRelease(input);
    // Any verdict other than kAcceptedSigned stops the test, printing its description, before the
    // trust file is written.
    ASSERT_EQ(result.verdict, trust::ReleaseVerdict::kAcceptedSigned) << trust::DescribeVerdict(result.verdict);
    ASSERT_TRUE(trust::WriteTrustFile(TrustFilePath(), result.trust));
}

std::string LauncherFolder::ManifestOf(const Files& files) { return ToUtf8(ManifestText(files, "kept")); }

Files LauncherFolder::Snapshot() const {
    Files files;
    CollectFiles(directory_, L"", &files);
    return files;
}

void LauncherFolder::WritePackageBytes(const std::string& bytes) { WriteBytes(PackagePath(), bytes); }

// Compares every name from old_ or new_ with the disk; a file that one version lacks counts as
// that version when it is missing. If keep.txt no longer reads "kept", that is reported first.
// Otherwise the result is "old", "new", or "mixed:" with each file marked same, old, new, missing
// or other.
std::string LauncherFolder::State() const {
    std::set<std::wstring> names;
    for (const auto& file : old_) names.insert(file.first);
    for (const auto& file : new_) names.insert(file.first);
    bool allOld = true;
    bool allNew = true;
    std::string where;
    for (const std::wstring& name : names) {
        const std::string disk = ReadBytes(directory_ + name);
        const auto oldFile = old_.find(name);
        const auto newFile = new_.find(name);
        const bool isOld = oldFile == old_.end() ? disk == kMissingFile : disk == oldFile->second;
        const bool isNew = newFile == new_.end() ? disk == kMissingFile : disk == newFile->second;
        allOld = allOld && isOld;
        allNew = allNew && isNew;
        where += " " + ToUtf8(name) + (isOld && isNew ? "=same" : isOld ? "=old" : isNew ? "=new"
                                                                 : disk == kMissingFile ? "=missing" : "=other");
    }
    if (ReadBytes(directory_ + L"keep.txt") != "kept") return "keep.txt changed";
    if (allOld) return "old";
    if (allNew) return "new";
    return "mixed:" + where;
}

// Each file the manifest lists must exist with that MD5; files it does not list are not checked.
// why must point to a string.
bool LauncherFolder::ManifestMatchesDisk(std::string* why) const {
    ResoureConfigList listed;
    if (!LoadResourceList(directory_ + L"launcher_manifest.txt", &listed)) {
        *why = "no manifest";
        return false;
    }
    for (const ResoureConfigInfo& entry : listed) {
        const std::string disk = ReadBytes(directory_ + entry.name);
        if (disk == kMissingFile || Md5Hex(disk) != entry.md5) {
            *why = ToUtf8(entry.name) + " differs from the manifest";
            return false;
        }
    }
    return true;
}

// Every game file must hold its bytes, and the count check catches any file added under game\.
bool LauncherFolder::GameUnchanged() const {
    for (const auto& file : game_) {
        if (ReadBytes(directory_ + file.first) != file.second) return false;
    }
    return ListFolder(directory_ + L"game").size() == game_.size();
}

std::vector<std::wstring> LauncherFolder::Leftovers() const {
    // The copy of the entrance that did the work is removed by the folder's entrance once it
    // has ended, a moment after its run: that removal is given its time, and a copy that stays
    // counts like any other leftover.
    // It removes the working folder last, when nothing else keeps it.
    const std::wstring work = directory_ + L"launcher.update";
    WaitUntil([&] { return !Exists(work + L"\\run") && (!Exists(work) || !ListFolder(work).empty()); });
    // logs\ holds the entrance's log (and the launcher's), which stays.
    std::set<std::wstring> known = {L"game", L"keep.txt", L"data", L"logs", L"release_trust.txt"};
    for (const auto& file : old_) known.insert(file.first);
    for (const auto& file : new_) known.insert(file.first);
    std::vector<std::wstring> left;
    for (const std::wstring& leaf : ListFolder(directory_)) {
        if (known.count(leaf) == 0) left.push_back(leaf);
    }
    for (const std::wstring& leaf : ListFolder(directory_ + L"data")) {
        if (known.count(L"data\\" + leaf) == 0) left.push_back(L"data\\" + leaf);
    }
    return left;
}

// Starts launcher.exe with a token and source, waits for its record in launcher_starts.txt, and
// needs that record's ending field to read "holding".
void LauncherFolder::StartLingeringLauncher(ChildProcess* launcher) {
    const size_t before = LauncherStarts().size();
    ASSERT_TRUE(launcher->Start(LauncherPath(), Quote(LauncherPath()) + L" token=abc source=web", directory_))
        << launcher->StartError();
    ASSERT_TRUE(WaitForLauncherStarts(before + 1));
    ASSERT_EQ(LauncherStarts().back()["ending"], "holding");
}

void LauncherFolder::StopLingeringLauncher(ChildProcess* launcher) {
    // The stop file is named after this process's id, stop.<pid>, so only this launcher is told to
    // end.
    WriteBytes(Control(L"stop.") + std::to_wstring(launcher->Id()), "stop");
    DWORD code = 1;
    EXPECT_TRUE(launcher->WaitForExit(kGenerousTimeoutMs, &code));
}

// Empty kill and pause points and zero bounds clear their variables, so values from an earlier run
// do not carry over.
void LauncherFolder::SetEntranceEnvironment(const EntranceOptions& options) {
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_TRACE", Control(L"trace.txt").c_str());
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_RESUME", Control(L"resume").c_str());
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_KILL_AT", options.killAt.empty() ? nullptr : options.killAt.c_str());
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_PAUSE_AT", options.pauseAt.empty() ? nullptr : options.pauseAt.c_str());
    const std::wstring bound = std::to_wstring(options.heldFileBoundMs);
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_HELD_FILE_BOUND_MS",
                              options.heldFileBoundMs == 0 ? nullptr : bound.c_str());
    const std::wstring waitBound = std::to_wstring(options.waitBoundMs);
    ::SetEnvironmentVariableW(L"ENTRANCE_TEST_WAIT_BOUND_MS",
                              options.waitBoundMs == 0 ? nullptr : waitBound.c_str());
}

// The copy is named after the started process's id, e.g. launcher.update\run\entrance-1234.exe.
std::wstring EntranceRun::CopyPath() const {
    return folder_->Directory() + L"launcher.update\\run\\entrance-" + std::to_wstring(process_.Id()) + L".exe";
}

// Any exit code other than kEntranceContinued is returned as it is. Otherwise the code comes from
// the trace: "exit N" gives N, "killed ..." gives 99, and a trace without a "continued " line
// gives kUnknownExitCode.
int EntranceRun::Wait() {
    const int first = process_.Wait(kGenerousTimeoutMs);
    if (first != kEntranceContinued) return first;
    // The test build's copy reports its end in the trace; the shipped one reports nothing.
    bool traced = false;
    for (const std::string& line : folder_->Trace()) traced = traced || line.compare(0, 10, "continued ") == 0;
    if (!traced) return kUnknownExitCode;
    std::string end;
    EXPECT_TRUE(WaitUntil([&] {
        for (const std::string& line : folder_->Trace()) {
            // The last matching line wins.
            if (line.compare(0, 5, "exit ") == 0 || line.compare(0, 7, "killed ") == 0) end = line;
        }
        return !end.empty();
    })) << "the copy of the entrance did not end";
    // Also waits for the copy's image to stop running, so it is gone before the caller checks the
    // folder.
    WaitForCopyToEnd();
    if (end.empty()) return kUnknownExitCode;
    if (end.compare(0, 7, "killed ") == 0) return 99;
    return std::stoi(end.substr(5));
}

void EntranceRun::WaitForCopyToEnd() const {
    EXPECT_TRUE(WaitUntil([&] { return !IsImageRunningNow(CopyPath()); }));
}

bool EntranceRun::IsRunning() const { return process_.IsRunning() || IsImageRunningNow(CopyPath()); }

// Process id from the last "working <pid>" trace line, or 0 if none appears before WaitUntil gives
// up.
DWORD EntranceRun::WorkerId() const {
    DWORD id = 0;
    WaitUntil([&] {
        for (const std::string& line : folder_->Trace()) {
            if (line.compare(0, 8, "working ") == 0) id = static_cast<DWORD>(std::stoul(line.substr(8)));
        }
        return id != 0;
    });
    return id;
}

void LauncherFolder::StartEntrance(EntranceRun* run, const EntranceOptions& options) {
    ChildProcess* entrance = &run->process_;
    run->folder_ = this;
    // Trace() drops every line before this count, so lines from earlier runs are ignored.
    traceStart_ = WholeTrace().size();
    ::DeleteFileW(Control(L"resume").c_str());
    SetEntranceEnvironment(options);
    // The launcher's side of the hand-over, just before it starts the entrance.
    if (options.handover) {
        ASSERT_TRUE(PutRestartHandover(TestLogin(), LauncherPath()));
    }
    const std::wstring program = options.program.empty() ? EntrancePath() : options.program;
    // Started after the hand-over is put and the variables are set, so the child inherits them.
    // The two restart variables are cleared right after, whether or not the start worked.
    const bool started = entrance->Start(program, Quote(program) + L" LAUNCHER_REBOOT=TRUE", directory_);
    ::SetEnvironmentVariableW(kRestartLoginVariable, nullptr);
    ::SetEnvironmentVariableW(kRestartLauncherVariable, nullptr);
    ASSERT_TRUE(started) << entrance->StartError();
}

int LauncherFolder::RunEntrance(const EntranceOptions& options) {
    EntranceRun entrance;
    StartEntrance(&entrance, options);
    return entrance.Wait();
}

// Each line of launcher_starts.txt is one start, with tab-separated key=value fields filling
// record.fields. Pieces without '=' are dropped, and a last line without '\n' is not counted yet.
std::vector<LauncherStart> LauncherFolder::LauncherStarts() const {
    std::vector<LauncherStart> starts;
    const std::string text = ReadAll(Control(L"launcher_starts.txt"));
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        LauncherStart record;
        const std::string line = text.substr(start, end - start);
        size_t field = 0;
        while (field <= line.size()) {
            size_t tab = line.find('\t', field);
            if (tab == std::string::npos) tab = line.size();
            const std::string piece = line.substr(field, tab - field);
            const size_t equals = piece.find('=');
            if (equals != std::string::npos) record.fields[piece.substr(0, equals)] = piece.substr(equals + 1);
            field = tab + 1;
        }
        starts.push_back(record);
        start = end + 1;
    }
    return starts;
}

bool LauncherFolder::WaitForLauncherStarts(size_t count) const {
    return WaitUntil([&] { return LauncherStarts().size() >= count; });
}

void LauncherFolder::StopLaunchers() {
    // Ends every launcher running from LauncherPath, passing a step that writes the shared stop
    // file; the file is deleted afterwards so a launcher started later does not find it.
    EndProcessesAt(LauncherPath(), [&] { WriteBytes(Control(L"stop"), "stop"); });
    ::DeleteFileW(Control(L"stop").c_str());
}

std::vector<std::string> LauncherFolder::Trace() const {
    std::vector<std::string> lines = WholeTrace();
    // min keeps the erase in range when trace.txt has become shorter than it was at StartEntrance.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(traceStart_, lines.size())));
    return lines;
}

// Only lines ended by '\n' are returned, so a line still being written is never read half done.
std::vector<std::string> LauncherFolder::WholeTrace() const {
    std::vector<std::string> lines;
    const std::string text = ReadAll(Control(L"trace.txt"));
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Waits until exactly this line appears among the trace lines written since the last
// StartEntrance.
bool LauncherFolder::WaitForTrace(const std::string& line) const {
    return WaitUntil([&] {
        const std::vector<std::string> lines = Trace();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

// Lets a paused entrance go on; the destructor calls it too.
void LauncherFolder::Resume() { WriteBytes(Control(L"resume"), "go"); }

// Searches this folder and TEMP for any form of TestLogin, joining the two results.
std::string LauncherFolder::LoginFoundInFiles() const {
    return LoginFoundInFolder(directory_, TestLogin()) + LoginFoundInFolder(Env(L"TEMP"), TestLogin());
}

std::string LoginFoundInRegistry() { return testsupport::LoginFoundInRegistry(TestLogin()); }

}  // namespace entrancetest
