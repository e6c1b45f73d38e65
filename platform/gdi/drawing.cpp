// The drawing calls: a metafile DC records them, a memory DC maps their
// logical coordinates to pixels and rasterises them with its pen and
// brush, and the screen (which has no pixels here) accepts them. Each
// Win32 call finds its DC and makes the call's form on a found DC
// (dc_calls.h), which metafile playback makes directly.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/dc_calls.h"
#include "platform/gdi/raster.h"

namespace qz::gdi {
namespace {

// A pen's width is logical: a width of 1 under a mapping that enlarges
// becomes several pixels. A pen wider than one device pixel is drawn
// solid, as GDI draws it; the styles apply to thin pens only. Width 0 is
// always one pixel.
bool PenStroke(const DeviceContext &dc, Stroke &stroke) {
    const LOGPEN &pen = dc.SelectedPen().log;
    if (pen.lopnStyle == PS_NULL) return false;
    int width = 1;
    if (pen.lopnWidth.x >= 1) {
        double w = std::fabs(pen.lopnWidth.x * dc.ScaleX());
        width = int(std::clamp(std::lround(w), 1L, 4096L));
    }
    stroke.colour = ToPixel(dc.SelectedPen().log.lopnColor);
    stroke.width = width;
    stroke.dashes = width == 1 ? DashPattern(pen.lopnStyle) : nullptr;
    stroke.opaqueGaps = dc.bkMode == OPAQUE;
    stroke.gapColour = ToPixel(dc.bkColor);
    return true;
}

bool BrushFill(const DeviceContext &dc, uint32_t &colour) {
    const LOGBRUSH &brush = dc.SelectedBrush().log;
    if (brush.lbStyle == BS_NULL) return false;
    colour = ToPixel(brush.lbColor);
    return true;
}

std::vector<DevicePoint> ToDevice(const DeviceContext &dc, const POINT *points, int count) {
    std::vector<DevicePoint> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) out.push_back(dc.ToDevice(points[i].x, points[i].y));
    return out;
}

std::vector<uint16_t> PointParams(const POINT *points, int count) {
    std::vector<uint16_t> p{uint16_t(count)};
    for (int i = 0; i < count; ++i) {
        p.push_back(W(points[i].x));
        p.push_back(W(points[i].y));
    }
    return p;
}

constexpr int kMostPointsPerRecord = 0x7FFF;

// A box given by two logical corners, right and bottom excluded.
struct DeviceBox {
    DevicePoint topLeft, bottomRight;
};

DeviceBox BoxOf(const DeviceContext &dc, int left, int top, int right, int bottom) {
    DeviceBox box{dc.ToDevice(left, top), dc.ToDevice(right, bottom)};
    if (box.topLeft.x > box.bottomRight.x) std::swap(box.topLeft.x, box.bottomRight.x);
    if (box.topLeft.y > box.bottomRight.y) std::swap(box.topLeft.y, box.bottomRight.y);
    return box;
}

}  // namespace

BOOL MoveToOn(DrawTarget &t, int x, int y, LPPOINT old) {
    if (old) *old = t.dc->position;
    if (t.Recorder()) t.Recorder()->Record(META_MOVETO, {W(y), W(x)});
    t.dc->position = {x, y};
    return TRUE;
}

BOOL LineToOn(DrawTarget &t, int x, int y) {
    if (t.Recorder()) t.Recorder()->Record(META_LINETO, {W(y), W(x)});
    Stroke stroke;
    if (t.raster && PenStroke(*t.dc, stroke))
        StrokeLine(t.surface, stroke, t.dc->ToDevice(t.dc->position.x, t.dc->position.y),
                   t.dc->ToDevice(x, y));
    t.dc->position = {x, y};
    return TRUE;
}

BOOL PolylineOn(DrawTarget &t, const POINT *points, int count) {
    if (!points || count < 1) return FALSE;
    if (t.Recorder()) {
        // A record holds at most 32767 points; longer lines continue in
        // further records that start where the previous one ended. A line
        // of a single point is recorded as it is: the metafile keeps every
        // call, and what a lone point draws is the player's business.
        int from = 0;
        do {
            int n = std::min(kMostPointsPerRecord, count - from);
            t.Recorder()->Record(META_POLYLINE, PointParams(points + from, n));
            from += kMostPointsPerRecord - 1;
        } while (from < count - 1);
        return TRUE;
    }
    if (count < 2) return FALSE;
    Stroke stroke;
    if (t.raster && PenStroke(*t.dc, stroke)) {
        auto device = ToDevice(*t.dc, points, count);
        StrokeOpen(t.surface, stroke, device.data(), device.size());
    }
    return TRUE;
}

BOOL PolygonOn(DrawTarget &t, const POINT *points, int count) {
    if (!points || count < 2) return FALSE;
    if (t.Recorder()) {
        if (count > kMostPointsPerRecord) return FALSE;
        t.Recorder()->Record(META_POLYGON, PointParams(points, count));
        return TRUE;
    }
    if (!t.raster) return TRUE;
    auto device = ToDevice(*t.dc, points, count);
    uint32_t fill;
    if (BrushFill(*t.dc, fill)) FillPolygon(t.surface, device.data(), device.size(), fill);
    Stroke stroke;
    if (PenStroke(*t.dc, stroke)) StrokeClosed(t.surface, stroke, device.data(), device.size());
    return TRUE;
}

BOOL EllipseOn(DrawTarget &t, int left, int top, int right, int bottom) {
    if (t.Recorder()) {
        t.Recorder()->Record(META_ELLIPSE, {W(bottom), W(right), W(top), W(left)});
        return TRUE;
    }
    if (!t.raster) return TRUE;
    DeviceBox box = BoxOf(*t.dc, left, top, right, bottom);
    // The ellipse's size is mapped on its own, so it can round a pixel
    // short of the mapped corners.
    DevicePoint origin = t.dc->ToDevice(0, 0);
    DevicePoint size = t.dc->ToDevice(int64_t(right) - left, int64_t(bottom) - top);
    DevicePoint axes{size.x > origin.x ? size.x - origin.x : origin.x - size.x,
                     size.y > origin.y ? size.y - origin.y : origin.y - size.y};
    uint32_t fill;
    bool filled = BrushFill(*t.dc, fill);
    Stroke stroke;
    bool outlined = PenStroke(*t.dc, stroke);
    DrawEllipse(t.surface, box.topLeft, box.bottomRight, axes, outlined ? &stroke : nullptr,
                filled ? &fill : nullptr);
    return TRUE;
}

BOOL ArcOn(DrawTarget &t, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd) {
    if (t.Recorder()) {
        t.Recorder()->Record(META_ARC, {W(yEnd), W(xEnd), W(yStart), W(xStart), W(bottom),
                                        W(right), W(top), W(left)});
        return TRUE;
    }
    Stroke stroke;
    if (!t.raster || !PenStroke(*t.dc, stroke)) return TRUE;
    DeviceBox box = BoxOf(*t.dc, left, top, right, bottom);
    DrawArc(t.surface, box.topLeft, box.bottomRight, t.dc->ToDevice(xStart, yStart),
            t.dc->ToDevice(xEnd, yEnd), stroke);
    return TRUE;
}

BOOL RectangleOn(DrawTarget &t, int left, int top, int right, int bottom) {
    if (t.Recorder()) {
        t.Recorder()->Record(META_RECTANGLE, {W(bottom), W(right), W(top), W(left)});
        return TRUE;
    }
    if (!t.raster) return TRUE;
    DeviceBox box = BoxOf(*t.dc, left, top, right, bottom);
    int64_t l = box.topLeft.x, tp = box.topLeft.y, r = box.bottomRight.x, b = box.bottomRight.y;
    uint32_t fill;
    Stroke stroke;
    if (!PenStroke(*t.dc, stroke)) {
        // Without a pen the filled area is one pixel smaller each way.
        if (BrushFill(*t.dc, fill)) FillBox(t.surface, l, tp, r - 1, b - 1, fill);
        return TRUE;
    }
    if (r - l < 1 || b - tp < 1) return TRUE;
    if (BrushFill(*t.dc, fill)) FillBox(t.surface, l + 1, tp + 1, r - 1, b - 1, fill);
    DevicePoint corners[4] = {{l, tp}, {r - 1, tp}, {r - 1, b - 1}, {l, b - 1}};
    if (r - l == 1 || b - tp == 1)
        FillBox(t.surface, l, tp, r, b, stroke.colour);
    else
        StrokeClosed(t.surface, stroke, corners, 4);
    return TRUE;
}

COLORREF SetPixelOn(DrawTarget &t, int x, int y, COLORREF color) {
    color &= 0xFFFFFF;
    if (t.Recorder()) {
        t.Recorder()->Record(META_SETPIXEL, {Low(color), High(color), W(y), W(x)});
        return color;
    }
    if (!t.raster) return color;
    DevicePoint p = t.dc->ToDevice(x, y);
    if (!t.surface.Contains(p.x, p.y)) return CLR_INVALID;
    t.surface.Plot(p.x, p.y, ToPixel(color));
    return ToColorRef(t.surface.pixels[size_t(p.y) * size_t(t.surface.width) + size_t(p.x)]);
}

BOOL PatBltOn(DrawTarget &t, int x, int y, int width, int height, DWORD rop) {
    if (rop != PATCOPY && rop != WHITENESS && rop != BLACKNESS) return FALSE;
    if (t.Recorder()) {
        t.Recorder()->Record(META_PATBLT, {Low(rop), High(rop), W(height), W(width), W(y), W(x)});
        return TRUE;
    }
    if (!t.raster) return TRUE;
    uint32_t colour = rop == WHITENESS ? 0xFFFFFF : 0;
    if (rop == PATCOPY && !BrushFill(*t.dc, colour)) return TRUE;
    DeviceBox box = BoxOf(*t.dc, x, y, x + width, y + height);
    FillBox(t.surface, box.topLeft.x, box.topLeft.y, box.bottomRight.x, box.bottomRight.y, colour);
    return TRUE;
}

}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
    DrawTarget t(dc);
    return t ? MoveToOn(t, x, y, old) : FALSE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DrawTarget t(dc);
    return t ? LineToOn(t, x, y) : FALSE;
}

BOOL Polyline(HDC dc, const POINT *points, int count) {
    DrawTarget t(dc);
    return t ? PolylineOn(t, points, count) : FALSE;
}

BOOL Polygon(HDC dc, const POINT *points, int count) {
    DrawTarget t(dc);
    return t ? PolygonOn(t, points, count) : FALSE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    DrawTarget t(dc);
    return t ? EllipseOn(t, left, top, right, bottom) : FALSE;
}

BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) {
    DrawTarget t(dc);
    return t ? ArcOn(t, left, top, right, bottom, xStart, yStart, xEnd, yEnd) : FALSE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    DrawTarget t(dc);
    return t ? RectangleOn(t, left, top, right, bottom) : FALSE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    DrawTarget t(dc);
    return t ? SetPixelOn(t, x, y, color) : CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    DrawTarget t(dc);
    if (!t || !t.raster) return CLR_INVALID;
    DevicePoint p = t.dc->ToDevice(x, y);
    if (!t.surface.Contains(p.x, p.y)) return CLR_INVALID;
    return ToColorRef(t.surface.pixels[size_t(p.y) * size_t(t.surface.width) + size_t(p.x)]);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    DrawTarget t(dc);
    return t ? PatBltOn(t, x, y, width, height, rop) : FALSE;
}

// Copies pixels one for one. Colour to monochrome turns the source's
// background colour white and all else black; monochrome to colour turns
// black into the destination's text colour and white into its background.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource,
            DWORD rop) {
    if (rop != SRCCOPY) return PatBlt(dc, x, y, width, height, rop);
    DrawTarget to(dc), from(source);
    if (!to || !from || !to.raster || !from.raster) return FALSE;
    DeviceBox box = BoxOf(*to.dc, x, y, x + width, y + height);
    DevicePoint origin = from.dc->ToDevice(xSource, ySource);
    uint32_t sourceBk = ToPixel(from.dc->bkColor);
    uint32_t ink = ToPixel(to.dc->textColor), paper = ToPixel(to.dc->bkColor);
    int64_t y0 = std::max<int64_t>(box.topLeft.y, 0);
    int64_t y1 = std::min<int64_t>(box.bottomRight.y, to.surface.height);
    int64_t x0 = std::max<int64_t>(box.topLeft.x, 0);
    int64_t x1 = std::min<int64_t>(box.bottomRight.x, to.surface.width);
    for (int64_t dy = y0; dy < y1; ++dy) {
        int64_t sy = origin.y + (dy - box.topLeft.y);
        if (sy < 0 || sy >= from.surface.height) continue;
        for (int64_t dx = x0; dx < x1; ++dx) {
            int64_t sx = origin.x + (dx - box.topLeft.x);
            if (sx < 0 || sx >= from.surface.width) continue;
            uint32_t p = from.surface.pixels[size_t(sy) * size_t(from.surface.width) + size_t(sx)];
            if (to.surface.mono && !from.surface.mono)
                p = p == sourceBk ? 0xFFFFFF : 0;
            else if (!to.surface.mono && from.surface.mono)
                p = p ? paper : ink;
            to.surface.pixels[size_t(dy) * size_t(to.surface.width) + size_t(dx)] = p;
        }
    }
    return TRUE;
}

}  // extern "C"
