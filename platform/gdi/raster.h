// Rasterising in device pixels: cosmetic lines with their dash patterns,
// alternate-fill polygons, ellipses, arcs and rectangles, each clipped to
// the surface so that the work done follows what is visible, never the
// size of the coordinates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::gdi {

// Device coordinates; the DC keeps them within +-2^60 so that products of
// two of them fit in 128 bits.
struct DevicePoint {
    int64_t x;
    int64_t y;
    bool operator==(const DevicePoint &) const = default;
};
constexpr int64_t kDeviceLimit = int64_t(1) << 60;

struct Surface {
    int width = 0;
    int height = 0;
    bool mono = false;
    uint32_t *pixels = nullptr;  // 0x00RRGGBB, top row first

    bool Contains(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void Plot(int64_t x, int64_t y, uint32_t colour) {
        if (Contains(x, y)) pixels[size_t(y) * size_t(width) + size_t(x)] = mono ? Mono(colour) : colour;
    }
    // Fills columns [x0, x1] of row y, both clamped to the surface.
    void Span(int64_t y, int64_t x0, int64_t x1, uint32_t colour) {
        if (y < 0 || y >= height) return;
        x0 = std::max<int64_t>(x0, 0);
        x1 = std::min<int64_t>(x1, int64_t(width) - 1);
        if (x0 > x1) return;
        if (mono) colour = Mono(colour);
        uint32_t *row = pixels + size_t(y) * size_t(width);
        std::fill(row + x0, row + x1 + 1, colour);
    }
    static uint32_t Mono(uint32_t colour);
};

// How a pen draws: its colour, its on/off runs (empty for solid), what
// fills the gaps (only when opaque) and its width in pixels. The phase
// carries the pattern from one segment of a figure to the next. While a
// figure is drawn with a wide pen, its points are gathered to be painted
// at once (raster.cpp's WideFigure).
struct Stroke {
    uint32_t colour = 0;
    const std::vector<int> *dashes = nullptr;
    bool opaqueGaps = false;
    uint32_t gapColour = 0xFFFFFF;
    int width = 1;
    int64_t phase = 0;
    std::vector<DevicePoint> *gathered = nullptr;
};
const std::vector<int> *DashPattern(unsigned penStyle);  // null for solid

// A segment from a to b without its last pixel.
void StrokeLine(Surface &s, Stroke &pen, DevicePoint a, DevicePoint b);
void StrokeClosed(Surface &s, Stroke &pen, const DevicePoint *points, size_t count);
void StrokeOpen(Surface &s, Stroke &pen, const DevicePoint *points, size_t count);
// Even-odd fill of the pixels whose top-left corners lie inside.
void FillPolygon(Surface &s, const DevicePoint *points, size_t count, uint32_t colour);
// Box with right and bottom excluded; either part may be absent. Axes are
// the ellipse's width and height, which may fall short of the box's.
void DrawEllipse(Surface &s, DevicePoint topLeft, DevicePoint bottomRight, DevicePoint axes,
                 Stroke *pen, const uint32_t *fill);
// The outline of the same ellipse, counter-clockwise on the surface from
// the radial through start to the radial through end.
void DrawArc(Surface &s, DevicePoint topLeft, DevicePoint bottomRight, DevicePoint start,
             DevicePoint end, Stroke &pen);
void FillBox(Surface &s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour);

}  // namespace qz::gdi
