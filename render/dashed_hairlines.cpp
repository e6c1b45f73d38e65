/*
 * Lays a dash pattern along hairline segments and hands each "on" stretch to the canvas as a line
 * of its own. Line clips a segment to the image plus a margin with PartInside, moves the pattern
 * over the hidden ends with Advance and draws the visible part with Walk. index_, left_ and on_
 * carry the pattern's position from one segment to the next until Restart.
 */
#include "render/dashed_hairlines.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

// A margin wide enough that a line's ink just outside the image is still
// walked, as the canvas draws pixels a line's centre passes near.
constexpr double kMargin = 2.0;

Point2 Along(Point2 a, Point2 b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// The part [t0, t1] of the segment from a to b within the box; false when
// none of it is.
bool PartInside(Point2 a, Point2 b, double xmin, double ymin, double xmax, double ymax, double &t0,
                double &t1) {
    t0 = 0.0;
    t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // This is Liang–Barsky clipping: for each box edge, p is the segment's rate across it and q is
    // how far inside it the start lies; t0 rises at entering edges and t1 falls at leaving ones.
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
    return true;
}

}  // namespace

DashedHairlines::DashedHairlines(HairlineCanvas &canvas, int width, int height, const double *lengths,
                                 size_t count)
    : canvas_(canvas), xmin_(-kMargin), ymin_(-kMargin), xmax_(width + kMargin),
      ymax_(height + kMargin), lengths_(lengths), count_(count) {
    for (size_t i = 0; i < count_; ++i) period_ += lengths_[i];
    // With an odd count the on/off parity flips on each pass, so it repeats only after two passes:
    // lengths {3,1,2} sum to 6 but have a period of 12.
    if (count_ % 2 == 1) period_ *= 2;
    Restart();
}

void DashedHairlines::Restart() {
    index_ = 0;
    on_ = true;
    left_ = count_ ? lengths_[0] : 0.0;
}

void DashedHairlines::NextLength() {
    index_ = index_ + 1 < count_ ? index_ + 1 : 0;
    left_ = lengths_[index_];
    on_ = !on_;
}

void DashedHairlines::Advance(double distance) {
    if (!(distance > 0.0)) return;
    // Skipping whole periods leaves index_ and on_ unchanged, which bounds this loop however far
    // off the segment lies.
    distance = std::fmod(distance, period_);
    while (distance > 0.0) {
        const double step = std::min(left_, distance);
        left_ -= step;
        distance -= step;
        if (left_ <= 0.0) NextLength();
    }
}

void DashedHairlines::Walk(Point2 a, Point2 b, double length) {
    double done = 0.0;
    while (done < length) {
        const double step = std::min(left_, length - done);
        if (on_ && step > 0.0) canvas_.Line(Along(a, b, done / length), Along(a, b, (done + step) / length));
        done += step;
        left_ -= step;
        if (left_ <= 0.0) NextLength();
    }
}

void DashedHairlines::Line(Point2 a, Point2 b) {
    if (count_ == 0) {
        canvas_.Line(a, b);
        return;
    }
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // A zero-length segment neither draws anything nor moves the pattern on.
    if (!std::isfinite(length) || length == 0.0) return;
    double t0, t1;
    if (!PartInside(a, b, xmin_, ymin_, xmax_, ymax_, t0, t1)) {
        Advance(length);
        return;
    }
    Advance(t0 * length);
    const Point2 from = Along(a, b, t0), to = Along(a, b, t1);
    Walk(from, to, (t1 - t0) * length);
    Advance((1.0 - t1) * length);
}

}  // namespace qz
