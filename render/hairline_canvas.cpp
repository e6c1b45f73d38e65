#include "render/hairline_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace qz {

namespace {

double Floor(double v) { return std::floor(v); }
double Fraction(double v) { return v - std::floor(v); }

// Cuts the segment to the box; false when nothing of it lies inside.
bool CutToBox(Point2 &a, Point2 &b, double xmin, double ymin, double xmax, double ymax) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xmin, xmax - a.x, a.y - ymin, ymax - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    const Point2 start = a;
    a = Point2{start.x + t0 * dx, start.y + t0 * dy};
    b = Point2{start.x + t1 * dx, start.y + t1 * dy};
    return true;
}

}  // namespace

void HairlineCanvas::SetColour(uint32_t rgb, double strength) {
    red_ = rgb & 0xFF;
    green_ = (rgb >> 8) & 0xFF;
    blue_ = (rgb >> 16) & 0xFF;
    strength_ = std::clamp(strength, 0.0, 1.0);
}

// Lays the colour over pixel (x, y) with the given cover, as cairo's OVER
// of an opaque colour does: each premultiplied channel moves towards the
// colour by the cover.
void HairlineCanvas::Plot(long x, long y, double cover) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const double c = std::min(1.0, cover * weight_) * strength_;
    const uint32_t a = uint32_t(c * 255.0 + 0.5);
    if (a == 0) return;
    unsigned char *at = data_ + size_t(y) * size_t(stride_) + size_t(x) * 4;
    uint32_t pixel;
    std::memcpy(&pixel, at, 4);
    const uint32_t keep = 255 - a;
    const auto mix = [&](uint32_t colour, int shift) {
        return ((colour * a + ((pixel >> shift) & 0xFF) * keep + 127) / 255) << shift;
    };
    pixel = mix(255, 24) | mix(red_, 16) | mix(green_, 8) | mix(blue_, 0);
    std::memcpy(at, &pixel, 4);
}

void HairlineCanvas::Line(Point2 a, Point2 b) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    if (!CutToBox(a, b, -2.0, -2.0, width_ + 2.0, height_ + 2.0)) return;
    // Pixel centres at whole numbers from here on.
    a.x -= 0.5;
    a.y -= 0.5;
    b.x -= 0.5;
    b.y -= 0.5;
    const bool steep = std::fabs(b.y - a.y) > std::fabs(b.x - a.x);
    if (steep) {
        std::swap(a.x, a.y);
        std::swap(b.x, b.y);
    }
    if (a.x > b.x) std::swap(a, b);
    Span(a.x, a.y, b.x, b.y, steep);
}

// The line from (x0, y0) to (x1, y1), x0 <= x1, running more along x than
// along y (in the swapped frame when steep).
void HairlineCanvas::Span(double x0, double y0, double x1, double y1, bool steep) {
    const double dx = x1 - x0, dy = y1 - y0;
    if (dx <= 0.0) return;  // no length
    const double gradient = dy / dx;
    weight_ = std::sqrt(1.0 + gradient * gradient);
    const auto plot = [&](double x, double y, double cover) {
        if (steep)
            Plot(long(y), long(x), cover);
        else
            Plot(long(x), long(y), cover);
    };
    const double first = Floor(x0 + 0.5), last = Floor(x1 + 0.5);
    if (first == last) {
        // Within one column: its share of the column, at its middle.
        const double y = (y0 + y1) / 2;
        plot(first, Floor(y), (1.0 - Fraction(y)) * dx);
        plot(first, Floor(y) + 1, Fraction(y) * dx);
        return;
    }
    // The end columns are covered by the part of the line inside them.
    const double startShare = first + 0.5 - x0, endShare = x1 - (last - 0.5);
    double y = y0 + gradient * (first - x0);
    plot(first, Floor(y), (1.0 - Fraction(y)) * startShare);
    plot(first, Floor(y) + 1, Fraction(y) * startShare);
    const double yEnd = y0 + gradient * (last - x0);
    plot(last, Floor(yEnd), (1.0 - Fraction(yEnd)) * endShare);
    plot(last, Floor(yEnd) + 1, Fraction(yEnd) * endShare);
    for (double x = first + 1; x < last; ++x) {
        y += gradient;
        plot(x, Floor(y), 1.0 - Fraction(y));
        plot(x, Floor(y) + 1, Fraction(y));
    }
}

}  // namespace qz
