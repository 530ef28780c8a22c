// Seeded random inputs for the resource formats that come from outside: manifest text (the CDN
// configuration, version.txt), its number fields, the package configuration check, and the
// records of launcher.tmp that the restart step reads. Any input: no crash, no hang. Well-formed
// input: the results the launcher has always given, checked against what it was made from.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "handover/launcher_package.h"
#include "resources/cdn_resource_downloader.h"
#include "resources/package_configuration.h"
#include "resources/resource_manifest.h"
#include "support/random_inputs.h"

namespace {

using testsupport::RandomInputs;

// Inputs per test; each test gives RandomInputs its own fixed seed, so a failing input comes back
// on every run.
constexpr int kInputs = 3000;
const std::wstring kHex = L"0123456789ABCDEFabcdef";
const std::wstring kNameCharacters = L"abcXYZ019_. \u4E2D\u6587\u00E9";
// Separators, number characters, blanks, a Chinese character, a lone surrogate and a zero.
const std::wstring kManifestNoise = std::wstring(L"a=\r\n==\\.0123456789-+ \t\u4E2D") + wchar_t(0xD800) + wchar_t(0);

// The decimal text of random.Int(low, high), for fields whose value the expected entry must hold
// exactly.
std::wstring Digits(RandomInputs& random, int64_t low, int64_t high) { return std::to_wstring(random.Int(low, high)); }

// One to three parts joined by backslashes, each an 'n', up to six characters and a 'z'.
std::wstring Name(RandomInputs& random) {
    std::wstring name;
    for (int64_t part = random.Int(1, 3); part > 0; --part) {
        if (!name.empty()) name += L'\\';
        // Never blank at the ends: the line's fields are kept as they stand, blanks included,
        // but a name of blanks only is no file.
        name += L'n' + random.From(kNameCharacters, static_cast<size_t>(random.Int(0, 6))) + L'z';
    }
    return name;
}

// The number a manifest field spells, worked out wide enough that no clamping can hide.
int64_t ExpectedInteger(const std::wstring& text) {
    // Mirrors the rule the manifest number fields follow: skip leading white space, take one
    // optional sign, read digits up to the first non-digit, then clamp to int64. So "+12abc" gives
    // 12, "- 5" gives 0 because the blank after the sign ends the digits, and
    // "-99999999999999999999" gives INT64_MIN.
    size_t i = 0;
    while (i < text.size() && iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    __int128 value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping at 2^64 keeps a 25-digit run from overflowing __int128, and any value that large
        // is already past both int64 limits, so the clamp below gives the same answer.
        if (value > static_cast<__int128>(1) << 64) value = static_cast<__int128>(1) << 64;
    }
    // Negating after the loop lets "-9223372036854775808" reach exactly INT64_MIN, which a
    // positive int64 could not hold.
    if (negative) value = -value;
    const __int128 lowest = std::numeric_limits<int64_t>::min();
    const __int128 highest = std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(value < lowest ? lowest : value > highest ? highest : value);
}

// Every field of every entry, for comparing lists in one assertion.
std::vector<std::wstring> Describe(const std::vector<ResoureConfigInfo>& entries) {
    // Unlike the other Describe helpers, it also holds the digest and folder and gives one string
    // per entry, so a mismatch shows which entry differs.
    std::vector<std::wstring> lines;
    for (const ResoureConfigInfo& e : entries) {
        lines.push_back(e.name + L"|" + e.md5 + L"|" + e.folder + L"|" + std::to_wstring(e.rangeStart) + L"|" +
                        std::to_wstring(e.rangeLength) + L"|" + e.category);
    }
    return lines;
}

// Up to two leading characters from blanks, signs and 'x', then up to 25 digits, sometimes with a
// tail of 'x', '=', '-', blanks or digits, so signs, stops at a non-digit and clamping past 19
// digits all come up.
TEST(RandomInputs, ManifestNumbersClampAsThePartsSay) {
    RandomInputs random(1401);
    for (int i = 0; i < kInputs; ++i) {
        std::wstring text = random.From(std::wstring(L" \t+-x"), static_cast<size_t>(random.Int(0, 2))) +
                            random.From(std::wstring(L"0123456789"), static_cast<size_t>(random.Int(0, 25)));
        if (random.OneIn(3)) text += random.From(std::wstring(L"x=- 12"), 3);
        ASSERT_EQ(ParseManifestInteger(text), ExpectedInteger(text)) << WideToAnsi(text);
    }
}

// Each entry has two to seven fields: name, digest, then folder, start, length, category and one
// field past them that must be ignored. Separators are one or two '=', and a line may start or end
// with '=', since empty fields are dropped. Line breaks mix CR LF, LF, CR, doubled breaks and LF
// CR.
TEST(RandomInputs, ManifestLinesAsPublishersAndTheLauncherWriteThem) {
    RandomInputs random(1402);
    const std::vector<std::wstring> breaks = {L"\r\n", L"\n", L"\r", L"\r\n\r\n", L"\n\r"};
    for (int i = 0; i < kInputs; ++i) {
        std::vector<ResoureConfigInfo> written;
        std::wstring text = random.OneIn(3) ? breaks[static_cast<size_t>(random.Int(0, 4))] : L"";
        for (int64_t n = random.Int(0, 6); n > 0; --n) {
            ResoureConfigInfo entry;
            entry.name = Name(random);
            entry.md5 = random.From(kHex, 32);
            std::vector<std::wstring> fields = {entry.name, entry.md5};
            const int64_t more = random.Int(0, 5);
            // The folder is 1 to 999, never empty, so it keeps its place as the third field.
            if (more > 0) fields.push_back(entry.folder = Digits(random, 1, 999));
            if (more > 1) {
                // The start stays within int64 and the length within int32, so no clamping applies
                // and the parsed numbers must equal the written ones exactly.
                fields.push_back(Digits(random, 0, std::numeric_limits<int64_t>::max()));
                entry.rangeStart = ExpectedInteger(fields.back());
            }
            if (more > 2) {
                fields.push_back(Digits(random, 0, std::numeric_limits<int32_t>::max()));
                entry.rangeLength = static_cast<int32_t>(ExpectedInteger(fields.back()));
            }
            if (more > 3) fields.push_back(entry.category = random.OneIn(2) ? L"launcher" : L"game");
            if (more > 4) fields.push_back(L"ignored");
            std::wstring line = random.OneIn(4) ? L"=" : L"";
            // A doubled '=' makes an empty field between two values, which the reader must drop.
            for (size_t f = 0; f < fields.size(); ++f) line += (f ? std::wstring(static_cast<size_t>(random.Int(1, 2)), L'=') : L"") + fields[f];
            if (random.OneIn(4)) line += L"=";
            text += line + breaks[static_cast<size_t>(random.Int(0, 4))];
            written.push_back(entry);
        }
        std::vector<ResoureConfigInfo> parsed;
        ASSERT_TRUE(ParseResourceList(text, &parsed));
        ASSERT_EQ(Describe(parsed), Describe(written));
        // What the launcher writes back reads as the same names and digests (only they are kept).
        std::wstring serialized;
        // SerializeResourceList writes only name and digest. With no entries written it returns
        // false and leaves serialized empty, so neither its result nor the reload's is checked.
        SerializeResourceList(written, &serialized);
        std::vector<ResoureConfigInfo> again;
        ParseResourceList(serialized, &again);
        std::vector<ResoureConfigInfo> kept;
        for (const ResoureConfigInfo& entry : written) kept.push_back(ResoureConfigInfo{entry.name, entry.md5, L"", 0, 0, L"", L"", -1});
        ASSERT_EQ(Describe(again), Describe(kept));
    }
}

// Any text, from random.Units or a run drawn from kManifestNoise: parsing must still succeed, and
// no entry may come out without a name or a digest.
TEST(RandomInputs, ManifestTextOfAnyShape) {
    RandomInputs random(1403);
    for (int i = 0; i < kInputs; ++i) {
        const std::wstring text = random.OneIn(2) ? random.Units(static_cast<size_t>(random.Int(0, 120)))
                                                  : random.From(kManifestNoise, static_cast<size_t>(random.Int(0, 120)));
        std::vector<ResoureConfigInfo> parsed;
        ASSERT_TRUE(ParseResourceList(text, &parsed));
        for (const ResoureConfigInfo& entry : parsed) {
            ASSERT_FALSE(entry.name.empty());
            ASSERT_FALSE(entry.md5.empty());
        }
    }
}

// A configuration as qxpack writes it: unique names (also without regard to letter case, and
// never a file named like a folder), every entry with a fetchable range.
std::wstring PackedConfiguration(RandomInputs& random, std::vector<std::wstring>* lines) {
    std::wstring text;
    const int64_t count = random.Int(1, 8);
    for (int64_t n = 0; n < count; ++n) {
        // The names are f<n>.bin under folders d0 to d3; n counts up, so no two names match even
        // ignoring letter case, and no file name is also used as a folder.
        const std::wstring name = L"d" + std::to_wstring(random.Int(0, 3)) + L"\\f" + std::to_wstring(n) + L".bin";
        const int64_t length = random.Int(1, std::numeric_limits<int32_t>::max());
        // The length is 1 to 2147483647, and the start is either at most 2^40 or anywhere up to
        // INT64_MAX - length, so the end never passes the 64-bit limit but can lie right at it.
        const int64_t start = random.OneIn(2) ? random.Int(0, 1ll << 40)
                                              : random.Int(0, std::numeric_limits<int64_t>::max() - length);
        // Six fields as qxpack writes them: name, digest, folder 1 to 9, start, length, and
        // "launcher" about one time in five, "game" otherwise.
        const std::wstring line = name + L"=" + random.From(kHex, 32) + L"=" + std::to_wstring(random.Int(1, 9)) + L"=" +
                                  std::to_wstring(start) + L"=" + std::to_wstring(length) + L"=" +
                                  (random.OneIn(5) ? L"launcher" : L"game");
        lines->push_back(line);
        text += line + L"\r\n";
    }
    return text;
}

// A clean configuration must read the same through both readers; then one line is damaged and only
// the package reader is held to its rules.
TEST(RandomInputs, PackageConfigurationsAsQxpackWritesThem) {
    RandomInputs random(1404);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<std::wstring> lines;
        const std::wstring text = PackedConfiguration(random, &lines);
        std::vector<ResoureConfigInfo> checked;
        ASSERT_TRUE(ParsePackageConfiguration(text, &checked)) << WideToAnsi(text);
        std::vector<ResoureConfigInfo> parsed;
        ParseResourceList(text, &parsed);
        ASSERT_EQ(Describe(checked), Describe(parsed));

        // One entry made unfetchable: that line is left out and the rest taken. A second name
        // for one of its files that differs only in letter case: refused whole.
        std::wstring& victim = lines[static_cast<size_t>(random.Int(0, lines.size() - 1))];
        // Splits the chosen line at every '='. Lines from PackedConfiguration have six fields, so
        // fields[3] is the start and fields[4] the length.
        std::vector<std::wstring> fields;
        for (size_t at = 0;;) {
            const size_t eq = victim.find(L'=', at);
            fields.push_back(victim.substr(at, eq == std::wstring::npos ? std::wstring::npos : eq - at));
            if (eq == std::wstring::npos) break;
            at = eq + 1;
        }
        std::wstring broken;
        const std::wstring victimLine = victim;
        // Cases 0 to 4 make the range unfetchable: a negative length, a zero length, 4294967296
        // (past int32), a start of -2, or a start of INT64_MAX, whose end passes 64 bits for any
        // length. The last case keeps the line and adds a copy with the name upper-cased, which
        // refuses the whole text.
        switch (random.Int(0, 5)) {
            case 0: fields[4] = L"-" + fields[4]; break;
            case 1: fields[4] = L"0"; break;
            case 2: fields[4] = L"4294967296"; break;
            case 3: fields[3] = L"-2"; break;  // -1 would be the whole package file
            case 4: fields[3] = L"9223372036854775807"; break;
            default: {
                std::wstring twin = fields[0];
                for (wchar_t& c : twin) c = static_cast<wchar_t>(towupper(c));
                broken = twin + victim.substr(fields[0].size()) + L"\r\n";
                break;
            }
        }
        // For the range cases the rebuilt line replaces the victim through the reference, and
        // broken is cleared, so a non-empty broken afterwards means the twin case.
        if (broken.empty()) {
            for (size_t f = 0; f < fields.size(); ++f) broken += (f ? L"=" : L"") + fields[f];
            victim = broken;
            broken.clear();
        }
        std::wstring damaged;
        for (const std::wstring& line : lines) damaged += line + L"\r\n";
        damaged += broken;
        if (!broken.empty()) {
            ASSERT_FALSE(ParsePackageConfiguration(damaged, &checked)) << WideToAnsi(damaged);
            // A refused text must also empty checked, which still held the entries of the clean
            // read above.
            ASSERT_TRUE(checked.empty());
            continue;
        }
        PackageConfigurationReading reading;
        std::wstring others;
        for (const std::wstring& line : lines) {
            if (&line != &victim) others += line + L"\r\n";
        }
        std::vector<ResoureConfigInfo> kept;
        ParseResourceList(others, &kept);
        // When the damaged line was the only one, nothing usable is left and the whole text is
        // refused.
        if (kept.empty()) {
            ASSERT_FALSE(ReadPackageConfiguration(damaged, &reading)) << WideToAnsi(damaged);
            continue;
        }
        ASSERT_TRUE(ReadPackageConfiguration(damaged, &reading)) << WideToAnsi(damaged);
        // Exactly the damaged line is left out, and every other entry is taken as the plain list
        // reader gives it.
        ASSERT_EQ(reading.skippedLines, 1u) << WideToAnsi(victimLine) << " became " << WideToAnsi(victim);
        ASSERT_EQ(Describe(reading.entries), Describe(kept));
    }
}

// Either pure noise or the packed text altered by random.Damaged. Whatever is accepted must still
// meet the rules of a usable entry, and a refusal must leave checked empty.
TEST(RandomInputs, PackageConfigurationsOfAnyShape) {
    RandomInputs random(1405);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<std::wstring> lines;
        std::wstring text = PackedConfiguration(random, &lines);
        text = random.OneIn(3) ? random.From(kManifestNoise, static_cast<size_t>(random.Int(0, 200)))
                               : random.Damaged(text, kManifestNoise);
        std::vector<ResoureConfigInfo> checked;
        if (ParsePackageConfiguration(text, &checked)) {
            for (const ResoureConfigInfo& entry : checked) {
                ASSERT_EQ(entry.md5.size(), 32u);
                // A range to ask for, or the whole package file.
                ASSERT_GE(entry.rangeStart, -1);
                // Start -1 stands for the whole package file, where a length of 0 is allowed; any
                // other start needs at least one byte. The check below keeps start + length within
                // int64 in both cases.
                if (entry.rangeStart == -1) {
                    ASSERT_GE(entry.rangeLength, 0);
                } else {
                    ASSERT_GT(entry.rangeLength, 0);
                }
                ASSERT_LE(entry.rangeStart, std::numeric_limits<int64_t>::max() - entry.rangeLength);
            }
        } else {
            ASSERT_TRUE(checked.empty());
        }
    }
}

// Reads four bytes at at as a little-endian unsigned number, starting from the highest byte, so 05
// 00 00 00 gives 5. The caller must make sure at + 4 lies within the bytes.
uint32_t Read32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// One record of launcher.tmp read back the way the restart step reads it: the name's length,
// the name, the content's length, the content, and nothing after.
bool ReadRecord(const std::string& record, std::string* name, std::string* content) {
    // Fewer than eight bytes cannot hold the two length fields.
    if (record.size() < 8) return false;
    const uint32_t nameLength = Read32(record, 0);
    // Widened to 64 bits so that a name length near 2^32 cannot wrap the sum and pass; after this
    // check the content length field lies inside the record.
    if (record.size() < 8ull + nameLength) return false;
    *name = record.substr(4, nameLength);
    const uint32_t contentLength = Read32(record, 4 + nameLength);
    *content = record.substr(8 + nameLength);
    return content->size() == contentLength;
}

TEST(RandomInputs, LauncherPackageRecordsReadBackAsWritten) {
    RandomInputs random(1406);
    const std::wstring pathCharacters = L"abcXYZ019_.\\ \u4E2D\u00E9\u0915";
    for (int i = 0; i < kInputs; ++i) {
        const std::wstring name = random.OneIn(4) ? random.Units(static_cast<size_t>(random.Int(0, 12)))
                                                  : random.From(pathCharacters, static_cast<size_t>(random.Int(0, 16)));
        const std::string content = random.Bytes(static_cast<size_t>(random.Int(0, 300)));
        std::string record = "untouched";
        const bool made = MakeLauncherPackageRecord(name, content, &record);
        // A name the code page cannot carry would reach the restart step as another name.
        const bool carried = !name.empty() && !WideToAnsi(name).empty() && AnsiToWide(WideToAnsi(name)) == name;
        ASSERT_EQ(made, carried);
        if (!made) {
            ASSERT_EQ(record, "untouched");
            continue;
        }
        std::string readName;
        std::string readContent;
        ASSERT_TRUE(ReadRecord(record, &readName, &readContent));
        ASSERT_EQ(AnsiToWide(readName), name);
        ASSERT_EQ(readContent, content);
    }
    // Texts the maker refuses are passed over; every record it does make must carry the fixed name
    // and the text as UTF-8.
    for (int i = 0; i < kInputs; ++i) {
        const std::wstring text = random.Units(static_cast<size_t>(random.Int(0, 40)));
        std::string record;
        if (!MakeLauncherManifestRecord(text, &record)) continue;
        std::string readName;
        std::string readContent;
        ASSERT_TRUE(ReadRecord(record, &readName, &readContent));
        ASSERT_EQ(readName, "launcher_manifest.txt");
        std::string utf8;
        ASSERT_TRUE(WideToUtf8(text, &utf8));
        ASSERT_EQ(readContent, utf8);
    }
}

}  // namespace
