#pragma once

#include <string>

#include "framework/scoped_handle.h"

// The single-instance token shared by every launcher of this user session.
extern const wchar_t kInstanceMutexName[];

// Creates the named mutex (not owned). True when no other launcher holds it; the handle then
// stays in *mutex for as long as this launcher runs. False when it exists already, whether it
// could be opened or not (a launcher running with other rights may deny this one access): the
// handle, if any, is closed again and *mutex left empty. A mutex that cannot be made for any
// other reason does not keep the player out.
bool AcquireInstanceMutex(fw::UniqueHandle* mutex);
// The same for a mutex of another name (tests use their own).
bool AcquireNamedInstanceMutex(const std::wstring& name, fw::UniqueHandle* mutex);

// Whether CreateMutexW's outcome says that an object of that name exists already: a handle with
// ERROR_ALREADY_EXISTS (opened), or no handle with ERROR_ACCESS_DENIED (it exists, but is not
// for this process to open) or ERROR_INVALID_HANDLE (the name belongs to another kind of object).
bool InstanceMutexExistedBefore(bool gotHandle, unsigned long createError);
