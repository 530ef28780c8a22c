// What the launcher starts outside itself, given its elevation and the build's home page.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "flow/outside_starts.h"

namespace {

// One decision row: the program to start, the process elevation, the build's home page, and the
// result DecideOutsideStart must give.
struct StartRow {
    OutsideProgram program;
    Elevation elevation;
    const wchar_t* homePage;
    OutsideStart expected;
};

// Elevated and Unknown are refused alike for both programs, and elevation outranks the address: an
// elevated row with an empty home page gives RefusedElevated, not NoAddress. Only the home page
// needs a web address; the sibling client starts with any home page.
const StartRow kStarts[] = {
    {OutsideProgram::SiblingClient, Elevation::Normal, L"", OutsideStart::Start},
    {OutsideProgram::SiblingClient, Elevation::Elevated, L"", OutsideStart::RefusedElevated},
    {OutsideProgram::SiblingClient, Elevation::Unknown, L"", OutsideStart::RefusedElevated},
    {OutsideProgram::SiblingClient, Elevation::Normal, L"https://zorn.example.com/", OutsideStart::Start},
    {OutsideProgram::HomePage, Elevation::Normal, L"https://zorn.example.com/", OutsideStart::Start},
    {OutsideProgram::HomePage, Elevation::Elevated, L"https://zorn.example.com/", OutsideStart::RefusedElevated},
    {OutsideProgram::HomePage, Elevation::Unknown, L"https://zorn.example.com/", OutsideStart::RefusedElevated},
    {OutsideProgram::HomePage, Elevation::Normal, L"", OutsideStart::NoAddress},
    {OutsideProgram::HomePage, Elevation::Normal, L"iexplore.exe", OutsideStart::NoAddress},
    {OutsideProgram::HomePage, Elevation::Elevated, L"", OutsideStart::RefusedElevated},
};

// The trace prints the enums as numbers and narrows the home page character by character, which is
// exact for the ASCII rows here.
TEST(OutsideStarts, EachProgramEachElevation) {
    for (const StartRow& row : kStarts) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.program) << " " << static_cast<int>(row.elevation)
                                        << " " << std::string(row.homePage, row.homePage + std::wcslen(row.homePage)));
        EXPECT_EQ(DecideOutsideStart(row.program, row.elevation, row.homePage), row.expected);
    }
}

struct AddressRow {
    const wchar_t* address;
    bool web;
};

// Accepted addresses use http or https in any letter case, with a host that is a name, an IPv4
// address or a bracketed IPv6 address, and an optional port. Rejected are an empty or dot-led
// host, user info, an empty port or one above range such as 123456, backslashes, spaces, quotes, a
// newline, a non-ASCII character and a leading space.
const AddressRow kAddresses[] = {
    {L"https://zorn.example.com/", true},
    {L"http://zorn.example.com", true},
    {L"HTTPS://Zorn.Example.com/news?id=3&lang=zh#top", true},
    {L"https://zorn.example.com:8443/a/b%20c", true},
    {L"http://127.0.0.1:8001/", true},
    {L"http://[::1]:8001/", true},
    {L"https://zorn.example.com?from=launcher", true},
    {L"", false},
    {L"iexplore.exe", false},
    {L"C:\\Windows\\notepad.exe", false},
    {L"\\\\host\\share\\page.html", false},
    {L"file:///C:/Windows/notepad.exe", false},
    {L"javascript:alert(1)", false},
    {L"ftp://zorn.example.com/", false},
    {L"https://", false},
    {L"https:///path", false},
    {L"https://.example.com/", false},
    {L"https://user@evil.example/", false},
    {L"https://zorn.example.com:/", false},
    {L"https://zorn.example.com:123456/", false},
    {L"https://zorn.example.com\\..\\x", false},
    {L"https://zorn.example.com/a b", false},
    {L"https://zorn.example.com/\"quoted\"", false},
    {L" https://zorn.example.com/", false},
    {L"https://zorn.example.com/\x4e2d", false},
    {L"https://[]/", false},
    {L"https://zorn.example.com/\n", false},
};

TEST(OutsideStarts, OnlyHttpAndHttpsAddressesAreWebAddresses) {
    for (const AddressRow& row : kAddresses) {
        const std::wstring address = row.address;
        // Narrowing truncates each wide character, so the non-ASCII row prints a different
        // character in the trace.
        SCOPED_TRACE(std::string(address.begin(), address.end()));
        EXPECT_EQ(IsWebAddress(address), row.web);
    }
}

}  // namespace
