#pragma once

#include <windows.h>

#include <memory>

#include "framework/gdiplus_headers.h"

// Decodes the PNG resource (type "PNG") with the given id from the module, or from the program
// itself when the module is null. A missing or broken picture gives an image without picture
// data: its width and height read 0 and drawing it draws nothing.
std::unique_ptr<Gdiplus::Image> LoadPngImage(int resourceId, HMODULE module = nullptr);

// The same as a bitmap; with w and h both non-zero only the rectangle (x, y, w, h) of the picture,
// copied in the picture's own pixel format.
std::unique_ptr<Gdiplus::Bitmap> LoadPngBitmap(int resourceId, int x, int y, int w, int h,
                                               HMODULE module = nullptr);


// Every picture is drawn by the artwork script three times: at its design size (its resource
// id), at 1.5 times (id + kPngDrawing150Offset) and at twice its size (id + kPngDrawing200Offset),
// so that it stays sharp on screens at 144 and 192 dpi instead of being stretched.
constexpr int kPngDrawing150Offset = 1000;
constexpr int kPngDrawing200Offset = 2000;

struct PngDrawing {
    int id = 0;
    float factor = 1.0f;  // its size over the design size
};

// The drawing of a picture to draw it at `factor` times its design size: the smallest one at
// least that large, so that it is only ever drawn down (the largest when none is; the design
// drawing when the module has no other).
PngDrawing PickPngDrawing(int resourceId, float factor, HMODULE module = nullptr);

// Draws the rectangle `source` (in the image's pixels) of the image into `destination`: pixel
// for pixel when the sizes are the same, otherwise filtered with high quality, the image's edges
// continued rather than faded into transparency.
void DrawPicture(Gdiplus::Graphics& graphics, Gdiplus::Image* image,
                 const Gdiplus::RectF& destination, const Gdiplus::RectF& source);
// The whole image into `destination`.
void DrawPicture(Gdiplus::Graphics& graphics, Gdiplus::Image* image,
                 const Gdiplus::RectF& destination);

// The picture drawn at exactly width x height pixels from its nearest larger drawing. When the
// height is more than the width's scale gives, the design rows [stretchTop, stretchBottom)
// stretch to take up the difference and the rest keeps its drawing (a frame made taller).
std::unique_ptr<Gdiplus::Bitmap> RenderPng(int resourceId, int width, int height,
                                           int stretchTop = 0, int stretchBottom = 0,
                                           HMODULE module = nullptr);

// One picture with its drawings: draws any part of it at any size from the smallest drawing that
// is large enough, loaded on first use and kept while no other is needed.
class SharpPicture {
public:
    SharpPicture() = default;
    explicit SharpPicture(int resourceId, HMODULE module = nullptr);

    bool Empty() const { return m_nDesignWidth <= 0 || m_nDesignHeight <= 0; }
    int DesignWidth() const { return m_nDesignWidth; }
    int DesignHeight() const { return m_nDesignHeight; }

    // Draws the rectangle `source` of the picture, in design pixels, into `destination`.
    void Draw(Gdiplus::Graphics& graphics, const Gdiplus::RectF& destination,
              const Gdiplus::RectF& source);
    // The whole picture into `destination`.
    void Draw(Gdiplus::Graphics& graphics, const Gdiplus::RectF& destination);

private:
    int m_nResourceId = 0;
    HMODULE m_hModule = nullptr;
    int m_nDesignWidth = 0;
    int m_nDesignHeight = 0;
    PngDrawing m_drawing;
    std::unique_ptr<Gdiplus::Image> m_pDrawing;
};
