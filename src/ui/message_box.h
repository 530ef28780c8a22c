#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CSkinDialog;

// Shows one skinned box modally over the anchor rectangle (or the owner, or the desktop's
// centre) and returns 1 for the first button, 7 for the second, 2 when the box was closed
// otherwise, and -1 when it could not be created. Boxes already open are hidden meanwhile.
// Timers and posted messages of the thread keep being handled while the box is open.
int RunMessageBox(const std::wstring& text, std::unique_ptr<RECT> anchor,
                  const std::wstring& firstButton, const std::wstring& secondButton, int option,
                  HWND owner, int style);

// A box asked from a group of a layered frame and its content window (see
// CLayeredBackgroundDialog::LayoutGroup): shows it centred over the frame's window rectangle,
// owned by the content (by the frame when there is no content), with frame and content disabled
// while it runs. Only the two handles are touched once the box has run, so the windows may be
// gone by then. Returns RunMessageBox's result.
int ShowMessageBoxOverFrame(HWND frame, HWND content, const std::wstring& text, int style,
                            const std::wstring& firstButton, const std::wstring& secondButton,
                            int option);

// The frames of the boxes running now, oldest first (user-interface thread only).
const std::vector<CSkinDialog*>& OpenMessageBoxes();
