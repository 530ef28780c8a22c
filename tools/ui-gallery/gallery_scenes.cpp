#include "gallery_scenes.h"

#include <windows.h>

#include <memory>

#include "app/text_helpers.h"
#include "gallery_report.h"
#include "res/resource_ids.h"
#include "ui/custom_label.h"
#include "ui/custom_progress.h"
#include "ui/dialog_base.h"
#include "ui/layered_background_dialog.h"
#include "ui/message_box.h"
#include "ui/png_image.h"
#include "ui/skin_button.h"
#include "ui/skin_ui_dialog.h"
#include "ui/ui_scale.h"

namespace {

void CentreOnDesktop(HWND hwnd, int width, int height) {
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
    ::SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Stands in for the launcher's main window: asks through a skinned box before it closes.
class ConfirmHost : public CDialogBase {
public:
    ConfirmHost() : CDialogBase(IDD_MAIN_HOST, nullptr) {}

    int ShowMessageBox(HWND, const std::wstring& text, int style, const std::wstring& first,
                       const std::wstring& second, int option) override {
        Report(L"confirm text=" + text + L" first=" + first + L" second=" + second +
               L" style=" + IntToText(style) + L" option=" + IntToText(option));
        const int result = RunMessageBox(text, std::make_unique<RECT>(GetWindowRect()), first,
                                         second, option, Hwnd(), style);
        Report(L"confirm result " + IntToText(result));
        return result;
    }

protected:
    BOOL OnInitDialog() override {
        CDialogBase::OnInitDialog();
        ::SetWindowTextW(Hwnd(), L"ui-gallery confirm");
        CentreOnDesktop(Hwnd(), ScalePixels(480), ScalePixels(240));
        const RECT r = GetWindowRect();
        Report(L"host=" + IntToText(r.left) + L"," + IntToText(r.top) + L"," +
               IntToText(r.right - r.left) + L"," + IntToText(r.bottom - r.top));
        return TRUE;
    }
    void OnBeforeClose() override { Report(L"closing"); }
};

class ProgressScene : public CSkinUIDialog {
public:
    ProgressScene(int barWidth, float progress)
        : CSkinUIDialog(IDD_MAIN_HOST, nullptr), barWidth_(barWidth), progress_(progress) {}

protected:
    BOOL OnInitDialog() override {
        CSkinUIDialog::OnInitDialog();
        // The groove of the main background with the bar where the launcher puts it.
        const int width = barWidth_ + 40;
        SetBackgroundImage(LoadPngBitmap(IDB_MAIN_BACKGROUND, 90, 230, width, 60));
        CentreOnDesktop(Hwnd(), ScalePixels(width), ScalePixels(60));
        HWND bar = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, ScalePixels(20),
                                     ScalePixels(22), ScalePixels(barWidth_), ScalePixels(14),
                                     Hwnd(), reinterpret_cast<HMENU>(IDC_MAIN_PROGRESS),
                                     fw::ResourceModule(), nullptr);
        progressBar_.Subclass(bar);
        progressBar_.LoadFillImage();
        progressBar_.m_fProgress = progress_;
        progressBar_.Invalidate(TRUE);
        RECT r = progressBar_.GetWindowRect();
        Report(L"progress bar=" + IntToText(r.left) + L"," + IntToText(r.top) + L"," +
               IntToText(r.right - r.left) + L"," + IntToText(r.bottom - r.top));
        return TRUE;
    }

private:
    int barWidth_;
    float progress_;
    CCustomProgress progressBar_;
};

std::wstring WindowPlace(HWND hwnd) {
    RECT r = {};
    ::GetWindowRect(hwnd, &r);
    return IntToText(r.left) + L"," + IntToText(r.top) + L"," + IntToText(r.right - r.left) + L"," +
           IntToText(r.bottom - r.top);
}

class PictureScene : public CLayeredBackgroundDialog {
public:
    explicit PictureScene(int pictureId) : CLayeredBackgroundDialog(pictureId, nullptr) {}

    void MoveBy(int dx, int dy) override {
        if (!m_bInitialized) return;
        const RECT r = GetWindowRect();
        ::SetWindowPos(Hwnd(), nullptr, r.left + dx, r.top + dy, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Report(L"picture=" + WindowPlace(Hwnd()));
    }

protected:
    BOOL OnInitDialog() override {
        CLayeredBackgroundDialog::OnInitDialog();
        ShowCentered();
        m_bInitialized = TRUE;
        Report(L"picture=" + WindowPlace(Hwnd()));
        return TRUE;
    }
};

// Moves a control to a rectangle given in design pixels of its parent's client area.
void PlaceDesign(HWND control, int left, int top, int right, int bottom) {
    const int x0 = ScalePixels(left);
    const int y0 = ScalePixels(top);
    ::MoveWindow(control, x0, y0, ScalePixels(right) - x0, ScalePixels(bottom) - y0, TRUE);
}

// The controls over the main picture, in the places and with the fonts and colours of the
// launcher's foreground window.
class LauncherContent : public CSkinUIDialog {
public:
    explicit LauncherContent(const LauncherSceneTexts& texts)
        : CSkinUIDialog(IDD_MAIN_FOREGROUND, nullptr), texts_(texts) {
        m_nInsetLeft = 88;
        m_nInsetTop = 50;
        m_nInsetRight = 22;
        m_nInsetBottom = 35;
    }

    CCustomProgress progress;
    CCustomLabel status;
    CCustomLabel tips;
    CSkinButton minimize;
    CSkinButton close;

protected:
    void DoDataExchange() override {
        progress.SubclassDlgItem(IDC_MAIN_PROGRESS, Hwnd());
        status.SubclassDlgItem(IDC_MAIN_STATUS, Hwnd());
        minimize.SubclassDlgItem(IDC_MAIN_MINIMIZE, Hwnd());
        close.SubclassDlgItem(IDC_MAIN_CLOSE, Hwnd());
        tips.SubclassDlgItem(IDC_MAIN_TIPS, Hwnd());
    }

    BOOL OnInitDialog() override {
        CSkinUIDialog::OnInitDialog();
        // The home page button is the launcher window's own, not the toolkit's.
        ::ShowWindow(::GetDlgItem(Hwnd(), IDC_MAIN_HOME_PAGE), SW_HIDE);
        progress.LoadFillImage();
        progress.m_fProgress = texts_.progress;
        tips.m_nFontStyle = Gdiplus::FontStyleBold;
        tips.m_nAlign = Gdiplus::StringAlignmentNear;
        tips.m_nLineAlign = Gdiplus::StringAlignmentCenter;
        tips.m_nFontSize = 14;
        tips.m_crText = 0xFFA0B9D6;
        status.m_nAlign = Gdiplus::StringAlignmentFar;
        status.m_nFontSize = 14;
        status.m_crText = 0xFFDEDBD6;
        minimize.SetImages(IDB_MINIMIZE, IDB_MINIMIZE_HOT);
        close.SetImages(IDB_CLOSE, IDB_CLOSE_HOT);
        PlaceDesign(progress.Hwnd(), 22, 202, 538, 216);
        PlaceDesign(status.Hwnd(), 20, 210, 542, 228);
        PlaceDesign(tips.Hwnd(), 300, 140, 600, 200);
        PlaceDesign(minimize.Hwnd(), 550, 0, 578, 28);
        PlaceDesign(close.Hwnd(), 580, 0, 608, 28);
        tips.SetLabelText(texts_.tip);
        status.SetLabelText(texts_.status);
        // The launcher's foreground takes this shape, so the picture's translucent rim outside
        // it stays the frame's.
        const POINT shape[] = {{0, 0}, {640, 0}, {640, 170}, {678, 206}, {640, 221}, {640, 240},
                               {0, 240}};
        POINT scaled[7];
        for (int i = 0; i < 7; ++i) scaled[i] = {ScalePixels(shape[i].x), ScalePixels(shape[i].y)};
        ::SetWindowRgn(Hwnd(), ::CreatePolygonRgn(scaled, 7, ALTERNATE), TRUE);
        return TRUE;
    }

private:
    LauncherSceneTexts texts_;
};

class LauncherScene : public CLayeredBackgroundDialog {
public:
    explicit LauncherScene(const LauncherSceneTexts& texts)
        : CLayeredBackgroundDialog(IDB_MAIN_BACKGROUND, nullptr), content_(texts) {}

    void MoveBy(int dx, int dy) override { MoveGroupBy(dx, dy, &content_); }

protected:
    BOOL OnInitDialog() override {
        CLayeredBackgroundDialog::OnInitDialog();
        ShowCentered();
        m_bInitialized = TRUE;
        content_.SetLinkedDialog(this);
        if (content_.Create(IDD_MAIN_FOREGROUND, Hwnd())) content_.ShowWindow(SW_SHOW);
        // The content paints the piece of the picture under it as sharp as the frame shows it.
        PlaceGroup(&content_);
        content_.SetBackgroundImage(PictureUnder(&content_));
        Report(L"launcher picture=" + WindowPlace(Hwnd()) + L" content=" +
               WindowPlace(content_.Hwnd()) + L" tips=" + WindowPlace(content_.tips.Hwnd()) +
               L" status=" + WindowPlace(content_.status.Hwnd()) + L" bar=" +
               WindowPlace(content_.progress.Hwnd()) + L" minimize=" +
               WindowPlace(content_.minimize.Hwnd()) + L" close=" +
               WindowPlace(content_.close.Hwnd()));
        return TRUE;
    }

private:
    LauncherContent content_;
};

}  // namespace

int RunLauncherScene(const LauncherSceneTexts& texts) {
    LauncherScene scene(texts);
    const INT_PTR result = scene.DoModal();
    Report(L"closed " + IntToText(static_cast<int64_t>(result)));
    return 0;
}

int RunPictureScene(int pictureId) {
    PictureScene scene(pictureId);
    const INT_PTR result = scene.DoModal();
    Report(L"closed " + IntToText(static_cast<int64_t>(result)));
    return 0;
}

int RunConfirmScene() {
    ConfirmHost host;
    const INT_PTR result = host.DoModal();
    Report(L"closed " + IntToText(static_cast<int64_t>(result)));
    return 0;
}

int RunProgressScene(int barWidth, float progress) {
    ProgressScene scene(barWidth, progress);
    const INT_PTR result = scene.DoModal();
    Report(L"closed " + IntToText(static_cast<int64_t>(result)));
    return 0;
}
