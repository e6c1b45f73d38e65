// Bulge arcs. With chord c from `from` to `to` and bulge b = tan(theta/4),
// the arc's included angle is theta = 4 atan(b) and its radius
// r = c (1 + b^2) / (4 |b|); the centre lies on the chord's perpendicular
// bisector, (c/2)(1 - b^2)/(2b) to the left of the chord. The arc is cut
// into equal steps of angle d, where a chord of angle d departs from the
// arc by its sagitta r (1 - cos(d/2)), which is kept within the tolerance.
#include "drawing/bulge.h"

#include <cmath>
#include <numbers>

namespace qz {

void AppendBulgeArc(std::vector<Point2> &out, Point2 from, Point2 to, double bulge, double tolerance) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double chord = std::hypot(dx, dy);
    if (bulge == 0.0 || !std::isfinite(bulge) || std::fabs(bulge) > 1e6 || !(chord > 0.0) ||
        !std::isfinite(chord)) {
        out.push_back(to);
        return;
    }
    const double theta = 4.0 * std::atan(bulge);
    const double radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    const double offset = chord / 2.0 * (1.0 - bulge * bulge) / (2.0 * bulge);
    const Point2 centre{(from.x + to.x) / 2.0 - dy / chord * offset, (from.y + to.y) / 2.0 + dx / chord * offset};
    double step = std::numbers::pi / 2.0;
    if (tolerance > 0.0 && tolerance < radius) step = std::fmin(step, 2.0 * std::acos(1.0 - tolerance / radius));
    double wanted = std::ceil(std::fabs(theta) / step);
    if (!(wanted >= 1.0)) wanted = 1.0;
    const int steps = wanted > kMaxBulgeArcPoints ? kMaxBulgeArcPoints : int(wanted);
    const double start = std::atan2(from.y - centre.y, from.x - centre.x);
    for (int i = 1; i < steps; ++i) {
        const double a = start + theta * i / steps;
        out.push_back(Point2{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    out.push_back(to);
}

}  // namespace qz
