#pragma once

// Skinned message boxes shown by another process (a program under test): finding one, reading
// its text and pressing its first button, as a player would, through the box's own controls.

#include <windows.h>

#include <string>

#include "support/processes.h"

namespace testsupport {

// The content window (the one holding the text and the buttons) of a visible box of the
// process, or null.
HWND FindMessageBoxOf(DWORD processId);
// Waits for a box of the process and gives its text; false when none came.
bool WaitForMessageBox(DWORD processId, std::wstring* text, DWORD timeoutMs = kGenerousTimeoutMs);
// Presses the first button ("确定" in a one-button box), which ends the box's run with 1.
void PressFirstButton(HWND box);

}  // namespace testsupport
