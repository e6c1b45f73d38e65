// The drawing's bitmap, in the screen's format, with a palette of the 256
// index colours of the drawing's raster description, made one of two ways:
//
// - Playing the metafile: its window (the drawing's raster rectangle) is
//   mapped onto the bitmap, over all of it (stretched, as the classic
//   800 x 600 bitmap) or onto the largest centred rectangle of the
//   window's aspect ratio (letterboxed). The background is painted first.
// - Drawing straight onto the bitmap: the pass maps the drawing's tight
//   box onto the pixels in doubles, so a bitmap of any size is as sharp as
//   its pixels, free of the metafile's 16-bit logical grid.
#include <algorithm>
#include <cmath>

#include "drawing/drawing.h"
#include "render/draw_backend.h"
#include "render/gdi_backend.h"
#include "render/raster_output.h"
#include "render/render.h"
#include "render/stages.h"

namespace qz {
namespace {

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
HBITMAP CreateScreenFormatBitmap(HDC windowDc, HDC memoryDc, int width, int height) {
    HBITMAP temporary = CreateCompatibleBitmap(windowDc, width, height);
    if (!temporary) return nullptr;
    HGDIOBJ previous = SelectObject(memoryDc, temporary);
    HBITMAP result = CreateCompatibleBitmap(memoryDc, width, height);
    if (previous) SelectObject(memoryDc, previous);
    DeleteObject(temporary);
    return result;
}

COLORREF BackgroundOf(const RasterLook &look) {
    return look.whiteBackground ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// A pen and brush of one colour, selected into the DC while it lives:
// Fill paints the rectangle (0, 0)-(right, bottom) of the DC's logical
// space, and whatever is drawn afterwards starts with them selected.
class SolidPaint {
public:
    SolidPaint(HDC dc, COLORREF colour)
        : dc_(dc), pen_(CreatePen(PS_SOLID, 1, colour)), brush_(CreateSolidBrush(colour)) {
        previousPen_ = pen_ ? SelectObject(dc_, pen_) : nullptr;
        previousBrush_ = brush_ ? SelectObject(dc_, brush_) : nullptr;
    }
    ~SolidPaint() {
        if (previousPen_) SelectObject(dc_, previousPen_);
        if (previousBrush_) SelectObject(dc_, previousBrush_);
        if (pen_) DeleteObject(pen_);
        if (brush_) DeleteObject(brush_);
    }
    SolidPaint(const SolidPaint &) = delete;
    SolidPaint &operator=(const SolidPaint &) = delete;
    void Fill(int right, int bottom) const { Rectangle(dc_, 0, 0, right, bottom); }

private:
    HDC dc_;
    HPEN pen_;
    HBRUSH brush_;
    HGDIOBJ previousPen_ = nullptr;
    HGDIOBJ previousBrush_ = nullptr;
};

// The part of the bitmap the metafile's window is mapped onto.
RECT ViewportOf(const RasterLook &look, int windowWidth, int windowHeight) {
    if (!look.keepAspect || windowWidth <= 0 || windowHeight <= 0)
        return RECT{0, 0, look.width, look.height};
    const double scale = std::min(double(look.width) / windowWidth, double(look.height) / windowHeight);
    const int w = std::clamp(int(std::lround(windowWidth * scale)), 1, int(look.width));
    const int h = std::clamp(int(std::lround(windowHeight * scale)), 1, int(look.height));
    const int left = (look.width - w) / 2, top = (look.height - h) / 2;
    return RECT{left, top, left + w, top + h};
}

void PlayOnto(HDC memoryDc, HBITMAP bitmap, HPALETTE palette, HMETAFILE metafile,
              const BITMAPINFOHEADER &info, const RasterLook &look) {
    HGDIOBJ previousBitmap = SelectObject(memoryDc, bitmap);
    HPALETTE previousPalette = nullptr;
    if (palette) {
        previousPalette = SelectPalette(memoryDc, palette, FALSE);
        RealizePalette(memoryDc);
    }
    const RECT view = ViewportOf(look, info.biWidth, info.biHeight);
    const bool wholeBitmap = view.left == 0 && view.top == 0 && view.right == look.width &&
                             view.bottom == look.height;
    SolidPaint background(memoryDc, BackgroundOf(look));
    // A letterboxed picture's margins lie outside the window: painted first.
    if (!wholeBitmap) background.Fill(look.width, look.height);
    SetMapMode(memoryDc, MM_ANISOTROPIC);
    SetWindowOrgEx(memoryDc, 0, 0, nullptr);
    SetWindowExtEx(memoryDc, info.biWidth, info.biHeight, nullptr);
    SetViewportOrgEx(memoryDc, view.left, view.top, nullptr);
    SetViewportExtEx(memoryDc, view.right - view.left, view.bottom - view.top, nullptr);
    SetTextAlign(memoryDc, TA_BOTTOM);
    if (wholeBitmap) background.Fill(info.biWidth, info.biHeight);
    PlayMetaFile(memoryDc, metafile);
    if (previousBitmap) SelectObject(memoryDc, previousBitmap);
    if (previousPalette) SelectPalette(memoryDc, previousPalette, FALSE);
}

// Draws with the GDI backend on the bitmap's DC, the pass's pens released
// before the bitmap is taken out again; false when the host stopped it.
bool DrawOnto(TDXF &job, HDC memoryDc, HBITMAP bitmap, HPALETTE palette, const DxfDrawing &d,
              const RasterLook &look) {
    HGDIOBJ previousBitmap = SelectObject(memoryDc, bitmap);
    HPALETTE previousPalette = nullptr;
    if (palette) {
        previousPalette = SelectPalette(memoryDc, palette, FALSE);
        RealizePalette(memoryDc);
    }
    SolidPaint(memoryDc, BackgroundOf(look)).Fill(look.width, look.height);
    SetTextAlign(memoryDc, TA_BOTTOM);
    SetBkMode(memoryDc, TRANSPARENT);
    HGDIOBJ previousBrush = SelectObject(memoryDc, GetStockObject(NULL_BRUSH));
    bool finished;
    {
        GdiBackend gdi(memoryDc, look.whiteBackground);
        PassStyle style;
        style.background = look.whiteBackground ? 0xFFFFFF : 0x000000;  // what a WIPEOUT is filled with
        finished = DrawEntities(job, gdi, d, FitToRaster(d, look), DrawLimits{}, style);
    }
    if (previousBrush) SelectObject(memoryDc, previousBrush);
    if (previousBitmap) SelectObject(memoryDc, previousBitmap);
    if (previousPalette) SelectPalette(memoryDc, previousPalette, FALSE);
    return finished;
}

// The screen's DCs for one bitmap: the window DC whose format the bitmap
// takes and a memory DC to draw with, both released with it.
class BitmapDcs {
public:
    BitmapDcs() : window_(GetActiveWindow()), windowDc_(GetDC(window_)) {
        if (windowDc_) memoryDc_ = CreateCompatibleDC(windowDc_);
    }
    ~BitmapDcs() {
        if (memoryDc_) DeleteDC(memoryDc_);
        if (windowDc_) ReleaseDC(window_, windowDc_);
    }
    BitmapDcs(const BitmapDcs &) = delete;
    BitmapDcs &operator=(const BitmapDcs &) = delete;
    explicit operator bool() const { return memoryDc_ != nullptr; }
    HDC window() const { return windowDc_; }
    HDC memory() const { return memoryDc_; }

private:
    HWND window_;
    HDC windowDc_;
    HDC memoryDc_ = nullptr;
};

template <class Paint>
int MakeBitmap(TDXF &job, const RasterLook &look, HBITMAP *bitmapOut, HPALETTE *paletteInOut,
               Paint paint) {
    *bitmapOut = nullptr;
    if (!job.drawingInfo || look.width <= 0 || look.height <= 0) return -1;
    BitmapDcs dcs;
    if (!dcs) return -1;
    if (!*paletteInOut) *paletteInOut = CreateDrawingPalette(*job.drawingInfo);
    HBITMAP bitmap = CreateScreenFormatBitmap(dcs.window(), dcs.memory(), look.width, look.height);
    if (bitmap) paint(dcs.memory(), bitmap, *paletteInOut);
    *bitmapOut = bitmap;
    return bitmap ? 1 : -1;
}

// One axis of the fit: the span of the box, 0 when it is a point.
double SpanOf(double low, double high) {
    const double span = high - low;
    return std::isfinite(span) && span > 0 ? span : 0.0;
}

}  // namespace

PlaneTransform FitToRaster(const DxfDrawing &d, const RasterLook &look) {
    const Box &box = d.tightBox;
    const bool empty = !(box.xmax >= box.xmin && box.ymax >= box.ymin);
    const double spanX = empty ? 0.0 : SpanOf(box.xmin, box.xmax);
    const double spanY = empty ? 0.0 : SpanOf(box.ymin, box.ymax);
    const double roomX = std::max(look.width - 1, 0), roomY = std::max(look.height - 1, 0);
    double sx = spanX > 0 ? roomX / spanX : 0.0, sy = spanY > 0 ? roomY / spanY : 0.0;
    // A box flat on one axis takes the other's scale and is centred on it.
    if (look.keepAspect || sx == 0.0 || sy == 0.0) {
        const double s = sx == 0.0 ? sy : sy == 0.0 ? sx : std::min(sx, sy);
        sx = sy = s == 0.0 ? 1.0 : s;
    }
    const double left = (roomX - spanX * sx) / 2, top = (roomY - spanY * sy) / 2;
    PlaneTransform move, zoom, fitted, place, device;
    TranslationTransform(move, empty ? 0.0 : -box.xmin, empty ? 0.0 : -box.ymax);
    ScaleTransform(zoom, sx, -sy);
    ComposeTransforms(fitted, move, zoom);
    TranslationTransform(place, left, top);
    ComposeTransforms(device, fitted, place);
    return device;
}

int PlayMetafileToBitmap(TDXF &job, HMETAFILE metafile, const RasterLook &look,
                         HBITMAP *bitmapOut, HPALETTE *paletteInOut) {
    *bitmapOut = nullptr;
    if (!metafile) return -1;
    return MakeBitmap(job, look, bitmapOut, paletteInOut, [&](HDC dc, HBITMAP bitmap, HPALETTE palette) {
        PlayOnto(dc, bitmap, palette, metafile, job.drawingInfo->bmiHeader, look);
    });
}

int DrawToBitmap(TDXF &job, const DxfDrawing &drawing, const RasterLook &look,
                 HBITMAP *bitmapOut, HPALETTE *paletteInOut) {
    return MakeBitmap(job, look, bitmapOut, paletteInOut, [&](HDC dc, HBITMAP bitmap, HPALETTE palette) {
        if (DrawOnto(job, dc, bitmap, palette, drawing, look) && job.progress) job.progress(100);
    });
}

int MetafileToDdb(TDXF &job, HMETAFILE metafile, int16_t, int16_t, HBITMAP *bitmapOut,
                  HPALETTE *paletteInOut) {
    return PlayMetafileToBitmap(job, metafile, RasterLook{}, bitmapOut, paletteInOut);
}

}  // namespace qz
