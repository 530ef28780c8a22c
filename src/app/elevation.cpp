/*
 * Reports whether this process's token is elevated, or Unknown when the token cannot be opened or
 * queried; the UniqueHandle closes the token on every return.
 */
#include "app/elevation.h"

#include <windows.h>

#include "framework/scoped_handle.h"

Elevation QueryProcessElevation() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return Elevation::Unknown;
    const fw::UniqueHandle owner(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    if (!::GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size))
        return Elevation::Unknown;
    return elevation.TokenIsElevated != 0 ? Elevation::Elevated : Elevation::Normal;
}
