// Bulge arcs flattened to a tolerance (the method is in bulge.h).
#include "drawing/bulge.h"

#include <cmath>
#include <numbers>

namespace qz {
namespace {

constexpr double kLargestBulge = 1e6;

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

int ArcSegments(double radius, double sweep, double tolerance) {
    const double turn = std::fabs(sweep);
    if (!std::isfinite(turn) || !std::isfinite(radius) || radius <= 0.0)
        return kMaxBulgeArcPoints;
    if (!(tolerance > 0.0) || !std::isfinite(tolerance)) return kMaxBulgeArcPoints;
    if (tolerance >= radius) return 1;  // the whole arc lies within the tolerance of its chord
    const double step = 2.0 * std::acos(1.0 - tolerance / radius);
    if (!(step > 0.0)) return kMaxBulgeArcPoints;  // below the precision of acos
    const double wanted = std::ceil(turn / step);
    if (!(wanted < kMaxBulgeArcPoints)) return kMaxBulgeArcPoints;
    return wanted < 1.0 ? 1 : static_cast<int>(wanted);
}

void AppendBulgeArc(std::vector<Point2> &out, Point2 from, Point2 to, double bulge,
                    double tolerance) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double chord = std::hypot(dx, dy);
    if (bulge == 0.0 || !std::isfinite(bulge) || std::fabs(bulge) > kLargestBulge ||
        !(chord > 0.0) || !std::isfinite(chord)) {
        out.push_back(to);
        return;
    }
    // Centre: from the chord's middle along its left normal (-dy, dx) / chord.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);  // times the chord
    const Point2 centre{from.x + dx / 2.0 - dy * offset, from.y + dy / 2.0 + dx * offset};
    const double radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    if (!Finite(centre) || !std::isfinite(radius)) {
        out.push_back(to);
        return;
    }
    const double sweep = 4.0 * std::atan(bulge);
    const double start = std::atan2(from.y - centre.y, from.x - centre.x);
    const int segments = ArcSegments(radius, sweep, tolerance);
    out.reserve(out.size() + static_cast<size_t>(segments));
    for (int i = 1; i < segments; ++i) {
        const double angle = start + sweep * static_cast<double>(i) / segments;
        out.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    out.push_back(to);  // exactly the vertex, not a rounded copy of it
}

}  // namespace qz
