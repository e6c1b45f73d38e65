#include "render/hairline_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace qz {

namespace {

// Cuts the segment to the box; false when nothing of it lies inside. An
// end moved onto a side of the box takes that side's coordinate exactly,
// so that a line from far beyond the box (where the fraction of its length
// loses all precision) still crosses it where it should.
bool CutToBox(Point2 &a, Point2 &b, double xmin, double ymin, double xmax, double ymax) {
    double t0 = 0.0, t1 = 1.0;
    int side0 = -1, side1 = -1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    const double bound[4] = {xmin, xmax, ymin, ymax};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0 && r > t0) {
            t0 = r;
            side0 = i;
        } else if (p[i] > 0.0 && r < t1) {
            t1 = r;
            side1 = i;
        }
        if (t0 > t1) return false;
    }
    const Point2 start = a;
    const auto at = [&](double t, int side) {
        Point2 e{start.x + t * dx, start.y + t * dy};
        if (side >= 0) (side < 2 ? e.x : e.y) = bound[side];
        return e;
    };
    if (side0 >= 0) a = at(t0, side0);
    if (side1 >= 0) b = at(t1, side1);
    return true;
}

}  // namespace

void HairlineCanvas::SetColour(uint32_t rgb, double strength) {
    red_ = rgb & 0xFF;
    green_ = (rgb >> 8) & 0xFF;
    blue_ = (rgb >> 16) & 0xFF;
    strength_ = std::clamp(strength, 0.0, 1.0);
}

// Lays the colour over the pixel at `at` with the given cover, as cairo's
// OVER of an opaque colour does: each premultiplied channel moves towards
// the colour by the cover. A cover too small to show changes nothing,
// (0 + v 255 + 127) / 255 being v, so it is blended all the same: a test
// for it would be a branch the processor cannot foresee.
[[gnu::always_inline]] inline void HairlineCanvas::Blend(unsigned char *at, double cover) const {
    const uint32_t a = uint32_t(std::min(1.0, cover) * strength_ * 255.0 + 0.5);
    uint32_t pixel;
    std::memcpy(&pixel, at, 4);
    const uint32_t keep = 255 - a;
    const auto mix = [&](uint32_t colour, int shift) {
        return ((colour * a + ((pixel >> shift) & 0xFF) * keep + 127) / 255) << shift;
    };
    // An opaque pixel stays opaque: (255 a + 255 keep + 127) / 255 is 255.
    const uint32_t alpha = pixel >= 0xFF000000u ? 0xFF000000u : mix(255, 24);
    pixel = alpha | mix(red_, 16) | mix(green_, 8) | mix(blue_, 0);
    std::memcpy(at, &pixel, 4);
}

// One column of the line (a row, when steep): across the run it covers the
// span `thickness_` long centred on y (a slanted line a pixel wide crosses
// a column over more than a pixel), each pixel by its overlap with that
// span, times `share`, the part of the column's width the line runs
// through. The column's pixels lie a row (or a pixel) apart.
template <bool kSteep>
void HairlineCanvas::Column(long x, double y, double share) {
    if (x < 0 || x >= (kSteep ? height_ : width_)) return;
    const long across = kSteep ? width_ : height_;
    unsigned char *const start = data_ + (kSteep ? size_t(x) * size_t(stride_) : size_t(x) * 4);
    const size_t step = kSteep ? 4 : size_t(stride_);
    const double low = y - thickness_ / 2, high = y + thickness_ / 2;
    for (double j = std::floor(low + 0.5); j - 0.5 < high; ++j) {
        const long k = long(j);
        if (k < 0 || k >= across) continue;
        Blend(start + size_t(k) * step, (std::min(high, j + 0.5) - std::max(low, j - 0.5)) * share);
    }
}

void HairlineCanvas::Line(Point2 a, Point2 b) {
    // Most lines lie within the box and need no cutting (which would leave
    // them as they are); the test fails for NaN and infinities too.
    const double xmax = width_ + 2.0, ymax = height_ + 2.0;
    const bool inside = a.x >= -2.0 && a.x <= xmax && a.y >= -2.0 && a.y <= ymax && b.x >= -2.0 &&
                        b.x <= xmax && b.y >= -2.0 && b.y <= ymax;
    if (!inside) {
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
        if (!CutToBox(a, b, -2.0, -2.0, xmax, ymax)) return;
    }
    // Pixel centres at whole numbers from here on.
    a.x -= 0.5;
    a.y -= 0.5;
    b.x -= 0.5;
    b.y -= 0.5;
    if (std::fabs(b.y - a.y) > std::fabs(b.x - a.x)) {
        if (a.y > b.y) std::swap(a, b);
        Span<true>(a.y, a.x, b.y, b.x);
    } else {
        if (a.x > b.x) std::swap(a, b);
        Span<false>(a.x, a.y, b.x, b.y);
    }
}

// The line from (x0, y0) to (x1, y1), x0 <= x1, running more along x than
// along y (in the swapped frame when steep), pixel centres at whole numbers.
template <bool kSteep>
void HairlineCanvas::Span(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    if (dx <= 0.0) return;  // no length
    const double gradient = dy / dx;
    thickness_ = std::sqrt(1.0 + gradient * gradient);
    const double first = std::floor(x0 + 0.5), last = std::floor(x1 + 0.5);
    if (first == last) {
        // Within one column: its share of the column, at its middle.
        Column<kSteep>(long(first), (y0 + y1) / 2, dx);
        return;
    }
    // The end columns are covered by the part of the line inside them; a
    // line touches each pixel once, so the order of its columns is free.
    Column<kSteep>(long(first), y0 + gradient * (first - x0), first + 0.5 - x0);
    for (double x = first + 1; x < last; ++x) Column<kSteep>(long(x), y0 + gradient * (x - x0), 1.0);
    Column<kSteep>(long(last), y0 + gradient * (last - x0), x1 - (last - 0.5));
}

}  // namespace qz
