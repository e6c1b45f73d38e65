// ChangeDibDepth picks the colour function for a depth change.
//
// FitDibToDdb makes the largest bitmap of a DIB that fits a memory budget:
// bytes per pixel follow the colour count (an eighth for 2 colours, half
// for 16, one for 256, three otherwise); a picture over the budget starts
// at the ratio budget / bytes, and each failed attempt (no room for the
// bitmap, or the stretch refused) tries again 5 percent smaller.
// Two-colour pictures become monochrome bitmaps stretched with
// BLACKONWHITE, so thin black lines survive the reduction.
#include "render/dib_depth.h"

#include <cmath>
#include <optional>

#include "core/gdi_scope.h"
#include "dib/packed_dib.h"
#include "dib/palette.h"
#include "core/global_block.h"
#include "qzdxf.h"

namespace qz {
namespace {

constexpr double kRatioStep = 0.05;
constexpr COLORREF kWhite = RGB(255, 255, 255);

double BytesPerPixel(int colors) {
    switch (colors) {
    case 2: return 0.125;
    case 16: return 0.5;
    case 256: return 1.0;
    default: return 3.0;
    }
}

int ReductionColors(int16_t targetBits) {
    switch (targetBits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// An empty bitmap of the given size for the picture.
HBITMAP CreateTargetBitmap(HDC screen, const DibLayout &dib, int colors, int width, int height) {
    if (colors == 2) return CreateBitmap(width, height, 1, 1, nullptr);
    BITMAPINFOHEADER sized = dib.header;
    sized.biWidth = width;
    sized.biHeight = height;
    return CreateDIBitmap(screen, &sized, 0, nullptr, nullptr, DIB_RGB_COLORS);
}

// One attempt at one size: the bitmap with the picture stretched onto
// it, or null.
HBITMAP StretchIntoBitmap(HDC screen, const DibLayout &dib, int colors, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    HBITMAP bitmap = CreateTargetBitmap(screen, dib, colors, width, height);
    if (!bitmap) return nullptr;
    int lines = 0;
    {
        MemoryDc memory(screen);
        BitmapSelection selected(memory.get(), bitmap);
        if (memory && selected) {
            if (colors == 2) SetBkColor(memory.get(), kWhite);
            SetStretchBltMode(memory.get(), colors == 2 ? BLACKONWHITE : COLORONCOLOR);
            lines = StretchDIBits(memory.get(), 0, 0, width, height, 0, 0, int(dib.width),
                                  int(dib.height), dib.base + dib.pixelOffset,
                                  reinterpret_cast<const BITMAPINFO *>(dib.base), DIB_RGB_COLORS,
                                  SRCCOPY);
        }
    }
    if (lines > 0) return bitmap;
    DeleteObject(bitmap);
    return nullptr;
}

}  // namespace

HGLOBAL ChangeDibDepth(HGLOBAL dib, int16_t targetBits, int16_t flags) {
    if (!dib) return nullptr;
    int bits = 0;
    {
        GlobalLockGuard lock(dib);
        if (!lock || GlobalSize(dib) < sizeof(BITMAPINFOHEADER)) return nullptr;
        bits = lock.as<BITMAPINFOHEADER>()->biBitCount;
    }
    if (bits == targetBits) return nullptr;
    if (flags & 8) return ColorToGrayscale(dib);
    if (bits < targetBits) return ImgIncreaseColors(dib, targetBits);
    return ImgReduceColors(dib, DWORD(ReductionColors(targetBits)), flags);
}

int FitDibToDdb(const BITMAPINFOHEADER *dib, HBITMAP *bitmapOut, HPALETTE *paletteOut) {
    *bitmapOut = nullptr;
    *paletteOut = nullptr;
    const std::optional<DibLayout> layout = LayoutInBlock(dib);
    if (!layout) return -1;
    ScreenDc screen;
    if (!screen) return -1;
    const int colors = static_cast<int16_t>(layout->colorCount);
    HPALETTE palette = CreateDibPalette(layout->ColorTable(), colors);

    const double perPixel = BytesPerPixel(colors);
    const double width = layout->width;
    const double height = layout->height;
    const double fullBytes = width * height * perPixel;
    HBITMAP bitmap = nullptr;
    for (double ratio = fullBytes > kBitmapBudgetBytes ? kBitmapBudgetBytes / fullBytes : 1.0;
         ratio > 0 && !bitmap; ratio -= kRatioStep) {
        const double w = std::trunc(ratio * width);
        const double h = std::trunc(ratio * height);
        if (w * h * perPixel > kBitmapBudgetBytes) continue;
        bitmap = StretchIntoBitmap(screen.get(), *layout, colors, int(w), int(h));
    }
    if (!bitmap) {
        if (palette) DeleteObject(palette);
        return -1;
    }
    *bitmapOut = bitmap;
    *paletteOut = palette;
    return 1;
}

}  // namespace qz
