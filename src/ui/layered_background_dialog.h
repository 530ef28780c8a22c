#pragma once

#include <initializer_list>
#include <memory>

#include "framework/gdiplus_headers.h"
#include "ui/dialog_base.h"
#include "ui/drag_tracker.h"

// A dialog shown as a per-pixel-alpha layered window from one PNG picture, at the picture's
// scaled size. Drags of the mouse on it are reported to MoveBy; the subclass decides what moves.
// Its children are never drawn (UpdateLayeredWindow shows only the picture).
class CLayeredBackgroundDialog : public CDialogBase {
public:
    CLayeredBackgroundDialog(int imageId, HWND parent);

    // Redraws the window from the picture with the current m_nAlpha.
    void UpdateLayered();
    // Shows the window centred on the desktop.
    void ShowCentered();
    // Makes the window taller by `extra` pixels: the picture's design rows [stretchTop,
    // stretchBottom) stretch to fill them, the rest keeps its drawing (a box frame grown for a
    // long message).
    void StretchHeightBy(int extra, int stretchTop, int stretchBottom);

    std::unique_ptr<Gdiplus::Image> m_pImage;
    int m_nImageId;
    int m_nWidth = 0;
    int m_nHeight = 0;
    BOOL m_bUpdating = FALSE;
    int m_nAlpha = 255;  // constant opacity over the per-pixel alpha
    DragTracker m_dragTracker;

protected:
    // Frame groups. A layered picture shows none of its child windows, so what the user reads and
    // clicks lies in a content window (a normally painted CDialogBase) laid over the picture's
    // inner area, at the content's insets (m_nInset*, unscaled) from this window's edges; the
    // content paints the piece of this picture that lies under it. Corner windows (a host window
    // lying under the picture, say) keep to this window's top-left corner. The subclass owns the
    // content and the corner windows and runs the group with three calls:
    //   layout, at initialisation and when the size changes:
    //     if (auto piece = LayoutGroup(content, {corner})) content->SetBackgroundImage(...piece);
    //   MoveBy (dx, dy):  MoveGroupBy(dx, dy, content, {corner});
    //   ShowMessageBox:   return ShowMessageBoxOverFrame(Hwnd(), content window, ...);
    //                     (ui/message_box.h: the box is centred over the picture)
    // The frame of a skinned box (CSkinDialog, with its text and buttons) is one such group.
    //
    // Sizes the content to this window's size less the insets and places it at the insets, then
    // moves the corner windows to this window's top-left corner. Returns the cut-out of this
    // window's picture under the content, for the content to paint as its background; null when
    // the content or its window does not exist. The cut-out is of the design picture, in its
    // pixels, so the content stretches it by the scale; PlaceGroup and PictureUnder give one as
    // sharp as the window itself shows it.
    std::unique_ptr<Gdiplus::Bitmap> LayoutGroup(const CDialogBase* content,
                                                 std::initializer_list<HWND> cornerWindows = {});
    // LayoutGroup's placing alone.
    void PlaceGroup(const CDialogBase* content, std::initializer_list<HWND> cornerWindows = {});
    // The piece of the picture this window shows that lies under the content, in screen pixels
    // (the content paints it pixel for pixel, as sharp as the frame); null when the content or
    // its window does not exist. Call it after PlaceGroup.
    std::unique_ptr<Gdiplus::Bitmap> PictureUnder(const CDialogBase* content);
    // Once m_bInitialized is set: moves this window by (dx, dy), the content to its insets and the
    // corner windows to the corner of the new place, in one deferred batch that keeps sizes and
    // z-order and activates nothing. MoveGroupBy (0, 0) re-aligns the group. A failed step leaves
    // the windows after it where they were. Null content and null corner handles are skipped.
    void MoveGroupBy(int dx, int dy, const CDialogBase* content,
                     std::initializer_list<HWND> cornerWindows = {});

    BOOL OnInitDialog() override;
    void OnMove(int x, int y) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;

private:
    // The content's rectangle in this window: at its scaled insets, this window's size less them.
    RECT ContentArea(const CDialogBase& content) const;
    // The picture as the window shows it, at the window's size in pixels, drawn from the
    // picture's nearest larger drawing for the scale (ui/png_image.h); made again when the
    // size changes.
    Gdiplus::Bitmap* ShownPicture();

    std::unique_ptr<Gdiplus::Bitmap> m_pShownPicture;
    int m_nStretchTop = 0;
    int m_nStretchBottom = 0;
};
