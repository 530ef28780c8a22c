#pragma once

// Seeded random inputs for the tests of parsers that read outside input: the same seed gives
// the same inputs on every run and machine, so a failure is reproduced by running the test
// again. Header only.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace testsupport {

class RandomInputs {
public:
    explicit RandomInputs(uint32_t seed) : engine_(seed) {}

    // A number in [low, high].
    int64_t Int(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(engine_); }
    uint64_t Bits64() { return (static_cast<uint64_t>(engine_()) << 32) | engine_(); }
    bool OneIn(int n) { return Int(0, n - 1) == 0; }

    // `count` characters, each picked from the alphabet.
    std::string From(const std::string& alphabet, size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) text += alphabet[static_cast<size_t>(Int(0, alphabet.size() - 1))];
        return text;
    }
    std::wstring From(const std::wstring& alphabet, size_t count) {
        std::wstring text;
        for (size_t i = 0; i < count; ++i) text += alphabet[static_cast<size_t>(Int(0, alphabet.size() - 1))];
        return text;
    }
    // Any bytes, zero bytes included.
    std::string Bytes(size_t count) {
        std::string bytes;
        for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(Int(0, 255));
        return bytes;
    }
    // Any UTF-16 code units, zero and unpaired surrogates included.
    std::wstring Units(size_t count) {
        std::wstring text;
        for (size_t i = 0; i < count; ++i) text += static_cast<wchar_t>(Int(0, 0xFFFF));
        return text;
    }
    // The text with a few of its bytes replaced, dropped or doubled, or cut short: the damage a
    // network, a proxy or a hand edit does to well-formed input.
    template <typename Text>
    Text Damaged(Text text, const Text& alphabet) {
        const int64_t edits = Int(1, 4);
        for (int64_t e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = static_cast<size_t>(Int(0, text.size() - 1));
            switch (Int(0, 3)) {
                case 0: text[at] = alphabet[static_cast<size_t>(Int(0, alphabet.size() - 1))]; break;
                case 1: text.erase(at, 1); break;
                case 2: text.insert(at, 1, text[at]); break;
                default: text.resize(at); break;
            }
        }
        return text;
    }

private:
    std::mt19937 engine_;
};

}  // namespace testsupport
