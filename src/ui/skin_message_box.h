#pragma once

#include <string>

#include "ui/custom_label.h"
#include "ui/skin_button.h"
#include "ui/skin_ui_dialog.h"

// The parameters of one message box.
class SkinMessageBoxData : public UIDataBase {
public:
    std::wstring m_strText;  // may contain line breaks
    // Button layout, after the system message-box styles: MB_OK, MB_ICONHAND, MB_ICONQUESTION,
    // MB_ICONEXCLAMATION, MB_ICONASTERISK and MB_HELP alone give one button, every other value
    // two.
    int m_nStyle = 0;
    std::wstring m_strFirstButton;   // empty: "确定"
    std::wstring m_strSecondButton;  // empty: "取消"
    int m_nOption = 0;               // highlighted button: 0 the first, otherwise the second
};

// True for the styles that show a single button.
bool IsSingleButtonStyle(int style);

// The content of a message box (template 105): the text and one or two buttons. The first button
// ends the frame's modal run with 1, the second with 7.
class CSkinMessageBox : public CSkinUIDialog {
public:
    CSkinMessageBox();

    // One-button styles hide the second button and centre the first.
    void ArrangeButtons();
    // The height the message needs beyond the box's picture; the frame grows by it.
    int ExtraHeightNeeded() override { return m_nExtraHeight; }

    CSkinButton m_btnFirst;
    CSkinButton m_btnSecond;
    CCustomLabel m_lblText;

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(int id, int code, HWND control) override;

private:
    const SkinMessageBoxData* Data() const;
    // Lets the message shrink to its smallest size and reports how much taller the label must
    // be for it there, within what the screen has room for (beyond that the text shrinks on).
    int RoomForText();

    int m_nExtraHeight = 0;  // pixels the label, and so the box, grows by
};
