// Whether other accounts may write the launcher's folder: a table of access lists, each built as a
// security descriptor by the system from its text and judged; and real folders given an access
// list with the system's own call, judged from what the disk then holds.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "app/folder_access.h"
#include "support/files.h"

namespace {

std::wstring CurrentUserSidText() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    BYTE buffer[256] = {};
    DWORD size = 0;
    std::wstring text;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)) {
        LPWSTR sid = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            text = sid;
            ::LocalFree(sid);
        }
    }
    ::CloseHandle(token);
    return text;
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Gives the folder the access list of `sddl` ("D:..."; a protected list when it starts with
// "D:P", otherwise the entries the parent hands down are added after its own), or a NULL access
// list for "NULL". Returns the system's error code.
DWORD SetFolderAccessList(const std::wstring& folder, const std::wstring& sddl) {
    if (sddl == L"NULL")
        return ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, nullptr, nullptr);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return ::GetLastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | (sddl.rfind(L"D:P", 0) == 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD error = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT, which, nullptr,
                                                nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return error;
}

// The folder's access list as the disk has it, in SDDL ("D:NO_ACCESS_CONTROL" for a NULL list).
std::wstring ReadFolderAccessList(const std::wstring& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return L"(unreadable)";
    LPWSTR text = nullptr;
    std::wstring result = L"(unconvertible)";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        result = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The rights that change a folder, in SDDL: write data, append data, delete child, delete,
// write DAC, write owner.
#define WRITE_RIGHTS L"0xd0046"
// The player, SYSTEM and Administrators with full control over the folder and what is in it.
#define TRUSTED L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;%USER%)"

struct Row {
    const char* name;
    // The access list in SDDL, %USER% for the player's SID; "NULL" for a NULL access list.
    const wchar_t* list;
    FolderAccessVerdict verdict;
    const wchar_t* trustee;  // the SID named in the verdict ("" for none)
};

// Every kind of entry the judgement meets. The security descriptors are built by the system from
// their text; "ID" marks an entry the folder got from its parent, as the system marks it.
const Row kLists[] = {
    {"only the player, SYSTEM and Administrators", L"D:P" TRUSTED, FolderAccessVerdict::OnlyTrusted, L""},
    {"Users may read and run only", L"D:P" TRUSTED L"(A;OICI;0x1200a9;;;BU)", FolderAccessVerdict::OnlyTrusted, L""},
    {"Users may modify", L"D:P" TRUSTED L"(A;OICI;0x1301bf;;;BU)", FolderAccessVerdict::OthersMayWrite,
     L"S-1-5-32-545"},
    {"Authenticated Users may modify", L"D:P" TRUSTED L"(A;OICI;0x1301bf;;;AU)", FolderAccessVerdict::OthersMayWrite,
     L"S-1-5-11"},
    {"Everyone has full control", L"D:P" TRUSTED L"(A;OICI;FA;;;WD)", FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"Interactive has generic write", L"D:P" TRUSTED L"(A;;GW;;;IU)", FolderAccessVerdict::OthersMayWrite, L"S-1-5-4"},
    {"Users have generic all", L"D:P" TRUSTED L"(A;;GA;;;BU)", FolderAccessVerdict::OthersMayWrite, L"S-1-5-32-545"},
    {"another account may add files", L"D:P" TRUSTED L"(A;;0x2;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may add subfolders", L"D:P" TRUSTED L"(A;;0x4;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may delete what is inside", L"D:P" TRUSTED L"(A;;0x40;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may change the access list", L"D:P" TRUSTED L"(A;;WD;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may take ownership", L"D:P" TRUSTED L"(A;;WO;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may delete the folder", L"D:P" TRUSTED L"(A;;SD;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-21-1-2-3-1001"},
    {"another account may only read", L"D:P" TRUSTED L"(A;;FR;;;S-1-5-21-1-2-3-1001)",
     FolderAccessVerdict::OnlyTrusted, L""},
    {"Users may write the files made inside (inherit-only)", L"D:P" TRUSTED L"(A;OIIO;FA;;;BU)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-32-545"},
    {"CREATOR OWNER has full control of what is made inside", L"D:P" TRUSTED L"(A;OICIIO;FA;;;CO)",
     FolderAccessVerdict::OnlyTrusted, L""},
    {"Everyone denied writing before Everyone's full control", L"D:P(D;OICI;" WRITE_RIGHTS L";;;WD)" TRUSTED
     L"(A;OICI;FA;;;WD)", FolderAccessVerdict::OnlyTrusted, L""},
    {"Users denied writing before Users may modify", L"D:P(D;OICI;" WRITE_RIGHTS L";;;BU)" TRUSTED
     L"(A;OICI;0x1301bf;;;BU)", FolderAccessVerdict::OnlyTrusted, L""},
    {"Everyone denied writing before Users may modify", L"D:P(D;OICI;" WRITE_RIGHTS L";;;WD)" TRUSTED
     L"(A;OICI;0x1301bf;;;BU)", FolderAccessVerdict::OnlyTrusted, L""},
    {"a deny after the allow comes too late", L"D:P" TRUSTED L"(A;OICI;FA;;;WD)(D;OICI;" WRITE_RIGHTS L";;;WD)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"a deny for Users leaves Everyone's grant", L"D:P(D;OICI;" WRITE_RIGHTS L";;;BU)" TRUSTED L"(A;OICI;FA;;;WD)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"a deny of writing data only leaves deleting", L"D:P(D;OICI;0x2;;;BU)" TRUSTED L"(A;OICI;0x1301bf;;;BU)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-32-545"},
    {"an empty access list lets nobody in", L"D:P", FolderAccessVerdict::OnlyTrusted, L""},
    {"a NULL access list lets everyone write", L"NULL", FolderAccessVerdict::OthersMayWrite, L""},
    // What a folder made under a drive's root gets from it: Authenticated Users may modify.
    {"inherited: Authenticated Users may modify", L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1301bf;;;AU)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-5-11"},
    {"inherited: Users may write the files made inside",
     L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;BU)", FolderAccessVerdict::OthersMayWrite,
     L"S-1-5-32-545"},
    {"inherited: only the player, SYSTEM and Administrators", L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)"
     L"(A;OICIID;FA;;;%USER%)", FolderAccessVerdict::OnlyTrusted, L""},
    {"explicit deny before the inherited grant", L"D:AI(D;OICI;" WRITE_RIGHTS L";;;WD)(A;OICIID;FA;;;SY)"
     L"(A;OICIID;FA;;;%USER%)(A;OICIID;FA;;;WD)", FolderAccessVerdict::OnlyTrusted, L""},
    {"inherited deny after the explicit grant comes too late", L"D:AI(A;OICI;FA;;;SY)(A;OICI;0x1301bf;;;AU)"
     L"(D;OICIID;" WRITE_RIGHTS L";;;WD)", FolderAccessVerdict::OthersMayWrite, L"S-1-5-11"},
};

// A security descriptor built by the system from SDDL, freed on destruction.
class Descriptor {
public:
    explicit Descriptor(const std::wstring& sddl) {
        if (sddl != L"NULL") {
            if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                        nullptr))
                descriptor_ = nullptr;
            return;
        }
        // A descriptor whose access list is present and NULL, made with the system's own calls
        // (Wine reads "D:NO_ACCESS_CONTROL" as an empty list instead).
        descriptor_ = ::LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (descriptor_ == nullptr || !::InitializeSecurityDescriptor(descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(descriptor_, TRUE, nullptr, FALSE)) {
            ::LocalFree(descriptor_);
            descriptor_ = nullptr;
        }
    }
    ~Descriptor() { ::LocalFree(descriptor_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool Made() const { return descriptor_ != nullptr; }
    bool DaclPresent() const {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ::GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        return present != FALSE;
    }
    const ACL* Dacl() const {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        ::GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        return dacl;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// The player's SID as a SID, freed on destruction.
class UserSid {
public:
    explicit UserSid(const std::wstring& text) {
        if (!::ConvertStringSidToSidW(text.c_str(), &sid_)) sid_ = nullptr;
    }
    ~UserSid() { ::LocalFree(sid_); }
    UserSid(const UserSid&) = delete;
    UserSid& operator=(const UserSid&) = delete;
    PSID Get() const { return sid_; }

private:
    PSID sid_ = nullptr;
};

TEST(FolderAccess, EachKindOfAccessList) {
    const std::wstring user = CurrentUserSidText();
    ASSERT_FALSE(user.empty());
    const UserSid player(user);
    ASSERT_NE(player.Get(), nullptr);
    for (const Row& row : kLists) {
        SCOPED_TRACE(row.name);
        const Descriptor descriptor(Replace(row.list, L"%USER%", user));
        ASSERT_TRUE(descriptor.Made());
        const FolderAccess access = JudgeFolderAccessList(descriptor.DaclPresent(), descriptor.Dacl(), player.Get());
        EXPECT_EQ(access.verdict, row.verdict);
        EXPECT_EQ(access.trustee, row.trustee);
        const std::wstring line = DescribeFolderAccess(L"C:\\Games\\Zorn", access);
        if (row.verdict == FolderAccessVerdict::OnlyTrusted) {
            EXPECT_TRUE(line.empty()) << Narrow(line);
        } else {
            EXPECT_NE(line.find(L"C:\\Games\\Zorn"), std::wstring::npos) << Narrow(line);
            EXPECT_NE(line.find(L"%LOCALAPPDATA%"), std::wstring::npos) << Narrow(line);
        }
    }
}

// Real folders given an access list with the system's own call and then judged from the disk.
// Under Wine the disk keeps what the folder's Unix permissions can hold (the owner's rights and
// everyone else's), so these rows speak of the player and Everyone; on Windows they hold as well.
const Row kFolders[] = {
    {"only the player and SYSTEM", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)", FolderAccessVerdict::OnlyTrusted, L""},
    {"everyone else may read and run", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)(A;OICI;0x1200a9;;;WD)",
     FolderAccessVerdict::OnlyTrusted, L""},
    {"everyone else may modify", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)(A;OICI;0x1301bf;;;WD)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"everyone else has full control", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)(A;OICI;FA;;;WD)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"everyone else has generic write", L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)(A;OICI;GW;;;WD)",
     FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
    {"a NULL access list", L"NULL", FolderAccessVerdict::OthersMayWrite, L"S-1-1-0"},
};

TEST(FolderAccess, RealFoldersJudgedFromTheDisk) {
    const std::wstring user = CurrentUserSidText();
    ASSERT_FALSE(user.empty());
    const std::wstring restore = Replace(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;%USER%)", L"%USER%", user);
    for (const Row& row : kFolders) {
        SCOPED_TRACE(row.name);
        testsupport::TempFolder temp(L"folder_access");
        const std::wstring folder = temp.PathWithoutBackslash() + L"\\launcher";
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ASSERT_EQ(SetFolderAccessList(folder, Replace(row.list, L"%USER%", user)), static_cast<DWORD>(ERROR_SUCCESS));
        SCOPED_TRACE(Narrow(L"stored: " + ReadFolderAccessList(folder)));

        const FolderAccess access = CheckFolderAccess(folder);
        EXPECT_EQ(access.verdict, row.verdict);
        EXPECT_EQ(access.trustee, row.trustee);
        // The launcher hands in its folder with the trailing backslash.
        EXPECT_EQ(CheckFolderAccess(folder + L"\\").verdict, row.verdict);
        const std::wstring line = DescribeFolderAccess(folder, access);
        if (row.verdict == FolderAccessVerdict::OnlyTrusted) {
            EXPECT_TRUE(line.empty()) << Narrow(line);
        } else {
            EXPECT_NE(line.find(folder), std::wstring::npos) << Narrow(line);
        }
        // Let the folder be removed whatever the row left on it.
        SetFolderAccessList(folder, restore);
    }
}

TEST(FolderAccess, AFolderThatIsGoneGivesNoVerdictAndSaysSo) {
    testsupport::TempFolder temp(L"folder_access");
    const std::wstring folder = temp.PathWithoutBackslash() + L"\\gone";
    const FolderAccess access = CheckFolderAccess(folder);
    EXPECT_EQ(access.verdict, FolderAccessVerdict::Unknown);
    EXPECT_NE(access.error, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(DescribeFolderAccess(folder, access).find(folder), std::wstring::npos);
}

}  // namespace
