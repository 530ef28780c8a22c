/*
 * Checks ArgumentsForLog, which turns a wide command line into the narrow text that gets logged. A
 * table pairs command lines with the exact logged text expected for each. A second test builds one
 * line that holds a login in its plain, base64 and percent-encoded forms, and checks that none of
 * those strings appears anywhere in the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/log_arguments.h"
#include "app/text_helpers.h"

namespace {

// One row of the table: what names the case in a failure message, text is the wide command line
// handed to ArgumentsForLog, and logged is the exact narrow string it must return.
struct MaskCase {
    const char* what;
    std::wstring text;
    std::string logged;
};

// Every form in which a login argument reaches a command line: its value is the mask, whatever
// it holds and wherever it stands; everything else is kept as it was.
TEST(ArgumentsForLog, MasksTheValueOfEveryLoginArgument) {
    // The rows show that a value runs on to the next key=value pair even across spaces, so
    // "token=a b c" masks "a b c". In the comma form, everything after "token=" is one value, and
    // in the address everything after "token=" is masked, "&sid=1" included. Keys match in any
    // case but only as whole names, source is never masked, and non-ASCII text comes out as UTF-8
    // bytes.
    const MaskCase cases[] = {
        {"the launcher as a web page starts it", L"\"C:\\Zorn\\launcher.exe\" token=abc source=web sid=7 fcext=x1",
         "\"C:\\Zorn\\launcher.exe\" token=***** source=web sid=***** fcext=*****"},
        {"the restart: base64 login", L"\"C:\\Zorn\\launcher.exe\" LAUNCHER_REBOOT=TRUE ENTRANCE=C:/Zorn/entrance.exe "
                                      L"LOGIN_DATA=dG9rZW49YSBzb3VyY2U9Yg==",
         "\"C:\\Zorn\\launcher.exe\" LAUNCHER_REBOOT=TRUE ENTRANCE=C:/Zorn/entrance.exe LOGIN_DATA=*****"},
        {"the game's command line", L"C:\\Zorn\\game\\zorn_game.exe ENTRANCE=C:/Zorn/launcher.exe DEVICE_ID=AB12 "
                                    L"RESOURCE_HASH=CD34 LOGIN_DATA=dG9rZW49YSxzaWQ9LHNvdXJjZT1iLGZjZXh0PQ==",
         "C:\\Zorn\\game\\zorn_game.exe ENTRANCE=C:/Zorn/launcher.exe DEVICE_ID=AB12 RESOURCE_HASH=CD34 "
         "LOGIN_DATA=*****"},
        {"percent-encoded values", L"token=Tk%2B9%2FQ%3Dx%2541y source=web%3Da%2Bb LOGIN_DATA=dG9r%3D%3D",
         "token=***** source=web%3Da%2Bb LOGIN_DATA=*****"},
        {"keys in mixed case", L"TOKEN=a Source=b SiD=c FCEXT=d login_data=e Login_Data=f",
         "TOKEN=***** Source=b SiD=***** FCEXT=***** login_data=***** Login_Data=*****"},
        {"a key at the start", L"token=first other=1", "token=***** other=1"},
        {"a key in the middle", L"a=1 sid=middle b=2", "a=1 sid=***** b=2"},
        {"a key at the end", L"a=1 fcext=last", "a=1 fcext=*****"},
        {"values holding =", L"token=x=y== source=web", "token=***** source=web"},
        {"a value with spaces", L"token=a b c source=web", "token=***** source=web"},
        {"a quoted value with spaces and =", L"token=\"a b=c d\" source=web", "token=***** source=web"},
        {"a value with spaces at the end", L"source=web token=a b", "source=web token=*****"},
        {"pairs after hyphens", L"--token=abc --source=web --sid=7", "--token=***** --source=web --sid=*****"},
        {"the comma form of the game's login", L"token=a,sid=b,source=c,fcext=d", "token=*****"},
        {"an empty value", L"token= source=web", "token=***** source=web"},
        {"tabs and line breaks between pairs", L"token=a\tsid=b\r\nsource=c", "token=*****\tsid=*****\r\nsource=c"},
        {"in an address", L"http://h/p?token=abc&sid=1", "http://h/p?token=*****"},
        {"names that only look alike stay", L"mytoken=1 sidecar=2 tokens=3 token_x=4 xsid=5",
         "mytoken=1 sidecar=2 tokens=3 token_x=4 xsid=5"},
        {"a key without =", L"token sid source=web", "token sid source=web"},
        {"no login at all", L"\"C:\\\u73a9\u5bb6\\launcher.exe\" source=web",
         "\"C:\\\xe7\x8e\xa9\xe5\xae\xb6\\launcher.exe\" source=web"},
        {"nothing", L"", ""},
    };
    // EXPECT rather than ASSERT, so every row runs even after one fails, each failure named by its
    // what.
    for (const MaskCase& c : cases) EXPECT_EQ(ArgumentsForLog(c.text), c.logged) << c.what;
}

// Whatever the login is, neither it nor its base64 nor its percent-encoding is in what is logged.
TEST(ArgumentsForLog, NoFormOfTheLoginSurvives) {
    // The token holds '+', '/', '=' and '%', which base64 and percent-encoding both rewrite, so
    // each form searched for below is a distinct string.
    const std::string token = "Tk+9/Q=x%41y";
    // A whole login line in base64, as LOGIN_DATA carries it; its text appears only as that value.
    const std::string base64 = Base64Encode("token=" + token + " source=web sid=S1 fcext=F1");
    const std::wstring line = L"\"C:\\Zorn\\launcher.exe\" token=" + AnsiToWide(token) +
                              L" sid=S1 fcext=F1 LOGIN_DATA=" + AnsiToWide(base64) + L" token=Tk%2B9%2FQ%3Dx%2541y";
    const std::string logged = ArgumentsForLog(line);
    // The token, the base64, a prefix of the percent-encoded token and the sid and fcext values
    // must not occur anywhere in the logged text, not just after their keys.
    for (const std::string& form : {token, base64, std::string("Tk%2B9"), std::string("S1"), std::string("F1")})
        EXPECT_EQ(logged.find(form), std::string::npos) << form << " in " << logged;
}

}  // namespace
