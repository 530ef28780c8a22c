/*
 * Finds another process's skinned message box among that process's visible top-level windows. A
 * match is a window that has a control with id IDC_MESSAGE_BOX_TEXT, either directly or through
 * one of its descendants. WaitForMessageBox polls that search through WaitUntil and then reads the
 * text control. PressFirstButton posts the click notification the first button would send to that
 * same content window.
 */
#include "support/message_boxes.h"

#include "res/resource_ids.h"

namespace testsupport {

namespace {

// Carries the wanted process id in, and the result out, through EnumWindows' LPARAM.
struct BoxSearch {
    DWORD processId;
    HWND found;
};

// The window holding the box's text, checked on the window itself and below it.
HWND ContentWithin(HWND window) {
    if (::GetDlgItem(window, IDC_MESSAGE_BOX_TEXT) != nullptr) return window;
    HWND found = nullptr;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM param) -> BOOL {
            // EnumChildWindows visits all descendants; returning FALSE stops at the first one
            // holding the text control.
            if (::GetDlgItem(child, IDC_MESSAGE_BOX_TEXT) == nullptr) return TRUE;
            *reinterpret_cast<HWND*>(param) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace

HWND FindMessageBoxOf(DWORD processId) {
    BoxSearch search = {processId, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            BoxSearch* s = reinterpret_cast<BoxSearch*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Skips other processes' windows and hidden ones; a visible window without the text
            // control lets the search go on.
            if (owner != s->processId || !::IsWindowVisible(window)) return TRUE;
            s->found = ContentWithin(window);
            // Returning FALSE once a content window is found ends the enumeration.
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool WaitForMessageBox(DWORD processId, std::wstring* text, DWORD timeoutMs) {
    HWND box = nullptr;
    // `box` is assigned inside the condition, so after success it holds the window found by the
    // last poll.
    if (!WaitUntil([&] { return (box = FindMessageBoxOf(processId)) != nullptr; }, timeoutMs)) return false;
    if (text != nullptr) {
        // Text longer than 1023 characters is cut off, and the buffer stays null-terminated.
        wchar_t buffer[1024] = {};
        ::GetWindowTextW(::GetDlgItem(box, IDC_MESSAGE_BOX_TEXT), buffer, 1024);
        *text = buffer;
    }
    return true;
}

// Posted rather than sent, so this returns at once without waiting on the other process's message
// loop.
void PressFirstButton(HWND box) {
    // What a click does: the button tells its dialog that it was clicked.
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDC_MESSAGE_BOX_FIRST, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDC_MESSAGE_BOX_FIRST)));
}

}  // namespace testsupport
