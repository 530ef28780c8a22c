#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/notice_flow.h"
#include "support/files.h"
#include "support/processes.h"

namespace {

// With r retries, the code at index min(r, count-1) replaces every exact, case-sensitive
// occurrence of the first code. With three codes, 5 retries use "gamma". Zero retries, an empty
// list and a one-element list leave the address unchanged.
TEST(AddressAlternatives, TheNthRetryUsesTheNthAlternativeAndThenTheLast) {
    const std::vector<std::wstring> codes = {L"alpha", L"beta", L"gamma"};
    const struct {
        std::vector<std::wstring> codes;
        int retries;
        const wchar_t* address;
        const wchar_t* used;
    } cases[] = {
        {codes, 0, L"p/alpha/q", L"p/alpha/q"},
        {codes, 1, L"p/alpha/q", L"p/beta/q"},
        {codes, 2, L"p/alpha/q", L"p/gamma/q"},
        {codes, 5, L"p/alpha/q", L"p/gamma/q"},
        {{}, 0, L"p/alpha/q", L"p/alpha/q"},
        {{}, 3, L"p/alpha/q", L"p/alpha/q"},
        // Every occurrence, exactly and with letter case.
        {codes, 1, L"alpha/alpha.cdn/ALPHA", L"beta/beta.cdn/ALPHA"},
        {codes, 1, L"p/delta/q", L"p/delta/q"},
        {{L"alpha"}, 4, L"p/alpha/q", L"p/alpha/q"},
        {{L"a", L"aa"}, 1, L"xaax", L"xaaaax"},  // replaced text is not searched again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyAddressAlternative(c.address, c.codes, c.retries), c.used)
            << testing::PrintToString(c.address) << " after " << c.retries << " retries";
    }
}

TEST(NoticeFlow, FailureTexts) {
    EXPECT_EQ(NoticeFailureText(NoticeResultNoUrl), L"无法完成游戏资源更新，未配置更新地址!");
    EXPECT_EQ(NoticeFailureText(NoticeResultParseFailed), L"无法完成游戏资源更新，解析失败!");
    EXPECT_EQ(NoticeFailureText(NoticeResultRequestFailed), L"无法完成游戏资源更新，请求失败!");
    EXPECT_EQ(NoticeFailureText(NoticeResultSuccess), L"");
    // A value outside the known results gives an empty text, as success does.
    EXPECT_EQ(NoticeFailureText(static_cast<RequestNoticeResult>(7)), L"");
}

TEST(NoticeFlow, TheRequestCarriesTheFixedValues) {
    // Only the device id and the version come from the caller. Language, package name and channel
    // are fixed, and the model and CPU stay empty.
    const NoticeRequestParams params = MakeNoticeRequestParams(L"0A1B", L"1.2.3.4");
    EXPECT_EQ(params.deviceId, L"0A1B");
    EXPECT_EQ(params.language, L"Chinese");
    EXPECT_EQ(params.packageName, L"com.koltra.zorn.pc.flash");
    EXPECT_EQ(params.version, L"1.2.3.4");
    EXPECT_EQ(params.deviceModel, L"");
    EXPECT_EQ(params.cpu, L"");
    EXPECT_EQ(params.channelId, L"100008");
}

TEST(NoticeFlow, VersionTextOfTheExecutable) {
    const std::wstring folder = testsupport::ProgramFolder();
    // This test program has no version resource.
    EXPECT_EQ(LauncherVersionText(folder + L"flow_test.exe"), L"0.0.0.0");
    // A missing file and a file without a version resource both give the fallback.
    EXPECT_EQ(LauncherVersionText(folder + L"no_such_program.exe"), L"0.0.0.0");
    EXPECT_EQ(LauncherVersionText(folder + L"resources_versioned_fixture.exe"), L"1.2.3.4");
}

}  // namespace
