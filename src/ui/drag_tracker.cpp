#include "ui/drag_tracker.h"

void DragTracker::Begin(HWND window) {
    ::GetCursorPos(&m_ptLastCursor);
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
