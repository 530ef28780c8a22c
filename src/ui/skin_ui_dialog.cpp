/*
 * Paints a content dialog's share of its frame's picture and positions it only through the linked
 * frame dialog. SetBackgroundImage stores the cut-out and repaints the dialog with all its
 * children. OnPaint stretches that cut-out over the client area, and the parent-background message
 * lets child controls draw the same picture beneath themselves. Size changes, show changes and
 * mouse drags all end in a MoveBy call on the linked dialog.
 */
#include "ui/skin_ui_dialog.h"

#include "ui/parent_background.h"
#include "ui/png_image.h"
#include "ui/window_styles.h"

CSkinUIDialog::CSkinUIDialog(int templateId, HWND parent) : CDialogBase(templateId, parent) {}

void CSkinUIDialog::SetBackgroundImage(std::unique_ptr<Gdiplus::Bitmap> bitmap) {
    m_pBackground = std::move(bitmap);
    // The dialog paints under its children, so they repaint after it.
    if (Hwnd() != nullptr) {
        ::RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

BOOL CSkinUIDialog::ShouldPaintBackground(const RECT&) { return TRUE; }

BOOL CSkinUIDialog::OnInitDialog() {
    CDialogBase::OnInitDialog();
    // Makes the content composited and layered; the next call must give the layered window an
    // opacity before it can appear.
    ModifyStyleEx(0, kPictureContentExStyle);
    // A layered window stays invisible until it has attributes: keep it fully opaque.
    ::SetLayeredWindowAttributes(Hwnd(), 0, 255, LWA_ALPHA);
    // Dropping WS_EX_APPWINDOW for WS_EX_TOOLWINDOW keeps the content out of the taskbar.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    return TRUE;
}

LRESULT CSkinUIDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A child control sends this message with its DC in wParam and its window in lParam, and the
    // dialog draws its picture under that control; returning TRUE marks it handled.
    if (message == ParentBackgroundMessage()) {
        const RECT client = GetClientRect();
        DrawBackgroundForControl(Hwnd(), reinterpret_cast<HDC>(wParam),
                                 reinterpret_cast<HWND>(lParam), m_pBackground.get(),
                                 client.right, client.bottom);
        return TRUE;
    }
    return CDialogBase::WindowProc(message, wParam, lParam);
}

void CSkinUIDialog::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(Hwnd(), &paint);
    // Without a DC nothing is painted and EndPaint is not called.
    if (dc == nullptr) return;
    {
        // The Graphics object lives in its own block so it is destroyed before EndPaint ends
        // painting on its DC.
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        // Subclasses may decline through ShouldPaintBackground; without a bitmap nothing is drawn.
        if (ShouldPaintBackground(paint.rcPaint) && m_pBackground) {
            const RECT client = GetClientRect();
            DrawPicture(graphics, m_pBackground.get(),
                        Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(client.right),
                                       static_cast<Gdiplus::REAL>(client.bottom)));
        }
    }
    ::EndPaint(Hwnd(), &paint);
}

void CSkinUIDialog::AlignOnFrame() {
    // MoveBy(0, 0) does not move the frame but has it place this window on itself again; with no
    // linked dialog nothing happens.
    if (m_pLinkedDialog != nullptr) m_pLinkedDialog->MoveBy(0, 0);
}

void CSkinUIDialog::OnSize(UINT type, int cx, int cy) {
    // The default handling runs first, so the realignment sees the new size.
    DefaultProc(WM_SIZE, type, MAKELPARAM(cx, cy));
    AlignOnFrame();
}

void CSkinUIDialog::OnShowWindow(BOOL show, UINT status) {
    DefaultProc(WM_SHOWWINDOW, show, status);
    AlignOnFrame();
}

void CSkinUIDialog::OnLButtonDown(UINT flags, POINT point) {
    // Drags start only once the dialog is initialized.
    if (m_bInitialized) m_dragTracker.Begin(Hwnd(), point);
    CDialogBase::OnLButtonDown(flags, point);
}

void CSkinUIDialog::OnMouseMove(UINT flags, POINT point) {
    int dx = 0;
    int dy = 0;
    // The content never moves itself: the frame moves both.
    if (m_bInitialized && m_dragTracker.Follow(&dx, &dy) && m_pLinkedDialog != nullptr) {
        m_pLinkedDialog->MoveBy(dx, dy);
    }
    CDialogBase::OnMouseMove(flags, point);
}

void CSkinUIDialog::OnLButtonUp(UINT flags, POINT point) {
    // The tracker ends on every button release, even when no drag began.
    m_dragTracker.End();
    CDialogBase::OnLButtonUp(flags, point);
}
