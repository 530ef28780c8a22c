#pragma once

#include <windows.h>

// The window styles that the skinned windows and controls set on themselves, named for their
// use. Every skinned window takes its styles from here, so windows of one kind carry the same
// bits.

// An extended-style bit that layered picture windows carry beside WS_EX_LAYERED and
// WS_EX_NOACTIVATE. The system headers give it no name.
constexpr DWORD kExStyleBit04000000 = 0x04000000;

// A window that shows one picture through UpdateLayeredWindow (a box's frame, the main
// background picture), and the see-through host window that lies under such a picture: layered,
// and not activated by a click.
constexpr DWORD kLayeredPictureExStyle = WS_EX_LAYERED | WS_EX_NOACTIVATE | kExStyleBit04000000;

// A normally painted window laid over a layered picture (a box's content, the main foreground
// window): layered (a layered window stays invisible until it is given an opacity, so its owner
// sets full opacity), and composited so that the system paints it and its children
// double-buffered, children after their parent.
constexpr DWORD kPictureContentExStyle = WS_EX_COMPOSITED | WS_EX_LAYERED;

// A static control that paints itself in its own WM_PAINT (labels and progress bars). It is added
// to the template's style; on a text static (type SS_LEFT, 0) that makes the type SS_OWNERDRAW.
constexpr DWORD kSelfPaintedStaticStyle = SS_OWNERDRAW;
