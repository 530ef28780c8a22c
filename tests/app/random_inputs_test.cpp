// Seeded random inputs for the parsers of outside input at start-up: the launch arguments,
// base64 (LOGIN_DATA) and URL decoding. Any input: no crash, no hang. Well-formed input: the
// results the launcher has always given, checked against what each input was made from.

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "app/launch_argument_map.h"
#include "app/launch_arguments.h"
#include "handover/restart_handover.h"
#include "app/text_helpers.h"
#include "support/random_inputs.h"

namespace {

using testsupport::RandomInputs;

// Inputs per test; each test seeds its own RandomInputs with a fixed number (1201 to 1206), so a
// failure repeats identically on every run.
constexpr int kInputs = 3000;

// Characters kept unescaped in the URL test and drawn for keys and values in the command-line
// tests.
const std::string kAlphanumeric = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// What a command line may throw at the readers: their separators, escapes and more.
const std::wstring kCommandLineNoise(L"ab=- \t%+2F\"\\\u4E2D\u00E9=\0", 16);

// Copies each char into a wchar_t, which is correct only for ASCII; the callers pass alphanumeric
// text and base64.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Encodes 0 to 200 random bytes, inserts up to three blanks or line breaks at random places, and
// needs the decoder to return exactly those bytes and their count.
TEST(RandomInputs, Base64RoundTripsAnyBytesAndSkipsWhatIsNotBase64) {
    RandomInputs random(1201);
    for (int i = 0; i < kInputs; ++i) {
        const std::string bytes = random.Bytes(static_cast<size_t>(random.Int(0, 200)));
        std::string text = Base64Encode(bytes);
        // Line breaks and blanks that mail programs and hand edits put in do not count.
        for (int n = static_cast<int>(random.Int(0, 3)); n > 0 && !text.empty(); --n)
            text.insert(static_cast<size_t>(random.Int(0, text.size())), 1, " \r\n\t"[random.Int(0, 3)]);
        // Sized to the original byte count, so the decode has to fit with no spare room.
        std::string decoded(bytes.size(), '\0');
        // Starts at -1 so a decoder that never sets count fails the next check.
        int64_t count = -1;
        ASSERT_TRUE(Base64Decode(text.data(), static_cast<int64_t>(text.size()),
                                 reinterpret_cast<unsigned char*>(&decoded[0]), static_cast<int64_t>(decoded.size()),
                                 &count));
        ASSERT_EQ(count, static_cast<int64_t>(bytes.size()));
        ASSERT_EQ(decoded, bytes);
    }
}

// Feeds random bytes or damaged base64 to the decoder with a buffer of random capacity, to see
// that it never writes past it.
TEST(RandomInputs, Base64OfAnyTextStaysInItsBuffer) {
    RandomInputs random(1202);
    for (int i = 0; i < kInputs; ++i) {
        const std::string text = random.OneIn(2) ? random.Bytes(static_cast<size_t>(random.Int(0, 120)))
                                                 : random.Damaged(Base64Encode(random.Bytes(60)), std::string("A=+/\0x", 6));
        // A buffer of every size up to the need: nothing is written past it, and false tells
        // that it was too small.
        const int64_t capacity = random.Int(0, static_cast<int64_t>(text.size()));
        // Eight guard bytes of 0x5A follow the capacity; any write beyond capacity changes them
        // and fails the check on the substring below.
        std::string buffer(static_cast<size_t>(capacity) + 8, '\x5A');
        int64_t count = -1;
        const bool fits = Base64Decode(text.data(), static_cast<int64_t>(text.size()),
                                       reinterpret_cast<unsigned char*>(&buffer[0]), capacity, &count);
        ASSERT_GE(count, 0);
        // Four base64 characters make at most three bytes, so count is bounded by three quarters
        // of the input plus slack; 10 characters allow at most 10*3/4+3 = 10.
        ASSERT_LE(count, static_cast<int64_t>(text.size()) * 3 / 4 + 3);
        // count is the size the whole decode needs even when it did not fit, and fits is false
        // exactly when that exceeds capacity.
        ASSERT_EQ(fits, count <= capacity);
        ASSERT_EQ(buffer.substr(static_cast<size_t>(capacity)), std::string(8, '\x5A'));
        // Result unused: only that it returns on any input is checked.
        Base64DecodeToText(text);
    }
}

TEST(RandomInputs, UrlDecodingGivesBackWhatWasEscaped) {
    RandomInputs random(1203);
    for (int i = 0; i < kInputs; ++i) {
        const std::string bytes = random.Bytes(static_cast<size_t>(random.Int(0, 80)));
        std::string escaped;
        for (const char c : bytes) {
            const unsigned char u = static_cast<unsigned char>(c);
            // Each byte is written one of three ways by coin toss: a space as '+', an alphanumeric
            // as itself, and everything else, including lost tosses, as %XX.
            if (c == ' ' && random.OneIn(2)) {
                escaped += '+';
            } else if (kAlphanumeric.find(c) != std::string::npos && c != '\0' && random.OneIn(2)) {
                escaped += c;
            } else {
                const char* digits = random.OneIn(2) ? "0123456789ABCDEF" : "0123456789abcdef";
                escaped += '%';
                // High nibble then low, with upper or lower case digits picked per byte, so 0xE4
                // becomes %E4 or %e4.
                escaped += digits[u >> 4];
                escaped += digits[u & 15];
            }
        }
        ASSERT_EQ(UrlDecode(escaped), bytes) << escaped;
    }
    // Anything else: never longer than it was, and unchanged without "%" and "+".
    for (int i = 0; i < kInputs; ++i) {
        // Random mixes of lone '%', '+', good and bad escapes such as %0a and %G, a high byte and
        // NUL; the explicit length 12 keeps the NUL in the alphabet.
        const std::string text = random.From(std::string("%+%0aZ9fG \xE4\0", 12), static_cast<size_t>(random.Int(0, 40)));
        const std::string decoded = UrlDecode(text);
        // Decoding can only shorten: %XX is three characters for one byte and '+' is one for one.
        ASSERT_LE(decoded.size(), text.size());
        if (text.find_first_of("%+") == std::string::npos) {
            ASSERT_EQ(decoded, text);
        }
    }
}

// Pairs of a command line, as the programs that start the launcher write them.
struct Pair {
    // CommandLineOf joins key and value with '=' and no quoting, so the tests draw both from
    // characters that need none.
    std::string key;
    std::string value;
};

// Builds " key=value  key=value " with 0 to 2 leading spaces and 1 to 3 after each pair; the
// spacing is drawn from random, so every call advances the seeded sequence.
std::wstring CommandLineOf(RandomInputs& random, const std::vector<Pair>& pairs) {
    std::wstring text = std::wstring(static_cast<size_t>(random.Int(0, 2)), L' ');
    for (const Pair& pair : pairs) {
        text += Wide(pair.key) + L"=" + Wide(pair.value);
        text += std::wstring(static_cast<size_t>(random.Int(1, 3)), L' ');
    }
    return text;
}

TEST(RandomInputs, LaunchArgumentsOfWellFormedPairs) {
    RandomInputs random(1204);
    // Known keys in more than one case, plus random keys that may repeat, so both duplicate keys
    // and keys differing only in case occur.
    const std::vector<std::string> keys = {"token", "source", "sid", "fcext", "Token", "ENTRANCE", "x"};
    for (int i = 0; i < kInputs; ++i) {
        std::vector<Pair> pairs;
        for (int n = static_cast<int>(random.Int(0, 6)); n > 0; --n) {
            const std::string key = random.OneIn(2) ? keys[static_cast<size_t>(random.Int(0, keys.size() - 1))]
                                                    : random.From(kAlphanumeric, static_cast<size_t>(random.Int(1, 8)));
            // Values may be empty (length 0).
            pairs.push_back({key, random.From(kAlphanumeric + "_.", static_cast<size_t>(random.Int(0, 10)))});
        }
        const std::wstring text = CommandLineOf(random, pairs);

        // The map: every key as given, the first value of a key kept.
        std::map<std::string, std::string> expected;
        // emplace does nothing for a key already present, so expected keeps the first value; keys
        // that differ only in case are separate entries.
        for (const Pair& pair : pairs) expected.emplace(pair.key, pair.value);
        LaunchArgumentMap map;
        ParseArgumentPairs(text, &map);
        ASSERT_EQ(map.Pairs(), expected);

        // The lookup: the first pair whose key matches ignoring case.
        const std::string probe = pairs.empty() ? "token" : pairs[static_cast<size_t>(random.Int(0, pairs.size() - 1))].key;
        std::wstring name = Wide(probe);
        // Random casing per character, so "token" may become "ToKeN" and the lookup has to ignore
        // case.
        for (wchar_t& c : name) c = random.OneIn(2) ? static_cast<wchar_t>(towupper(c)) : static_cast<wchar_t>(towlower(c));
        const Pair* first = nullptr;
        for (const Pair& pair : pairs) {
            // Reference answer: the first pair whose key equals the probe ignoring case, which may
            // be an earlier pair spelled differently from the one the probe came from.
            if (_wcsicmp(Wide(pair.key).c_str(), name.c_str()) == 0) {
                first = &pair;
                break;
            }
        }
        // FindLaunchArgumentIn must leave this value alone when it finds nothing.
        std::wstring value = L"untouched";
        ASSERT_EQ(FindLaunchArgumentIn(text, name, &value), first != nullptr);
        ASSERT_EQ(value, first != nullptr ? Wide(first->value) : L"untouched");
    }
}

TEST(RandomInputs, LaunchArgumentsAfterASelfUpdateComeFromLoginData) {
    RandomInputs random(1205);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<Pair> login = {{"token", random.From(kAlphanumeric, 12)}, {"source", random.From(kAlphanumeric, 5)}};
        std::string loginText;
        for (const Pair& pair : login) loginText += pair.key + "=" + pair.value + " ";
        std::wstring reboot = L"TRUE";
        // LAUNCHER_REBOOT's value in random case, such as "TrUe".
        for (wchar_t& c : reboot) c = random.OneIn(2) ? c : static_cast<wchar_t>(towlower(c));
        // Plain token and source pairs follow LOGIN_DATA on the same line, and the asserts need
        // the decoded login to win over them.
        const std::wstring text = L"LAUNCHER_REBOOT=" + reboot + L" LOGIN_DATA=" + Wide(Base64Encode(loginText)) +
                                  L" token=ignored source=ignored";
        ASSERT_TRUE(IsLauncherRebootIn(text));
        LaunchArgumentMap map;
        ParseLaunchArgumentsIn(text, &map);
        ASSERT_EQ(map.Value("token"), login[0].value);
        ASSERT_EQ(map.Value("source"), login[1].value);
    }
}

TEST(RandomInputs, LaunchArgumentsOfAnyCommandLine) {
    RandomInputs random(1206);
    for (int i = 0; i < kInputs; ++i) {
        // A third are random UTF-16 units; the rest draw from kCommandLineNoise, NUL included.
        std::wstring text = random.OneIn(3) ? random.Units(static_cast<size_t>(random.Int(0, 60)))
                                            : random.From(kCommandLineNoise, static_cast<size_t>(random.Int(0, 60)));
        if (random.OneIn(4)) {
            // A quarter get a reboot prefix whose base64 is damaged with characters such as '%',
            // '+' and space.
            text = L"LAUNCHER_REBOOT=TRUE LOGIN_DATA=" +
                   Wide(random.Damaged(Base64Encode("token=a source=b"), std::string("A=%+ /"))) + L" " + text;
        }
        LaunchArgumentMap map;
        ParseArgumentPairs(text, &map);
        // Whatever the input, ParseArgumentPairs never yields a key or value containing a space.
        for (const auto& pair : map.Pairs()) {
            ASSERT_EQ(pair.first.find(' '), std::string::npos);
            ASSERT_EQ(pair.second.find(' '), std::string::npos);
        }
        // Results ignored: these readers only have to return on any input.
        ParseLaunchArgumentsIn(text, &map);
        std::wstring value;
        FindLaunchArgumentIn(text, L"token", &value);
        FindLaunchArgumentBase64In(text, L"LOGIN_DATA", &value);
        IsLauncherRebootIn(text);
        const std::wstring module = random.From(kCommandLineNoise, static_cast<size_t>(random.Int(0, 8)));
        // The quoted module comes before the text; what ArgumentTextOf returns may not exceed the
        // whole input, module + text + the two quotes and a space.
        const std::wstring rest = ArgumentTextOf(L"\"" + module + L"\" " + text, module);
        ASSERT_LE(rest.size(), text.size() + module.size() + 3);
    }
}

}  // namespace
