// Seeded random inputs for what the transport reads from servers: the notice service's answer
// and the Content-Range header of a partial answer. Any input: no crash, no hang, no exception.
// Well-formed input: the results the launcher has always given.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/text_helpers.h"
#include "net/content_range.h"
#include "net/notice_request.h"
#include "support/random_inputs.h"

namespace {

using testsupport::RandomInputs;

// Each test runs this many generated inputs.
constexpr int kInputs = 3000;
const std::string kAlphanumeric = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Mixes JSON punctuation, the letters of true, false and null, a control byte and non-ASCII bytes.
const std::string kJsonNoise = "{}[]\":,\\ \t\r\n0123456789.eE+-truefalsnul\x01\xE4\xB8\xAD";

// Gives zero to two copies of one whitespace character, which JSON allows between tokens. For
// example, Int values 2 and 1 give two tabs.
std::string Blanks(RandomInputs& random) { return std::string(static_cast<size_t>(random.Int(0, 2)), " \t\r\n"[random.Int(0, 3)]); }

TEST(RandomInputs, NoticeAnswersAsTheServiceWritesThem) {
    RandomInputs random(1301);
    for (int i = 0; i < kInputs; ++i) {
        std::vector<std::string> codes;
        // Makes zero to four codes of 1 to 6 alphanumerics each and joins them with '|', as in
        // {"ab","C"} giving "ab|C". No code is ever empty, so splitting must give back the list
        // exactly.
        for (int n = static_cast<int>(random.Int(0, 4)); n > 0; --n)
            codes.push_back(random.From(kAlphanumeric, static_cast<size_t>(random.Int(1, 6))));
        std::string code;
        for (size_t c = 0; c < codes.size(); ++c) code += (c ? "|" : "") + codes[c];
        const std::string url = "http://" + random.From(kAlphanumeric, 6) + ".cdn/" +
                                random.From(kAlphanumeric + "/._-?=&", static_cast<size_t>(random.Int(0, 30)));
        std::vector<std::string> members = {"\"PCPackageURL\":" + Blanks(random) + "\"" + url + "\""};
        // Code is present whenever there are codes, and half the time it is present as an empty
        // string, which must give an empty list.
        if (!codes.empty() || random.OneIn(2)) members.push_back("\"Code\":" + Blanks(random) + "\"" + code + "\"");
        // An extra integer member must be ignored.
        if (random.OneIn(2)) members.push_back("\"Other\":" + Blanks(random) + std::to_string(random.Int(-99, 99)));
        // Member order varies so the parser cannot depend on it; with a single member the swap
        // changes nothing.
        if (random.OneIn(2)) std::swap(members.front(), members.back());
        std::string body = "{" + Blanks(random);
        for (size_t m = 0; m < members.size(); ++m) body += (m ? "," + Blanks(random) : "") + members[m];
        body += Blanks(random) + "}";

        std::wstring packageUrl;
        std::vector<std::wstring> codeList;
        ASSERT_EQ(QXNoticeRequest::ParseAnswer(body, 200, &packageUrl, &codeList), NoticeResultSuccess) << body;
        ASSERT_EQ(packageUrl, AnsiToWide(url));
        std::vector<std::wstring> expected;
        for (const std::string& c : codes) expected.push_back(AnsiToWide(c));
        ASSERT_EQ(codeList, expected) << body;
    }
}

TEST(RandomInputs, NoticeAnswersOfAnyShape) {
    RandomInputs random(1302);
    const std::string valid = R"({"Code":"a|b","PCPackageURL":"http://cdn/pc/105/qx_config.txt"})";
    for (int i = 0; i < kInputs; ++i) {
        std::string body;
        switch (random.Int(0, 3)) {
            case 0: body = random.Bytes(static_cast<size_t>(random.Int(0, 100))); break;
            case 1: body = random.From(kJsonNoise, static_cast<size_t>(random.Int(0, 100))); break;
            case 2: body = random.Damaged(valid, kJsonNoise); break;
            default: {
                // Deep nesting, as a hostile or broken server may send.
                const size_t depth = static_cast<size_t>(random.Int(1, 20000));
                // The prefix of up to 20000 unclosed brackets tests that parsing returns at all.
                body = std::string(depth, random.OneIn(2) ? '[' : '{') + valid;
                break;
            }
        }
        // The outputs are preset to "x" so the test can see whether a failed parse clears the URL.
        std::wstring packageUrl = L"x";
        std::vector<std::wstring> codeList = {L"x"};
        const RequestNoticeResult result = QXNoticeRequest::ParseAnswer(body, 200, &packageUrl, &codeList);
        // Parsing alone must never give RequestFailed.
        ASSERT_TRUE(result == NoticeResultSuccess || result == NoticeResultNoUrl || result == NoticeResultParseFailed);
        if (result == NoticeResultParseFailed) {
            ASSERT_TRUE(packageUrl.empty());
        }
        if (result == NoticeResultSuccess) {
            ASSERT_FALSE(packageUrl.empty());
        }
    }
}

TEST(RandomInputs, ContentRangesAsServersWriteThem) {
    RandomInputs random(1303);
    const int64_t most = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < kInputs; ++i) {
        // Small and huge offsets alike.
        const int64_t first = random.OneIn(2) ? random.Int(0, 1 << 30) : random.Int(0, most - 1);
        // The cap keeps first + length - 1 from overflowing, and half the time it also keeps the
        // length within uint32 for ContentRangeMatches.
        const int64_t length = random.Int(1, std::min<int64_t>(most - first, random.OneIn(2) ? 0xFFFFFFFFll : most));
        const int64_t last = first + (length - 1);
        // One case in four uses "*", and -1 is then expected as the total.
        const bool knownTotal = !random.OneIn(4);
        // The total exceeds last by 1 to 1000, capped so it cannot overflow.
        const int64_t total = knownTotal ? last + random.Int(1, std::min<int64_t>(1000, most - last)) : -1;
        std::wstring unit = L"bytes";
        // The unit's letters are randomly upper-cased, so the unit must match without regard to
        // case.
        for (wchar_t& c : unit) c = random.OneIn(3) ? static_cast<wchar_t>(towupper(c)) : c;
        // Builds a value such as " BYtes  0-99/100\t": leading spaces, one to three spaces after
        // the unit, and trailing tabs.
        const std::wstring value = std::wstring(static_cast<size_t>(random.Int(0, 2)), L' ') + unit +
                                   std::wstring(static_cast<size_t>(random.Int(1, 3)), L' ') + std::to_wstring(first) + L"-" +
                                   std::to_wstring(last) + L"/" + (knownTotal ? std::to_wstring(total) : L"*") +
                                   std::wstring(static_cast<size_t>(random.Int(0, 2)), L'\t');
        ContentRange range;
        ASSERT_TRUE(ParseContentRange(value, &range)) << value.c_str();
        ASSERT_EQ(range.first, first);
        ASSERT_EQ(range.last, last);
        ASSERT_EQ(range.total, total);
        // ContentRangeMatches takes a uint32 length, so it is checked only when the length fits;
        // moving first back by one, or shortening the length, must break the match.
        if (length <= 0xFFFFFFFFll) {
            ASSERT_TRUE(ContentRangeMatches(value, first, static_cast<uint32_t>(length)));
            if (first > 0) {
                ASSERT_FALSE(ContentRangeMatches(value, first - 1, static_cast<uint32_t>(length)));
            }
            if (length > 1) {
                ASSERT_FALSE(ContentRangeMatches(value, first, static_cast<uint32_t>(length - 1)));
            }
        }
    }
}

TEST(RandomInputs, ContentRangesOfAnyShape) {
    RandomInputs random(1304);
    const std::wstring noise = L"bytes BYTES 0123456789-/*\t,=\u00E9";
    for (int i = 0; i < kInputs; ++i) {
        std::wstring value;
        switch (random.Int(0, 2)) {
            case 0: value = random.Units(static_cast<size_t>(random.Int(0, 40))); break;
            case 1: value = random.From(noise, static_cast<size_t>(random.Int(0, 40))); break;
            default:
                // The total in this seed value is too large for int64.
                value = random.Damaged(std::wstring(L"bytes 100-199/99999999999999999999999"), noise);
                break;
        }
        ContentRange range;
        if (ParseContentRange(value, &range)) {
            // Any range that is accepted must keep first nonnegative, first no greater than last,
            // and last below a known total.
            ASSERT_GE(range.first, 0);
            ASSERT_LE(range.first, range.last);
            ASSERT_TRUE(range.total < 0 || range.last < range.total);
        }
        // The result is ignored; with negative offsets and zero lengths included, the call only
        // has to return.
        ContentRangeMatches(value, random.Int(-5, 300), static_cast<uint32_t>(random.Int(0, 300)));
    }
}

}  // namespace
