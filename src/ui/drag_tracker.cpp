#include "ui/drag_tracker.h"

void DragTracker::Begin(HWND window, POINT pressed) {
    // The drag starts where the button went down, not where the cursor is by the time a busy
    // window takes the message: a hand that moves on at once still moves the window all the way.
    ::ClientToScreen(window, &pressed);
    m_ptLastCursor = pressed;
    m_bDragging = TRUE;
    ::SetCapture(window);
}

bool DragTracker::Follow(int* dx, int* dy) {
    if (!m_bDragging) return false;
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    *dx = cursor.x - m_ptLastCursor.x;
    *dy = cursor.y - m_ptLastCursor.y;
    m_ptLastCursor = cursor;
    return true;
}

void DragTracker::End() {
    if (!m_bDragging) return;
    m_bDragging = FALSE;
    ::ReleaseCapture();
}
