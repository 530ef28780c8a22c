// The single-instance token against objects of its name made with other rights: a launcher
// that cannot open the mutex still knows that another one holds it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "app/instance_mutex.h"

namespace {

// A name of this test's own, so that launchers of other tests never meet it.
std::wstring TestMutexName(const wchar_t* what) {
    return L"trovan.instance_mutex_test." + std::to_wstring(::GetCurrentProcessId()) + L"." + what;
}

// A mutex whose security grants nobody anything (an empty access list), as a launcher running
// elevated or as another user leaves for this one.
class DeniedMutex {
public:
    explicit DeniedMutex(const std::wstring& name) {
        ::InitializeAcl(reinterpret_cast<ACL*>(acl_), sizeof(acl_), ACL_REVISION);
        ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
        ::SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_), FALSE);
        SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor_, FALSE};
        handle_ = ::CreateMutexW(&attributes, FALSE, name.c_str());
    }
    ~DeniedMutex() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    bool Made() const { return handle_ != nullptr; }

private:
    alignas(DWORD) unsigned char acl_[64] = {};
    SECURITY_DESCRIPTOR descriptor_ = {};
    HANDLE handle_ = nullptr;
};

TEST(InstanceMutex, FirstLauncherHoldsItAndASecondOneIsTurnedAway) {
    const std::wstring name = TestMutexName(L"plain");
    fw::UniqueHandle first;
    ASSERT_TRUE(AcquireNamedInstanceMutex(name, &first));
    EXPECT_TRUE(first.IsValid());
    fw::UniqueHandle second;
    EXPECT_FALSE(AcquireNamedInstanceMutex(name, &second));
    EXPECT_FALSE(second.IsValid());
    // Once the first one is gone, the next launcher may run.
    first.Close();
    fw::UniqueHandle third;
    EXPECT_TRUE(AcquireNamedInstanceMutex(name, &third));
}

TEST(InstanceMutex, AMutexThisLauncherMayNotOpenCountsAsAnotherLauncher) {
    const std::wstring name = TestMutexName(L"denied");
    DeniedMutex other(name);
    ASSERT_TRUE(other.Made());
    // What the launcher meets: no handle, and the system's reason.
    ::SetLastError(ERROR_SUCCESS);
    HANDLE probe = ::CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    if (probe != nullptr) ::CloseHandle(probe);
    ASSERT_EQ(probe, nullptr) << "the platform let this process open a mutex that grants nothing";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    fw::UniqueHandle mutex;
    EXPECT_FALSE(AcquireNamedInstanceMutex(name, &mutex));
    EXPECT_FALSE(mutex.IsValid());
}

TEST(InstanceMutex, AnotherKindOfObjectUnderTheNameCountsAsAnotherLauncher) {
    const std::wstring name = TestMutexName(L"event");
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    fw::UniqueHandle mutex;
    EXPECT_FALSE(AcquireNamedInstanceMutex(name, &mutex));
    ::CloseHandle(event);
}

TEST(InstanceMutex, WhatCreateMutexReportsDecides) {
    struct Case {
        bool gotHandle;
        DWORD error;
        bool existed;
    } cases[] = {
        {true, ERROR_SUCCESS, false},
        {true, ERROR_ALREADY_EXISTS, true},
        {false, ERROR_ACCESS_DENIED, true},
        {false, ERROR_INVALID_HANDLE, true},
        // Made for no other reason (out of resources, say): the player is not kept out.
        {false, ERROR_NOT_ENOUGH_MEMORY, false},
        {false, ERROR_INVALID_NAME, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceMutexExistedBefore(c.gotHandle, c.error), c.existed) << c.gotHandle << " " << c.error;
    }
}

}  // namespace
