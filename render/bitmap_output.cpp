// Playing the metafile onto an 800 x 600 bitmap in the screen's format.
// The metafile's window (the drawing's raster rectangle) is stretched over
// the whole bitmap, which starts black; the palette holds the 256 index
// colours of the drawing's raster description.
#include <cstring>

#include "render/stages.h"

namespace qz {
namespace {

constexpr int kBitmapWidth = 800;
constexpr int kBitmapHeight = 600;

// A palette of the raster description's colours, or null.
HPALETTE CreateDrawingPalette(const BITMAPINFO &info) {
    DWORD count = info.bmiHeader.biClrUsed;
    if (count > 256) count = 256;  // the description holds 256 colours
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 + 4 * size_t(count));
    if (!block) return nullptr;
    HPALETTE palette = nullptr;
    if (auto *log = static_cast<LOGPALETTE *>(GlobalLock(block))) {
        log->palVersion = 0x300;
        log->palNumEntries = static_cast<WORD>(count);
        for (DWORD i = 0; i < count; ++i) {
            const RGBQUAD &q = info.bmiColors[i];
            log->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
        }
        palette = CreatePalette(log);
        GlobalUnlock(block);
    }
    GlobalFree(block);
    return palette;
}

// A bitmap in the screen's format: a memory DC starts with a one-pixel
// monochrome bitmap, so the result is made while a screen-compatible
// bitmap is selected.
HBITMAP CreateScreenFormatBitmap(HDC windowDc, HDC memoryDc) {
    HBITMAP temporary = CreateCompatibleBitmap(windowDc, kBitmapWidth, kBitmapHeight);
    if (!temporary) return nullptr;
    HGDIOBJ previous = SelectObject(memoryDc, temporary);
    HBITMAP result = CreateCompatibleBitmap(memoryDc, kBitmapWidth, kBitmapHeight);
    if (previous) SelectObject(memoryDc, previous);
    DeleteObject(temporary);
    return result;
}

void PlayOnto(HDC memoryDc, HBITMAP bitmap, HPALETTE palette, HMETAFILE metafile,
              const BITMAPINFOHEADER &info) {
    HGDIOBJ previousBitmap = SelectObject(memoryDc, bitmap);
    HPALETTE previousPalette = nullptr;
    if (palette) {
        previousPalette = SelectPalette(memoryDc, palette, FALSE);
        RealizePalette(memoryDc);
    }
    SetMapMode(memoryDc, MM_ANISOTROPIC);
    SetWindowOrgEx(memoryDc, 0, 0, nullptr);
    SetWindowExtEx(memoryDc, info.biWidth, info.biHeight, nullptr);
    SetViewportOrgEx(memoryDc, 0, 0, nullptr);
    SetViewportExtEx(memoryDc, kBitmapWidth, kBitmapHeight, nullptr);
    SetTextAlign(memoryDc, TA_BOTTOM);

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    HGDIOBJ previousPen = pen ? SelectObject(memoryDc, pen) : nullptr;
    HGDIOBJ previousBrush = brush ? SelectObject(memoryDc, brush) : nullptr;
    Rectangle(memoryDc, 0, 0, info.biWidth, info.biHeight);
    PlayMetaFile(memoryDc, metafile);
    if (previousPen) SelectObject(memoryDc, previousPen);
    if (previousBrush) SelectObject(memoryDc, previousBrush);
    if (pen) DeleteObject(pen);
    if (brush) DeleteObject(brush);
    if (previousBitmap) SelectObject(memoryDc, previousBitmap);
    if (previousPalette) SelectPalette(memoryDc, previousPalette, FALSE);
}

}  // namespace

int MetafileToDdb(TDXF &job, HMETAFILE metafile, int16_t, int16_t, HBITMAP *bitmapOut,
                  HPALETTE *paletteInOut) {
    *bitmapOut = nullptr;
    if (!metafile || !job.drawingInfo) return -1;
    HWND window = GetActiveWindow();
    HDC windowDc = GetDC(window);
    if (!windowDc) return -1;
    HDC memoryDc = CreateCompatibleDC(windowDc);
    if (!memoryDc) {
        ReleaseDC(window, windowDc);
        return -1;
    }
    if (!*paletteInOut) *paletteInOut = CreateDrawingPalette(*job.drawingInfo);
    HBITMAP bitmap = CreateScreenFormatBitmap(windowDc, memoryDc);
    if (bitmap) PlayOnto(memoryDc, bitmap, *paletteInOut, metafile, job.drawingInfo->bmiHeader);
    DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    *bitmapOut = bitmap;
    return bitmap ? 1 : -1;
}

}  // namespace qz
