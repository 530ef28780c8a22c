#include "ui/skin_message_box.h"

#include <algorithm>

#include "res/resource_ids.h"
#include "ui/ui_scale.h"

namespace {

// The message's size, and the smallest it shrinks to before the box grows taller for it.
constexpr int kTextFontSize = 18;
constexpr int kTextMinFontSize = 14;
// Space kept free between a grown box and the screen's edges, in design pixels.
constexpr int kScreenMargin = 16;

// Moves a control to a rectangle given in unscaled pixels of the content's client area, its top
// and bottom then moved by the given screen pixels (for a box grown taller).
void PlaceScaled(fw::Window& control, int left, int top, int right, int bottom, int shiftTop = 0,
                 int shiftBottom = 0) {
    const int x0 = ScalePixels(left);
    const int y0 = ScalePixels(top) + shiftTop;
    const int x1 = ScalePixels(right);
    const int y1 = ScalePixels(bottom) + shiftBottom;
    ::MoveWindow(control.Hwnd(), x0, y0, x1 - x0, y1 - y0, TRUE);
}

}  // namespace

bool IsSingleButtonStyle(int style) {
    return style == MB_OK || style == MB_ICONHAND || style == MB_ICONQUESTION ||
           style == MB_ICONEXCLAMATION || style == MB_ICONASTERISK || style == MB_HELP;
}

CSkinMessageBox::CSkinMessageBox() : CSkinUIDialog(IDD_MESSAGE_BOX_CONTENT, nullptr) {
    m_nInsetLeft = 20;
    m_nInsetTop = 18;
    m_nInsetRight = 20;
    m_nInsetBottom = 18;
}

const SkinMessageBoxData* CSkinMessageBox::Data() const {
    return dynamic_cast<const SkinMessageBoxData*>(m_pData.get());
}

void CSkinMessageBox::DoDataExchange() {
    m_btnFirst.SubclassDlgItem(IDC_MESSAGE_BOX_FIRST, Hwnd());
    m_btnSecond.SubclassDlgItem(IDC_MESSAGE_BOX_SECOND, Hwnd());
    m_lblText.SubclassDlgItem(IDC_MESSAGE_BOX_TEXT, Hwnd());
}

BOOL CSkinMessageBox::OnInitDialog() {
    CSkinUIDialog::OnInitDialog();
    // Closing a box never asks a question.
    SetCloseConfirmation(FALSE);
    const SkinMessageBoxData* data = Data();
    if (data == nullptr) return TRUE;

    m_lblText.m_crText = 0xFFC0C0C0;
    m_lblText.m_nFontSize = kTextFontSize;
    m_lblText.m_nFontStyle = Gdiplus::FontStyleBold;
    m_lblText.m_nAlign = Gdiplus::StringAlignmentCenter;
    m_lblText.m_nLineAlign = Gdiplus::StringAlignmentCenter;
    m_lblText.SetLabelText(data->m_strText);

    const std::wstring first = data->m_strFirstButton.empty() ? L"确定" : data->m_strFirstButton;
    const std::wstring second = data->m_strSecondButton.empty() ? L"取消" : data->m_strSecondButton;
    ::SetWindowTextW(m_btnFirst.Hwnd(), first.c_str());
    m_btnFirst.m_crText = 0xFFD7F0FF;
    m_btnFirst.m_nFontSize = 18;
    m_btnFirst.m_nFontStyle = Gdiplus::FontStyleRegular;
    ::SetWindowTextW(m_btnSecond.Hwnd(), second.c_str());
    m_btnSecond.m_crText = 0xFFC8D2E6;
    m_btnSecond.m_nFontSize = 18;
    m_btnSecond.m_nFontStyle = Gdiplus::FontStyleRegular;

    if (data->m_nOption == 0) {
        m_btnFirst.SetImages(IDB_BUTTON_HIGHLIGHT, IDB_BUTTON_HIGHLIGHT_HOT);
        m_btnSecond.SetImages(IDB_BUTTON_DARK, IDB_BUTTON_DARK_HOT);
    } else {
        m_btnFirst.SetImages(IDB_BUTTON_DARK, IDB_BUTTON_DARK_HOT);
        m_btnSecond.SetImages(IDB_BUTTON_HIGHLIGHT, IDB_BUTTON_HIGHLIGHT_HOT);
    }

    PlaceScaled(m_lblText, 9, 12, 305, 80);
    m_nExtraHeight = RoomForText();
    // A taller label pushes the buttons down with the bottom of the box.
    PlaceScaled(m_lblText, 9, 12, 305, 80, 0, m_nExtraHeight);
    PlaceScaled(m_btnFirst, 12, 91, 149, 138, m_nExtraHeight, m_nExtraHeight);
    PlaceScaled(m_btnSecond, 172, 91, 309, 138, m_nExtraHeight, m_nExtraHeight);
    ArrangeButtons();
    return TRUE;
}

int CSkinMessageBox::RoomForText() {
    m_lblText.m_nMinFontSize = kTextMinFontSize;
    const int wanted = m_lblText.ExtraHeightNeeded();
    if (wanted == 0) return 0;
    // The box may grow until it would leave the screen's work area.
    HWND frameWindow = m_pLinkedDialog != nullptr ? m_pLinkedDialog->Hwnd() : Hwnd();
    RECT frame = {};
    ::GetWindowRect(frameWindow, &frame);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(frameWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const int room = (monitor.rcWork.bottom - monitor.rcWork.top) - (frame.bottom - frame.top) -
                     2 * ScalePixels(kScreenMargin);
    if (wanted <= room) return wanted;
    m_lblText.m_nMinFontSize = 0;  // what the screen cannot hold, a smaller size must
    return std::max(0, room);
}

void CSkinMessageBox::ArrangeButtons() {
    const SkinMessageBoxData* data = Data();
    if (data == nullptr || m_btnFirst.Hwnd() == nullptr || !IsSingleButtonStyle(data->m_nStyle)) {
        return;
    }
    m_btnSecond.ShowWindow(SW_HIDE);
    RECT button = m_btnFirst.GetWindowRect();
    ::MapWindowPoints(nullptr, Hwnd(), reinterpret_cast<POINT*>(&button), 2);
    const RECT client = GetClientRect();
    const int width = button.right - button.left;
    const int x = static_cast<int>(static_cast<float>(client.right - width) * 0.5f);
    ::SetWindowPos(m_btnFirst.Hwnd(), nullptr, x, button.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinMessageBox::OnShowWindow(BOOL show, UINT status) {
    DefaultProc(WM_SHOWWINDOW, show, status);
    SetForegroundWindow();
    AlignOnFrame();
    ArrangeButtons();
}

void CSkinMessageBox::OnSize(UINT type, int cx, int cy) {
    DefaultProc(WM_SIZE, type, MAKELPARAM(cx, cy));
    AlignOnFrame();
    ArrangeButtons();
}

BOOL CSkinMessageBox::OnCommand(int id, int code, HWND control) {
    if ((id == IDC_MESSAGE_BOX_FIRST || id == IDC_MESSAGE_BOX_SECOND) && code == BN_CLICKED) {
        const int result = id == IDC_MESSAGE_BOX_FIRST ? 1 : 7;
        fw::Dialog* runner = m_pLinkedDialog != nullptr ? static_cast<fw::Dialog*>(m_pLinkedDialog)
                                                        : static_cast<fw::Dialog*>(this);
        runner->EndDialog(result);
        return TRUE;  // the run is over: nothing more here
    }
    return CSkinUIDialog::OnCommand(id, code, control);
}
