#include "ui/png_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/window.h"

namespace {

// A stream over a copy of the resource's bytes. The stream owns its memory block and frees it
// with its last reference; GDI+ keeps a reference for as long as the image may still read from
// it, so the block lives exactly as long as the image needs it.
IStream* OpenPngStream(int resourceId, HMODULE module) {
    HMODULE source = module != nullptr ? module : fw::ResourceModule();
    HRSRC info = ::FindResourceW(source, MAKEINTRESOURCEW(resourceId), L"PNG");
    if (info == nullptr) return nullptr;
    const DWORD size = ::SizeofResource(source, info);
    HGLOBAL loaded = ::LoadResource(source, info);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return nullptr;

    HGLOBAL block = ::GlobalAlloc(GMEM_FIXED, size);
    if (block == nullptr) return nullptr;
    std::memcpy(block, bytes, size);  // a GMEM_FIXED handle is the block's address
    IStream* stream = nullptr;
    if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || stream == nullptr) {
        ::GlobalFree(block);
        return nullptr;
    }
    return stream;
}

// A bitmap that holds no picture: GDI+ refuses a 0 x 0 bitmap and reports 0 for its size.
std::unique_ptr<Gdiplus::Bitmap> EmptyBitmap() {
    return std::make_unique<Gdiplus::Bitmap>(0, 0, PixelFormat32bppARGB);
}

}  // namespace

std::unique_ptr<Gdiplus::Image> LoadPngImage(int resourceId, HMODULE module) {
    IStream* stream = OpenPngStream(resourceId, module);
    if (stream == nullptr) return EmptyBitmap();
    auto image = std::make_unique<Gdiplus::Image>(stream);
    stream->Release();
    return image;
}

std::unique_ptr<Gdiplus::Bitmap> LoadPngBitmap(int resourceId, int x, int y, int w, int h,
                                               HMODULE module) {
    IStream* stream = OpenPngStream(resourceId, module);
    if (stream == nullptr) return EmptyBitmap();
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(stream);
    stream->Release();
    if (w == 0 || h == 0 || bitmap->GetLastStatus() != Gdiplus::Ok) return bitmap;
    // The cut-out is an independent copy; the full picture goes away with this scope.
    Gdiplus::Bitmap* piece = bitmap->Clone(x, y, w, h, bitmap->GetPixelFormat());
    if (piece == nullptr) return EmptyBitmap();
    return std::unique_ptr<Gdiplus::Bitmap>(piece);
}


namespace {

bool HasPng(int resourceId, HMODULE module) {
    HMODULE source = module != nullptr ? module : fw::ResourceModule();
    return ::FindResourceW(source, MAKEINTRESOURCEW(resourceId), L"PNG") != nullptr;
}

// A drawing a little larger than needed only because of rounding counts as the same size.
constexpr float kFactorTolerance = 0.01f;

}  // namespace

PngDrawing PickPngDrawing(int resourceId, float factor, HMODULE module) {
    const PngDrawing drawings[] = {{resourceId, 1.0f},
                                   {resourceId + kPngDrawing150Offset, 1.5f},
                                   {resourceId + kPngDrawing200Offset, 2.0f}};
    PngDrawing chosen = drawings[0];
    for (const PngDrawing& drawing : drawings) {
        if (drawing.factor != 1.0f && !HasPng(drawing.id, module)) continue;
        chosen = drawing;
        if (drawing.factor + kFactorTolerance >= factor) break;
    }
    return chosen;
}

void DrawPicture(Gdiplus::Graphics& graphics, Gdiplus::Image* image,
                 const Gdiplus::RectF& destination, const Gdiplus::RectF& source) {
    if (image == nullptr || destination.Width <= 0.0f || destination.Height <= 0.0f ||
        source.Width <= 0.0f || source.Height <= 0.0f) {
        return;
    }
    const Gdiplus::InterpolationMode interpolation = graphics.GetInterpolationMode();
    const Gdiplus::PixelOffsetMode offset = graphics.GetPixelOffsetMode();
    const bool same = std::fabs(destination.Width - source.Width) < kFactorTolerance &&
                      std::fabs(destination.Height - source.Height) < kFactorTolerance;
    graphics.SetInterpolationMode(same ? Gdiplus::InterpolationModeNearestNeighbor
                                       : Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Filtering reads around each pixel; mirrored edges keep the rim of the picture from mixing
    // with transparency outside it.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(image, destination, source.X, source.Y, source.Width, source.Height,
                       Gdiplus::UnitPixel, &attributes);
    graphics.SetInterpolationMode(interpolation);
    graphics.SetPixelOffsetMode(offset);
}

void DrawPicture(Gdiplus::Graphics& graphics, Gdiplus::Image* image,
                 const Gdiplus::RectF& destination) {
    if (image == nullptr) return;
    DrawPicture(graphics, image, destination,
                Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(image->GetWidth()),
                               static_cast<Gdiplus::REAL>(image->GetHeight())));
}

std::unique_ptr<Gdiplus::Bitmap> RenderPng(int resourceId, int width, int height, int stretchTop,
                                           int stretchBottom, HMODULE module) {
    SharpPicture picture(resourceId, module);
    if (picture.Empty() || width <= 0 || height <= 0) return EmptyBitmap();
    const float scale = static_cast<float>(width) / static_cast<float>(picture.DesignWidth());
    // The picture at the width's scale first, then, for a taller result, its band of rows
    // stretched by copying rows: filtering slices separately would leave seams at their edges.
    // The height a window of this width has (design height times the scale, truncated).
    const int natural = std::max(
        1, static_cast<int>(static_cast<float>(picture.DesignHeight()) * scale + 0.001f));
    const bool stretches = stretchTop >= 0 && stretchTop < stretchBottom &&
                           stretchBottom <= picture.DesignHeight() && height > natural;
    const int drawnHeight = stretches ? natural : height;
    auto drawn = std::make_unique<Gdiplus::Bitmap>(width, drawnHeight, PixelFormat32bppPARGB);
    if (drawn->GetLastStatus() != Gdiplus::Ok) return EmptyBitmap();
    {
        Gdiplus::Graphics graphics(drawn.get());
        graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        picture.Draw(graphics, Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(width),
                                              static_cast<Gdiplus::REAL>(drawnHeight)));
    }
    if (!stretches) return drawn;

    auto taller = std::make_unique<Gdiplus::Bitmap>(width, height, PixelFormat32bppPARGB);
    if (taller->GetLastStatus() != Gdiplus::Ok) return EmptyBitmap();
    const Gdiplus::Rect from(0, 0, width, natural);
    const Gdiplus::Rect to(0, 0, width, height);
    Gdiplus::BitmapData source = {};
    Gdiplus::BitmapData target = {};
    if (drawn->LockBits(&from, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &source) !=
        Gdiplus::Ok) {
        return EmptyBitmap();
    }
    if (taller->LockBits(&to, Gdiplus::ImageLockModeWrite, PixelFormat32bppPARGB, &target) !=
        Gdiplus::Ok) {
        drawn->UnlockBits(&source);
        return EmptyBitmap();
    }
    const int top = static_cast<int>(static_cast<float>(stretchTop) * scale + 0.5f);
    const int bottom = static_cast<int>(static_cast<float>(stretchBottom) * scale + 0.5f);
    const int extra = height - natural;
    auto sourceRow = [&](int y) {
        return static_cast<const BYTE*>(source.Scan0) + static_cast<ptrdiff_t>(y) * source.Stride;
    };
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        BYTE* out = static_cast<BYTE*>(target.Scan0) + static_cast<ptrdiff_t>(y) * target.Stride;
        if (y < top) {
            std::memcpy(out, sourceRow(y), rowBytes);
        } else if (y >= bottom + extra) {
            std::memcpy(out, sourceRow(y - extra), rowBytes);
        } else {
            // The band's rows spread over the band and the extra rows, mixed linearly.
            const float at = static_cast<float>(top) +
                             static_cast<float>(y - top) * static_cast<float>(bottom - top - 1) /
                                 static_cast<float>(std::max(1, bottom + extra - top - 1));
            const int above = static_cast<int>(at);
            const int below = std::min(above + 1, bottom - 1);
            const float weight = at - static_cast<float>(above);
            const BYTE* a = sourceRow(above);
            const BYTE* b = sourceRow(below);
            for (size_t i = 0; i < rowBytes; ++i) {
                out[i] = static_cast<BYTE>(static_cast<float>(a[i]) * (1.0f - weight) +
                                           static_cast<float>(b[i]) * weight + 0.5f);
            }
        }
    }
    taller->UnlockBits(&target);
    drawn->UnlockBits(&source);
    return taller;
}

SharpPicture::SharpPicture(int resourceId, HMODULE module)
    : m_nResourceId(resourceId), m_hModule(module) {
    auto design = LoadPngImage(resourceId, module);
    m_nDesignWidth = static_cast<int>(design->GetWidth());
    m_nDesignHeight = static_cast<int>(design->GetHeight());
    m_drawing = PngDrawing{resourceId, 1.0f};
    m_pDrawing = std::move(design);
}

void SharpPicture::Draw(Gdiplus::Graphics& graphics, const Gdiplus::RectF& destination,
                        const Gdiplus::RectF& source) {
    if (Empty() || source.Width <= 0.0f || source.Height <= 0.0f) return;
    const float factor = std::max(destination.Width / source.Width,
                                  destination.Height / source.Height);
    const PngDrawing wanted = PickPngDrawing(m_nResourceId, factor, m_hModule);
    if (wanted.id != m_drawing.id || !m_pDrawing) {
        m_pDrawing = LoadPngImage(wanted.id, m_hModule);
        m_drawing = wanted;
    }
    // The drawing's own size over the design size (1.5 times an odd size is rounded up).
    const float fx = static_cast<float>(m_pDrawing->GetWidth()) / static_cast<float>(m_nDesignWidth);
    const float fy =
        static_cast<float>(m_pDrawing->GetHeight()) / static_cast<float>(m_nDesignHeight);
    DrawPicture(graphics, m_pDrawing.get(), destination,
                Gdiplus::RectF(source.X * fx, source.Y * fy, source.Width * fx,
                               source.Height * fy));
}

void SharpPicture::Draw(Gdiplus::Graphics& graphics, const Gdiplus::RectF& destination) {
    Draw(graphics, destination,
         Gdiplus::RectF(0.0f, 0.0f, static_cast<float>(m_nDesignWidth),
                        static_cast<float>(m_nDesignHeight)));
}
