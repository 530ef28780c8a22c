#include "app/folder_access.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const { ::LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreeDeleter>;

// A SID made from its string form; empty when the text is not a SID.
LocalMemory SidFromString(const wchar_t* text) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(text, &sid)) return nullptr;
    return LocalMemory(sid);
}

std::wstring SidToString(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    const LocalMemory owner(text);
    return text;
}

// Who may change the launcher's folder without it being a warning (see the header).
class TrustedTrustees {
public:
    explicit TrustedTrustees(PSID currentUser) : m_currentUser(currentUser) {
        for (const wchar_t* text : {L"S-1-5-18",       // SYSTEM
                                    L"S-1-5-32-544",   // Administrators
                                    L"S-1-3-0",        // CREATOR OWNER
                                    // TrustedInstaller, the system's installer service
                                    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
            LocalMemory sid = SidFromString(text);
            if (sid) m_fixed.push_back(std::move(sid));
        }
    }

    bool Contains(PSID sid) const {
        if (m_currentUser != nullptr && ::EqualSid(sid, m_currentUser)) return true;
        for (const LocalMemory& fixed : m_fixed)
            if (::EqualSid(sid, fixed.get())) return true;
        return false;
    }

private:
    PSID m_currentUser;
    std::vector<LocalMemory> m_fixed;
};

ACCESS_MASK MapFileRights(ACCESS_MASK mask) {
    GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&mask, &mapping);
    return mask;
}

// The SID an allowing or denying entry names, and its mask; false for entries of other kinds
// (object and callback entries, audit entries), which the check passes over.
bool ReadEntry(const ACE_HEADER* header, bool* allows, ACCESS_MASK* mask, PSID* sid) {
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
        const auto* entry = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
        *allows = true;
        *mask = entry->Mask;
        *sid = const_cast<DWORD*>(&entry->SidStart);
        return true;
    }
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
        const auto* entry = reinterpret_cast<const ACCESS_DENIED_ACE*>(header);
        *allows = false;
        *mask = entry->Mask;
        *sid = const_cast<DWORD*>(&entry->SidStart);
        return true;
    }
    return false;
}

}  // namespace

FolderAccess JudgeFolderAccessList(bool daclPresent, const ACL* dacl, PSID currentUser) {
    FolderAccess access;
    if (!daclPresent || dacl == nullptr) {
        // No access list at all: everyone may do everything.
        access.verdict = FolderAccessVerdict::OthersMayWrite;
        access.rights = kFolderWriteRights;
        return access;
    }
    const TrustedTrustees trusted(currentUser);
    const LocalMemory everyone = SidFromString(L"S-1-1-0");

    struct Denial {
        PSID sid;
        ACCESS_MASK rights;
    };
    std::vector<Denial> denials;  // the denying entries met so far, in order
    ACL* list = const_cast<ACL*>(dacl);
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* raw = nullptr;
        if (!::GetAce(list, index, &raw)) break;
        bool allows = false;
        ACCESS_MASK mask = 0;
        PSID sid = nullptr;
        if (!ReadEntry(static_cast<const ACE_HEADER*>(raw), &allows, &mask, &sid)) continue;
        const ACCESS_MASK rights = MapFileRights(mask) & kFolderWriteRights;
        if (rights == 0) continue;
        if (!allows) {
            denials.push_back({sid, rights});
            continue;
        }
        if (trusted.Contains(sid)) continue;
        ACCESS_MASK left = rights;
        for (const Denial& denial : denials)
            if (::EqualSid(denial.sid, sid) || (everyone && ::EqualSid(denial.sid, everyone.get())))
                left &= ~denial.rights;
        if (left == 0) continue;
        access.verdict = FolderAccessVerdict::OthersMayWrite;
        access.trustee = SidToString(sid);
        access.rights = left;
        return access;
    }
    access.verdict = FolderAccessVerdict::OnlyTrusted;
    return access;
}

namespace {

// The SID of the account the process runs as, in `buffer`; null when it cannot be read.
PSID CurrentUserSid(std::vector<BYTE>* buffer) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer->resize(size);
    const BOOL read = size != 0 && ::GetTokenInformation(token, TokenUser, buffer->data(), size, &size);
    ::CloseHandle(token);
    if (!read) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer->data())->User.Sid;
}

}  // namespace

FolderAccess CheckFolderAccess(const std::wstring& folderPath) {
    // The folder itself, also when it is given with a trailing backslash (but "C:\" stays).
    std::wstring folder = folderPath;
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                nullptr, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        FolderAccess access;
        access.error = error;
        return access;
    }
    const LocalMemory owner(descriptor);
    std::vector<BYTE> userBuffer;
    PSID user = CurrentUserSid(&userBuffer);
    // GetNamedSecurityInfoW hands back a null list pointer for a NULL access list.
    return JudgeFolderAccessList(dacl != nullptr, dacl, user);
}

std::wstring DescribeFolderAccess(const std::wstring& folder, const FolderAccess& access) {
    if (access.verdict == FolderAccessVerdict::OnlyTrusted) return {};
    if (access.verdict == FolderAccessVerdict::Unknown)
        return L"The access list of the launcher's folder " + folder + L" could not be read (error " +
               std::to_wstring(access.error) + L"); other accounts of this machine may be able to change its files.";
    const std::wstring who = access.trustee.empty() ? L"everyone (the folder has no access list)" : access.trustee;
    wchar_t rights[16] = {};
    ::swprintf(rights, 16, L"0x%08lX", static_cast<unsigned long>(access.rights));
    return L"The launcher's folder " + folder + L" can be written by other accounts of this machine (" + who +
           L", rights " + rights +
           L"): they can change the launcher and the game the player starts. Install it per user under "
           L"%LOCALAPPDATA% or give the folder an access list that only the player's account may write.";
}
