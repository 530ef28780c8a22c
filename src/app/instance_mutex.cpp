#include "app/instance_mutex.h"

const wchar_t kInstanceMutexName[] = L"com.koltra.zorn.pc.flashFlashQXGameMutex";

bool InstanceMutexExistedBefore(bool gotHandle, unsigned long createError) {
    if (gotHandle) return createError == ERROR_ALREADY_EXISTS;
    return createError == ERROR_ACCESS_DENIED || createError == ERROR_INVALID_HANDLE;
}

bool AcquireNamedInstanceMutex(const std::wstring& name, fw::UniqueHandle* mutex) {
    ::SetLastError(ERROR_SUCCESS);
    fw::UniqueHandle handle(::CreateMutexW(nullptr, FALSE, name.c_str()));
    const DWORD error = ::GetLastError();
    // A launcher that runs elevated, or as another user of this session, holds a mutex this one
    // may not open: CreateMutexW then gives no handle at all, and both would update one folder.
    if (InstanceMutexExistedBefore(handle.IsValid(), error)) return false;
    if (mutex != nullptr) *mutex = std::move(handle);
    return true;
}

bool AcquireInstanceMutex(fw::UniqueHandle* mutex) { return AcquireNamedInstanceMutex(kInstanceMutexName, mutex); }
