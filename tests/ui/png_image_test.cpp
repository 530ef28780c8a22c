#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/gdiplus_session.h"
#include "res/resource_ids.h"
#include "ui/layered_background_dialog.h"
#include "ui/png_image.h"
#include "ui/ui_scale.h"

namespace {

class PngImageTest : public ::testing::Test {
protected:
    fw::GdiplusSession gdiplus;
};

TEST_F(PngImageTest, PicturesHaveTheirSizes) {
    ASSERT_TRUE(gdiplus.IsStarted());
    struct Picture {
        int id;
        UINT width;
        UINT height;
    };
    const Picture pictures[] = {{IDB_MAIN_BACKGROUND, 780, 340}, {IDB_MESSAGE_BOX_FRAME, 384, 198},
                                {IDB_PROGRESS_FILL, 520, 6},     {IDB_CLOSE, 24, 24},
                                {IDB_CLOSE_HOT, 24, 24},         {IDB_MINIMIZE, 24, 24},
                                {IDB_MINIMIZE_HOT, 24, 24},      {IDB_BUTTON_HIGHLIGHT, 137, 47},
                                {IDB_BUTTON_HIGHLIGHT_HOT, 137, 47}, {IDB_BUTTON_DARK, 137, 47},
                                {IDB_BUTTON_DARK_HOT, 137, 47}};
    for (const Picture& p : pictures) {
        auto image = LoadPngImage(p.id);
        EXPECT_EQ(image->GetWidth(), p.width) << p.id;
        EXPECT_EQ(image->GetHeight(), p.height) << p.id;
    }
}

// Each picture is drawn at 1.5 times (rounded up) and twice its design size, under the ids the
// loader looks for.
TEST_F(PngImageTest, EveryPictureHasItsLargerDrawings) {
    for (int id : {IDB_MAIN_BACKGROUND, IDB_MESSAGE_BOX_FRAME, IDB_PROGRESS_FILL, IDB_CLOSE,
                   IDB_CLOSE_HOT, IDB_MINIMIZE, IDB_MINIMIZE_HOT, IDB_BUTTON_HIGHLIGHT,
                   IDB_BUTTON_HIGHLIGHT_HOT, IDB_BUTTON_DARK, IDB_BUTTON_DARK_HOT}) {
        const auto design = LoadPngImage(id);
        const auto at150 = LoadPngImage(id + kPngDrawing150Offset);
        const auto at200 = LoadPngImage(id + kPngDrawing200Offset);
        EXPECT_EQ(at150->GetWidth(), (design->GetWidth() * 3 + 1) / 2) << id;
        EXPECT_EQ(at150->GetHeight(), (design->GetHeight() * 3 + 1) / 2) << id;
        EXPECT_EQ(at200->GetWidth(), design->GetWidth() * 2) << id;
        EXPECT_EQ(at200->GetHeight(), design->GetHeight() * 2) << id;
    }
    EXPECT_EQ(IDB_BUTTON_DARK_150, IDB_BUTTON_DARK + kPngDrawing150Offset);
    EXPECT_EQ(IDB_BUTTON_DARK_200, IDB_BUTTON_DARK + kPngDrawing200Offset);
}

// The nearest drawing at least as large as needed, so pictures are only ever drawn down.
TEST_F(PngImageTest, PicksTheNearestLargerDrawing) {
    struct Case {
        float factor;
        int id;
    };
    const Case cases[] = {{0.5f, IDB_CLOSE},       {1.0f, IDB_CLOSE},       {1.005f, IDB_CLOSE},
                          {1.1f, IDB_CLOSE_150},   {1.25f, IDB_CLOSE_150},  {1.5f, IDB_CLOSE_150},
                          {1.6f, IDB_CLOSE_200},   {2.0f, IDB_CLOSE_200},   {3.0f, IDB_CLOSE_200}};
    for (const Case& c : cases) {
        EXPECT_EQ(PickPngDrawing(IDB_CLOSE, c.factor).id, c.id) << c.factor;
    }
    // A picture without larger drawings is drawn from its own.
    EXPECT_EQ(PickPngDrawing(9999, 2.0f).id, 9999);
}

bool SamePixels(Gdiplus::Bitmap& a, int ax, int ay, Gdiplus::Bitmap& b, int bx, int by, int w,
                int h, int step) {
    for (int y = 0; y < h; y += step) {
        for (int x = 0; x < w; x += step) {
            Gdiplus::Color p, q;
            a.GetPixel(ax + x, ay + y, &p);
            b.GetPixel(bx + x, by + y, &q);
            // Premultiplied storage may round a colour channel of a translucent pixel.
            const int tolerance = p.GetA() == 255 ? 0 : 2;
            if (p.GetA() != q.GetA() || std::abs(p.GetR() - q.GetR()) > tolerance ||
                std::abs(p.GetG() - q.GetG()) > tolerance ||
                std::abs(p.GetB() - q.GetB()) > tolerance) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p.GetValue()
                              << " / " << q.GetValue();
                return false;
            }
        }
    }
    return true;
}

// At a scale with a drawing of its own, a picture is that drawing pixel for pixel: sharp, not
// stretched. A frame made taller keeps the drawing of its top and bottom and stretches the band.
TEST_F(PngImageTest, RenderedPicturesAreTheirDrawingsPixelForPixel) {
    auto at200 = LoadPngBitmap(IDB_MESSAGE_BOX_FRAME_200, 0, 0, 0, 0);
    auto rendered = RenderPng(IDB_MESSAGE_BOX_FRAME, 768, 396);
    ASSERT_EQ(rendered->GetWidth(), 768u);
    EXPECT_TRUE(SamePixels(*rendered, 0, 0, *at200, 0, 0, 768, 396, 3));

    auto design = LoadPngBitmap(IDB_MESSAGE_BOX_FRAME, 0, 0, 0, 0);
    auto taller = RenderPng(IDB_MESSAGE_BOX_FRAME, 384, 198 + 50, 60, 90);
    ASSERT_EQ(taller->GetHeight(), 248u);
    EXPECT_TRUE(SamePixels(*taller, 0, 0, *design, 0, 0, 384, 60, 1));
    EXPECT_TRUE(SamePixels(*taller, 0, 140, *design, 0, 90, 384, 108, 1));

    // At a scale between the drawings the grown frame's inner area is opaque from top to
    // bottom: no seam where the stretched band meets the rest.
    for (int extra : {1, 37, 160}) {
        auto grown = RenderPng(IDB_MESSAGE_BOX_FRAME, 480, 247 + extra, 60, 90);
        ASSERT_EQ(grown->GetHeight(), static_cast<UINT>(247 + extra));
        for (int y = 23; y < 247 + extra - 23; ++y) {
            for (int x = 25; x < 455; x += 43) {
                Gdiplus::Color c;
                grown->GetPixel(x, y, &c);
                ASSERT_EQ(c.GetA(), 255) << "extra " << extra << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(PngImageTest, CutOutIsThatPieceOfThePicture) {
    auto whole = LoadPngBitmap(IDB_MESSAGE_BOX_FRAME, 0, 0, 0, 0);
    auto piece = LoadPngBitmap(IDB_MESSAGE_BOX_FRAME, 20, 18, 344, 162);
    ASSERT_EQ(piece->GetWidth(), 344u);
    ASSERT_EQ(piece->GetHeight(), 162u);
    EXPECT_EQ(piece->GetPixelFormat(), whole->GetPixelFormat());
    for (int y : {0, 80, 161}) {
        for (int x : {0, 100, 343}) {
            Gdiplus::Color a, b;
            piece->GetPixel(x, y, &a);
            whole->GetPixel(x + 20, y + 18, &b);
            EXPECT_EQ(a.GetValue(), b.GetValue()) << x << "," << y;
        }
    }
    // The frame's inner area is opaque: the content window paints it without holes.
    for (int y = 0; y < 162; y += 7) {
        for (int x = 0; x < 344; x += 7) {
            Gdiplus::Color c;
            piece->GetPixel(x, y, &c);
            ASSERT_EQ(c.GetA(), 255) << x << "," << y;
        }
    }
}

TEST_F(PngImageTest, MissingPictureIsEmptyAndHarmless) {
    auto image = LoadPngImage(9999);
    EXPECT_EQ(image->GetWidth(), 0u);
    EXPECT_EQ(image->GetHeight(), 0u);
    auto piece = LoadPngBitmap(9999, 1, 1, 5, 5);
    EXPECT_EQ(piece->GetWidth(), 0u);

    CLayeredBackgroundDialog dialog(9999, nullptr);
    EXPECT_EQ(dialog.m_nWidth, 0);
    EXPECT_EQ(dialog.m_nHeight, 0);
    dialog.UpdateLayered();  // before the window exists: ignored
    ASSERT_TRUE(dialog.Create());
    dialog.UpdateLayered();  // no picture: stays undrawn
    EXPECT_FALSE(dialog.m_bUpdating);
}

TEST_F(PngImageTest, LayeredWindowTakesTheScaledPictureSize) {
    OverrideUiScaleInputs(120, 1920);
    {
        CLayeredBackgroundDialog dialog(IDB_MAIN_BACKGROUND, nullptr);
        EXPECT_EQ(dialog.m_nWidth, 975);
        EXPECT_EQ(dialog.m_nHeight, 425);
        dialog.m_nAlpha = 0;  // invisible while the test runs
        ASSERT_TRUE(dialog.Create());
        const RECT r = dialog.GetWindowRect();
        EXPECT_EQ(r.right - r.left, 975);
        EXPECT_EQ(r.bottom - r.top, 425);
        EXPECT_TRUE(::GetWindowLongPtrW(dialog.Hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED);
        dialog.ShowCentered();
        const RECT c = dialog.GetWindowRect();
        RECT desktop;
        ::GetWindowRect(::GetDesktopWindow(), &desktop);
        EXPECT_EQ(c.left, desktop.right / 2 - 975 / 2);
        EXPECT_EQ(c.top, desktop.bottom / 2 - 425 / 2);
    }
    OverrideUiScaleInputs(96, 1920);
}

}  // namespace
