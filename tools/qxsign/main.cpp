// qxsign: the publisher's signing tool. Makes a key pair, signs a configuration with its release
// statement (CONFIG.minisig beside it), and verifies a configuration, and the served tree below
// it, as the launcher would. Plain text on the console; see Usage for the exit codes.

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/system_dlls.h"
#include "app/text_helpers.h"
#include "secret_key.h"
#include "serial_note.h"
#include "signer.h"
#include "tree_check.h"
#include "trust/release_check.h"
#include "trust/replace_file.h"

namespace {

const int kExitRefused = 1;     // a file could not be read or written, or signing was refused
const int kExitStatement = 2;   // verify: the statement does not hold
const int kExitTree = 3;        // verify: the tree does not match the configuration
// Returned by Usage for any malformed command line, and by Sign when the package or channel is not
// a statement identifier.
const int kExitUsage = 64;

// Cap for reading a configuration in sign and verify; a file not read whole under it is reported
// as unreadable.
const size_t kMaxConfigurationBytes = 64 * 1024 * 1024;
// Cap for both secret and public key files, which hold a comment line and one base64 line.
const size_t kMaxKeyFileBytes = 16 * 1024;
const char kDefaultPackage[] = "com.koltra.zorn.pc.flash";
const char kDefaultChannel[] = "100008";
// Days from issue to expiry when --valid-days is absent; ParseArguments lets 1 to 36500 through.
const int64_t kDefaultValidDays = 30;

// The line break is added before the UTF-8 conversion, and each call flushes, so lines on stdout
// and stderr appear in the order they were printed.
void Print(const std::wstring& text, FILE* stream = stdout) {
    const std::string bytes = ToUtf8(text + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

// Prefixes the tool's name, writes to stderr and hands back the exit code, so each command ends a
// refusal with return Fail(...); the code defaults to 1.
int Fail(const std::wstring& text, int code = kExitRefused) {
    Print(L"qxsign: " + text, stderr);
    return code;
}

// Writes to stderr and returns 64; wmain also lands here for an unknown command or for arguments
// that ParseArguments rejects.
int Usage() {
    Print(L"usage:\n"
          L"  qxsign keygen --secret FILE --public FILE [--no-passphrase] [--passphrase-file FILE] [--force]\n"
          L"  qxsign sign --secret FILE [--serial N] [--any-serial] [--valid-days D] [--package P]\n"
          L"              [--channel C] [--passphrase-file FILE] CONFIG\n"
          L"  qxsign verify --public FILE [--package P] [--channel C] CONFIG [TREE]\n"
          L"\n"
          L"keygen  writes a key pair in minisign's formats; the secret key is encrypted with a\n"
          L"        passphrase (asked twice on the console, or the first line of --passphrase-file)\n"
          L"        unless --no-passphrase. Existing key files are kept unless --force.\n"
          L"sign    writes CONFIG.minisig: the release statement (package, channel, serial, issued,\n"
          L"        expires, length) signed with the secret key. The serial defaults to one above\n"
          L"        the highest this key signed (noted in SECRET.serial); a lower or equal --serial\n"
          L"        is refused unless --any-serial. Valid for 30 days unless --valid-days.\n"
          L"        Package and channel default to com.koltra.zorn.pc.flash and 100008.\n"
          L"verify  checks CONFIG.minisig against the public key as the launcher does (key,\n"
          L"        both signatures, package, channel, length, expiry); given TREE, the served\n"
          L"        folder, also every line's range, gzip member, digests and size.\n"
          L"\n"
          L"exit codes: 0 done, 1 refused or a file error, 2 the statement does not hold,\n"
          L"            3 the tree does not match, 64 usage",
          stderr);
    return kExitUsage;
}

std::wstring Widen(const std::string& utf8) {
    std::wstring text;
    Utf8ToWide(utf8.c_str(), &text);
    return text;
}

// Renders Unix seconds as UTC, for example 0 as 1970-01-01 00:00:00 UTC; when gmtime_s rejects the
// value, the plain number of seconds is returned instead.
std::wstring FormatUtc(int64_t seconds) {
    const time_t value = static_cast<time_t>(seconds);
    struct tm parts {};
    if (gmtime_s(&parts, &value) != 0) return std::to_wstring(seconds);
    wchar_t text[40];
    wcsftime(text, sizeof text / sizeof text[0], L"%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

// Accepts only ASCII decimal digits, with no sign or spaces, and leading zeros pass, so 007 gives
// 7. Twenty digits is the length of UINT64_MAX, and the overflow test rejects anything larger:
// 18446744073709551615 passes, while 18446744073709551616 reaches result 1844674407370955161 with
// digit 6, which exceeds (UINT64_MAX - 6) / 10 = 1844674407370955160.
bool ParseNumber(const std::wstring& text, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        if (result > (UINT64_MAX - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

// Every outcome of ReadSmallFile other than a whole read, a missing file and an oversized one
// included, becomes false.
bool ReadWhole(const std::wstring& path, size_t maxBytes, std::string* bytes) {
    return trust::ReadSmallFile(path, maxBytes, bytes) == trust::SmallFileRead::kRead;
}

// True for anything at the path, a folder as well as a file.
bool FileThere(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The first line of a file, its line break dropped.
bool ReadPassphraseFile(const std::wstring& path, std::string* passphrase) {
    std::string text;
    // A passphrase file over 4096 bytes is refused as unreadable.
    if (!ReadWhole(path, 4096, &text)) return false;
    // With no line break, npos keeps the whole text; an empty file yields an empty passphrase,
    // which Keygen refuses and which an encrypted key reports as kNeedsPassphrase.
    const size_t end = text.find_first_of("\r\n");
    *passphrase = text.substr(0, end);
    return true;
}

// One line typed on the console without echo; false when there is no console.
bool ReadPassphraseFromConsole(const std::wstring& prompt, std::string* passphrase) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails when standard input is a pipe or a file, which is how a missing console
    // is detected.
    if (input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return false;
    std::string bytes = ToUtf8(prompt);
    fwrite(bytes.data(), 1, bytes.size(), stderr);
    fflush(stderr);
    ::SetConsoleMode(input, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    std::vector<wchar_t> buffer(1024);
    DWORD read = 0;
    // One slot is held back, so at most 1023 characters are read.
    const BOOL ok = ::ReadConsoleW(input, buffer.data(), static_cast<DWORD>(buffer.size() - 1), &read, nullptr);
    ::SetConsoleMode(input, mode);
    // With echo off, the Enter key prints nothing, so this newline keeps the next output on its
    // own line.
    fputs("\n", stderr);
    if (!ok) return false;
    std::wstring line(buffer.data(), read);
    // The raw buffer, and later the wide copy, are wiped once the UTF-8 passphrase exists.
    SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
    *passphrase = ToUtf8(line);
    SecureZeroMemory(&line[0], line.size() * sizeof(wchar_t));
    return true;
}

// Everything ParseArguments collects. Package and channel start at the defaults and validDays at
// 30, and hasSerial tells an explicit --serial, even 0, from none.
struct Arguments {
    std::wstring command;
    std::vector<std::wstring> positional;
    std::wstring secret;
    std::wstring publicKey;
    std::wstring passphraseFile;
    std::wstring package = Widen(kDefaultPackage);
    std::wstring channel = Widen(kDefaultChannel);
    bool hasSerial = false;
    uint64_t serial = 0;
    int64_t validDays = kDefaultValidDays;
    bool noPassphrase = false;
    bool force = false;
    bool anySerial = false;
};

// argv[1] is the command. Arguments not starting with -- are positional; three flags stand alone,
// and every other flag takes the next argument. A flag given twice keeps its last value. A missing
// value, an unknown flag, a non-numeric --serial or a --valid-days outside 1 to 36500 fails the
// whole parse.
bool ParseArguments(int argc, wchar_t** argv, Arguments* args) {
    if (argc < 2) return false;
    args->command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::wstring flag = argv[i];
        if (flag.compare(0, 2, L"--") != 0) {
            args->positional.push_back(flag);
            continue;
        }
        if (flag == L"--no-passphrase") {
            args->noPassphrase = true;
            continue;
        }
        if (flag == L"--force") {
            args->force = true;
            continue;
        }
        if (flag == L"--any-serial") {
            args->anySerial = true;
            continue;
        }
        // A flag that needs a value cannot come last.
        if (i + 1 >= argc) return false;
        const std::wstring value = argv[++i];
        uint64_t number = 0;
        if (flag == L"--secret") {
            args->secret = value;
        } else if (flag == L"--public") {
            args->publicKey = value;
        } else if (flag == L"--passphrase-file") {
            args->passphraseFile = value;
        } else if (flag == L"--package") {
            args->package = value;
        } else if (flag == L"--channel") {
            args->channel = value;
        } else if (flag == L"--serial") {
            if (!ParseNumber(value, &args->serial)) return false;
            args->hasSerial = true;
        } else if (flag == L"--valid-days") {
            if (!ParseNumber(value, &number) || number == 0 || number > 36500) return false;
            args->validDays = static_cast<int64_t>(number);
        } else {
            return false;
        }
    }
    return true;
}

int Keygen(const Arguments& args) {
    // keygen takes no positional arguments.
    if (args.secret.empty() || args.publicKey.empty() || !args.positional.empty()) return Usage();
    // Either file existing refuses the run without --force; the message names the secret key path
    // when that one exists, otherwise the public one.
    if (!args.force && (FileThere(args.secret) || FileThere(args.publicKey))) {
        return Fail(L"a key file is there already (" + (FileThere(args.secret) ? args.secret : args.publicKey) +
                    L"); a new key pair would orphan what it signed: use --force to replace it");
    }
    // Stays empty with --no-passphrase, and an empty passphrase is what makes FormatSecretKeyFile
    // write the key unencrypted.
    std::string passphrase;
    if (!args.noPassphrase) {
        if (!args.passphraseFile.empty()) {
            if (!ReadPassphraseFile(args.passphraseFile, &passphrase)) return Fail(L"cannot read " + args.passphraseFile);
        } else {
            std::string again;
            if (!ReadPassphraseFromConsole(L"Passphrase for the new secret key: ", &passphrase) ||
                !ReadPassphraseFromConsole(L"The same passphrase again: ", &again)) {
                return Fail(L"no console to ask the passphrase on: give --passphrase-file or --no-passphrase");
            }
            if (passphrase != again) return Fail(L"the two passphrases differ");
        }
        // Applies to a passphrase file's first line too, so a blank file is refused rather than
        // producing an unencrypted key.
        if (passphrase.empty()) return Fail(L"an empty passphrase: give one, or --no-passphrase");
    }
    SecretKey secret;
    if (!GenerateKeyPair(&secret)) return Fail(L"the system gave no random bytes");
    std::string secretText;
    if (!FormatSecretKeyFile(secret, passphrase, &secretText)) {
        return Fail(L"encrypting the secret key failed (the key derivation needs about 1 GiB of memory)");
    }
    const trust::PublicKey publicKey = secret.Public();
    const std::string keyId = trust::KeyIdText(publicKey.keyId);
    // The secret key is written before the public key; if the public key cannot be written, the
    // command returns 1 with the new secret key already in place.
    if (!trust::ReplaceFileWith(args.secret, secretText)) return Fail(L"cannot write " + args.secret);
    if (!trust::ReplaceFileWith(args.publicKey, trust::FormatPublicKeyFile(publicKey, "qxsign public key " + keyId))) {
        return Fail(L"cannot write " + args.publicKey);
    }
    // A serial note beside an earlier key of this path stays: the new key goes on above its
    // serials, as launchers that accepted the old key's releases require.
    Print(L"key pair " + Widen(keyId) + L": secret key " + args.secret +
          (passphrase.empty() ? L" (not encrypted)" : L" (encrypted)") + L", public key " + args.publicKey);
    Print(L"public key: " + Widen(trust::PublicKeyLine(publicKey)));
    return 0;
}

int Sign(const Arguments& args) {
    // sign takes exactly one positional argument, the configuration path.
    if (args.secret.empty() || args.positional.size() != 1) return Usage();
    const std::wstring& config = args.positional[0];
    const std::string package = ToUtf8(args.package);
    const std::string channel = ToUtf8(args.channel);
    // Both identifiers are checked before any file is read, and a bad one exits with 64 like other
    // usage errors.
    if (!trust::IsStatementIdentifier(package) || !trust::IsStatementIdentifier(channel)) {
        return Fail(L"package and channel are letters, digits and \". _ -\"", kExitUsage);
    }
    std::string configuration;
    if (!ReadWhole(config, kMaxConfigurationBytes, &configuration)) return Fail(L"cannot read " + config);
    std::string keyText;
    if (!ReadWhole(args.secret, kMaxKeyFileBytes, &keyText)) return Fail(L"cannot read " + args.secret);

    std::string passphrase;
    // A passphrase is asked only when the blob's derivation tag marks the key encrypted; a file
    // that cannot be parsed skips this and is reported as malformed below.
    if (IsEncryptedSecretKeyFile(keyText)) {
        if (!args.passphraseFile.empty()) {
            if (!ReadPassphraseFile(args.passphraseFile, &passphrase)) return Fail(L"cannot read " + args.passphraseFile);
        } else if (!ReadPassphraseFromConsole(L"Passphrase of " + args.secret + L": ", &passphrase)) {
            return Fail(L"the secret key is encrypted and there is no console: give --passphrase-file");
        }
    }
    SecretKey secret;
    switch (ParseSecretKeyFile(keyText, passphrase, &secret)) {
        case SecretKeyRead::kOk: break;
        case SecretKeyRead::kMalformed: return Fail(args.secret + L" is not a secret key in minisign's format");
        case SecretKeyRead::kNeedsPassphrase: return Fail(L"the secret key is encrypted: an empty passphrase");
        case SecretKeyRead::kWrongPassphrase: return Fail(L"wrong passphrase (or a damaged key file)");
        case SecretKeyRead::kDerivationFailed: return Fail(L"the key derivation failed (out of memory?)");
    }

    const std::wstring notePath = SerialNotePath(args.secret);
    uint64_t highest = 0;
    const SerialNoteRead note = ReadSerialNote(notePath, &highest);
    // A missing note counts as no serial signed yet; only a damaged note stops the run.
    if (note == SerialNoteRead::kDamaged) {
        return Fail(notePath + L" is damaged: it should hold the highest serial signed, one decimal number");
    }
    const bool noted = note == SerialNoteRead::kRead;
    // With a note of 41: no --serial gives 42; --serial 41 or lower is refused unless --any-serial
    // is given; --serial 50 is used and raises the note. With no note the default is 1, and any
    // --serial is taken.
    uint64_t serial = 1;
    if (args.hasSerial) {
        serial = args.serial;
        if (noted && serial <= highest && !args.anySerial) {
            return Fail(L"serial " + std::to_wstring(serial) + L" is not above " + std::to_wstring(highest) +
                        L", the highest this key signed (" + notePath +
                        L"); launchers that accepted that one refuse it. --any-serial signs it anyway");
        }
    } else if (noted) {
        // A note at UINT64_MAX leaves no next serial, since highest + 1 would wrap to 0.
        if (highest == UINT64_MAX) return Fail(L"no serial is left above " + std::to_wstring(highest));
        serial = highest + 1;
    }

    trust::ReleaseStatement statement;
    statement.package = package;
    statement.channel = channel;
    statement.serial = serial;
    statement.issued = trust::CurrentUnixTime();
    // validDays is at most 36500, so the product stays small; 30 days adds 2592000 seconds.
    statement.expires = statement.issued + args.validDays * 24 * 60 * 60;
    // The whole configuration is signed, so its byte count binds the statement to this exact file.
    statement.length = configuration.size();
    std::string signatureFile;
    if (!SignConfiguration(secret, configuration, statement, &signatureFile)) return Fail(L"signing failed");
    // The signature must hold for the key's own public half before anything is written.
    const trust::ReleaseVerdict check =
        trust::VerifyStatement(configuration, signatureFile, {secret.Public()}, nullptr);
    // Any verdict but kAcceptedSigned stops the run before the note or the statement is touched.
    if (check != trust::ReleaseVerdict::kAcceptedSigned) {
        return Fail(L"the new signature does not verify: " + Widen(trust::DescribeVerdict(check)));
    }
    // The note first: a crash before the signature is written leaves a gap, never a serial twice.
    if ((!noted || serial > highest) && !WriteSerialNote(notePath, serial)) return Fail(L"cannot write " + notePath);
    // The statement goes beside the configuration, at its path with .minisig appended.
    const std::wstring signaturePath = config + L".minisig";
    if (!trust::ReplaceFileWith(signaturePath, signatureFile)) return Fail(L"cannot write " + signaturePath);
    Print(L"signed " + config + L": serial " + std::to_wstring(serial) + L", package " + args.package +
          L", channel " + args.channel + L", " + std::to_wstring(configuration.size()) + L" bytes, expires " +
          FormatUtc(statement.expires));
    Print(L"statement: " + signaturePath);
    return 0;
}

int Verify(const Arguments& args) {
    // verify takes the configuration and, optionally, the served tree folder.
    if (args.publicKey.empty() || args.positional.empty() || args.positional.size() > 2) return Usage();
    const std::wstring& config = args.positional[0];
    std::string keyText;
    trust::PublicKey key;
    if (!ReadWhole(args.publicKey, kMaxKeyFileBytes, &keyText)) return Fail(L"cannot read " + args.publicKey);
    // The key is read and parsed before the configuration, and a bad key exits with 1, not 2.
    if (!trust::ParsePublicKey(keyText, &key)) return Fail(args.publicKey + L" is not a public key in minisign's format");
    std::string configuration;
    if (!ReadWhole(config, kMaxConfigurationBytes, &configuration)) return Fail(L"cannot read " + config);
    std::string statementBytes;
    const std::wstring statementPath = config + L".minisig";
    const trust::SmallFileRead statementRead =
        trust::ReadSmallFile(statementPath, trust::kMaxSignatureFileBytes, &statementBytes);
    // A missing statement refuses the release with exit 2; it is not treated as a file error.
    if (statementRead == trust::SmallFileRead::kMissing) {
        return Fail(L"refused: no release statement (" + statementPath + L")", kExitStatement);
    }
    // Any other failed read, an oversized statement included, also exits with 2.
    if (statementRead != trust::SmallFileRead::kRead) {
        return Fail(L"refused: the release statement cannot be read or is over " +
                        std::to_wstring(trust::kMaxSignatureFileBytes) + L" bytes",
                    kExitStatement);
    }

    trust::ReleaseCheckInput input;
    input.configuration = configuration;
    input.statementPresent = true;
    input.statement = statementBytes;
    input.keys = {key};
    input.package = ToUtf8(args.package);
    input.channel = ToUtf8(args.channel);
    input.now = trust::CurrentUnixTime();
    // kRequire allows no unsigned path, and the current time is given to judge expiry.
    input.policy = trust::UnsignedPolicy::kRequire;
    const trust::ReleaseCheckResult result = trust::CheckRelease(input);
    // Every verdict but kAcceptedSigned is a refusal; when the statement could be parsed, its
    // fields are shown next to the verdict.
    if (result.verdict != trust::ReleaseVerdict::kAcceptedSigned) {
        std::wstring detail;
        if (result.hasStatement) {
            const trust::ReleaseStatement& s = result.statement;
            detail = L" (statement: package " + Widen(s.package) + L", channel " + Widen(s.channel) + L", serial " +
                     std::to_wstring(s.serial) + L", length " + std::to_wstring(s.length) + L", expires " +
                     FormatUtc(s.expires) + L")";
        }
        return Fail(L"refused: " + Widen(trust::DescribeVerdict(result.verdict)) + detail, kExitStatement);
    }
    const trust::ReleaseStatement& s = result.statement;
    Print(L"verified " + config + L": key " + Widen(trust::KeyIdText(key.keyId)) + L", package " + Widen(s.package) +
          L", channel " + Widen(s.channel) + L", serial " + std::to_wstring(s.serial) + L", " +
          std::to_wstring(s.length) + L" bytes, issued " + FormatUtc(s.issued) + L", expires " + FormatUtc(s.expires));

    // The tree is checked only after the statement holds, and against the same configuration bytes
    // that were verified.
    if (args.positional.size() == 2) {
        const TreeCheck tree = CheckServedTree(configuration, args.positional[1]);
        // Each problem the tree check finds is printed on its own line before the count, and any
        // problem at all gives exit 3.
        for (const std::wstring& fault : tree.faults) Print(L"fault: " + fault, stderr);
        if (!tree.faults.empty()) {
            return Fail(L"refused: " + std::to_wstring(tree.faults.size()) + L" faults in the tree " + args.positional[1],
                        kExitTree);
        }
        Print(L"tree " + args.positional[1] + L": " + std::to_wstring(tree.files) + L" files (" +
              std::to_wstring(tree.strongDigests) + L" with BLAKE2b-256), " + std::to_wstring(tree.unpackedBytes) +
              L" bytes unpacked, all match");
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Called before the arguments are parsed or any command runs.
    RestrictDllSearchToSystem();
    Arguments args;
    // A parse failure, including no command at all, prints the usage and exits with 64.
    if (!ParseArguments(argc, argv, &args)) return Usage();
    if (args.command == L"keygen") return Keygen(args);
    if (args.command == L"sign") return Sign(args);
    if (args.command == L"verify") return Verify(args);
    // An unknown command also prints the usage and exits with 64.
    return Usage();
}
