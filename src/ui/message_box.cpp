/*
 * Runs skinned message boxes so that only the newest one is visible. RunMessageBox fills the
 * content's data, wraps it in a CSkinDialog frame, hides the boxes already open, runs the new box
 * modally and then shows the others again. OpenBoxList holds the frames of running boxes in the
 * order they opened; each box is added before DoModal and removed after it, so nested boxes stack.
 * ShowMessageBoxOverFrame wraps RunMessageBox for a frame-and-content group and disables both
 * windows around the call.
 */
#include "ui/message_box.h"

#include <algorithm>

#include "res/resource_ids.h"
#include "ui/skin_dialog.h"
#include "ui/skin_message_box.h"

namespace {

// Rows of the frame picture behind the middle of the message: where the frame stretches when a
// message needs a taller box.
constexpr int kFrameGrowTop = 60;
constexpr int kFrameGrowBottom = 90;

std::vector<CSkinDialog*>& OpenBoxList() {
    // Built on first use and shared by every box.
    static std::vector<CSkinDialog*> boxes;
    return boxes;
}

void ShowBox(CSkinDialog* frame, int command) {
    // The content is handled first, then the frame, and each only when its window exists.
    if (frame->m_pContent && frame->m_pContent->Hwnd() != nullptr) {
        frame->m_pContent->ShowWindow(command);
    }
    if (frame->Hwnd() != nullptr) frame->ShowWindow(command);
}

}  // namespace

int ShowMessageBoxOverFrame(HWND frame, HWND content, const std::wstring& text, int style,
                            const std::wstring& firstButton, const std::wstring& secondButton,
                            int option) {
    ::EnableWindow(frame, FALSE);
    if (content != nullptr) ::EnableWindow(content, FALSE);
    // The content owns the box when there is one.
    HWND owner = content != nullptr ? content : frame;
    auto anchor = std::make_unique<RECT>();
    ::GetWindowRect(frame, anchor.get());
    const int result = RunMessageBox(text, std::move(anchor), firstButton, secondButton, option,
                                     owner, style);
    ::EnableWindow(frame, TRUE);
    if (content != nullptr) ::EnableWindow(content, TRUE);
    return result;
}

const std::vector<CSkinDialog*>& OpenMessageBoxes() { return OpenBoxList(); }

int RunMessageBox(const std::wstring& text, std::unique_ptr<RECT> anchor,
                  const std::wstring& firstButton, const std::wstring& secondButton, int option,
                  HWND owner, int style) {
    auto data = std::make_unique<SkinMessageBoxData>();
    data->m_strText = text;
    data->m_nStyle = style;
    data->m_strFirstButton = firstButton;
    data->m_strSecondButton = secondButton;
    data->m_nOption = option;

    // A handle that no longer names a window is dropped, so the box then has no owner.
    HWND ownerWindow = owner != nullptr && ::IsWindow(owner) ? owner : nullptr;
    std::vector<CSkinDialog*>& boxes = OpenBoxList();
    for (CSkinDialog* open : boxes) ShowBox(open, SW_HIDE);

    auto content = std::make_unique<CSkinMessageBox>();
    content->m_pData = std::move(data);
    auto frame = std::make_unique<CSkinDialog>(IDB_MESSAGE_BOX_FRAME, ownerWindow);
    frame->m_pContent = std::move(content);
    frame->m_nContentTemplate = IDD_MESSAGE_BOX_CONTENT;
    frame->m_pAnchorRect = std::move(anchor);
    frame->m_nGrowTop = kFrameGrowTop;
    frame->m_nGrowBottom = kFrameGrowBottom;
    frame->m_bInitialized = TRUE;

    // The frame is added before DoModal so that boxes opened from inside this one hide it. It is
    // erased by pointer afterwards, so it goes even when it is not the last entry.
    boxes.push_back(frame.get());
    const INT_PTR result = frame->DoModal();
    boxes.erase(std::remove(boxes.begin(), boxes.end(), frame.get()), boxes.end());
    // The earlier boxes come back in the order they opened.
    for (CSkinDialog* open : boxes) ShowBox(open, SW_SHOW);
    return static_cast<int>(result);
}
