#pragma once

#include <windows.h>

// Follows one drag of the left mouse button that began on a window. The window owns a tracker
// and feeds it its button and move messages; the tracker only measures how far the cursor went,
// and the window decides what moves (itself, its frame, the whole group of windows).
//
//   button down: Begin(window, point of the button-down message)
//   mouse move:  if (Follow(&dx, &dy)) <move something by dx, dy>
//   button up:   End()
//
// A drag runs from Begin to End. Losing the capture some other way (a box opening, another
// program taking the mouse) does not end it: the next moves over the window still report offsets
// until the button comes up.
class DragTracker {
public:
    // Remembers where the button went down (the button-down message's point, in the window's
    // client coordinates) and captures the mouse for the window, so that moves outside it still
    // arrive.
    void Begin(HWND window, POINT pressed);
    // While a drag runs: reads the cursor, gives its offset from the position stored before and
    // stores it in its place, and returns true. Returns false when no drag runs.
    bool Follow(int* dx, int* dy);
    // Ends a running drag and releases the capture; without a drag nothing happens.
    void End();

    bool IsDragging() const { return m_bDragging != FALSE; }

private:
    BOOL m_bDragging = FALSE;
    POINT m_ptLastCursor = {0, 0};  // screen coordinates
};
