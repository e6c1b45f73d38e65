// Bulge arcs flattened to a tolerance (the method is in bulge.h).
#include "drawing/bulge.h"

#include <cmath>
#include <numbers>

namespace qz {
namespace {

constexpr double kLargestBulge = 1e6;

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct BulgeCircle {
    Point2 centre;
    double radius;
    double start;  // angle of `from` about the centre
    double sweep;  // signed, counter-clockwise positive
};

// False for a straight segment (and for the values AppendBulgeArc treats as one).
bool CircleOfBulge(BulgeCircle &c, Point2 from, Point2 to, double bulge) {
    // Most segments are straight: they are let go before any root is taken.
    if (bulge == 0.0 || !std::isfinite(bulge) || std::fabs(bulge) > kLargestBulge) return false;
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double chord = std::hypot(dx, dy);
    if (!(chord > 0.0) || !std::isfinite(chord)) return false;
    // Centre: from the chord's middle along its left normal (-dy, dx) / chord.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);  // times the chord
    c.centre = {from.x + dx / 2.0 - dy * offset, from.y + dy / 2.0 + dx * offset};
    c.radius = chord * (1.0 + bulge * bulge) / (4.0 * std::fabs(bulge));
    if (!Finite(c.centre) || !std::isfinite(c.radius)) return false;
    c.sweep = 4.0 * std::atan(bulge);
    c.start = std::atan2(from.y - c.centre.y, from.x - c.centre.x);
    return true;
}

}  // namespace

void AddBulgeArcBox(Box &box, Point2 from, Point2 to, double bulge) {
    AddX(box, from.x);
    AddY(box, from.y);
    AddX(box, to.x);
    AddY(box, to.y);
    BulgeCircle c;
    if (!CircleOfBulge(c, from, to, bulge)) return;
    // The arc covers the angles start .. start + sweep; the axis directions
    // k pi / 2 among them are its extremes.
    const double lo = c.sweep > 0 ? c.start : c.start + c.sweep;
    const double hi = lo + std::fabs(c.sweep);
    const double quarter = std::numbers::pi / 2.0;
    for (double k = std::ceil(lo / quarter); k * quarter <= hi; k += 1.0) {
        const int axis = static_cast<int>(std::fmod(std::fmod(k, 4.0) + 4.0, 4.0));
        switch (axis) {
            case 0: AddX(box, c.centre.x + c.radius); break;
            case 1: AddY(box, c.centre.y + c.radius); break;
            case 2: AddX(box, c.centre.x - c.radius); break;
            default: AddY(box, c.centre.y - c.radius); break;
        }
    }
}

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
    BulgeCircle c;
    if (!CircleOfBulge(c, from, to, bulge)) {
        out.push_back(to);
        return;
    }
    const int segments = ArcSegments(c.radius, c.sweep, tolerance);
    out.reserve(out.size() + static_cast<size_t>(segments));
    for (int i = 1; i < segments; ++i) {
        const double angle = c.start + c.sweep * static_cast<double>(i) / segments;
        out.push_back({c.centre.x + c.radius * std::cos(angle), c.centre.y + c.radius * std::sin(angle)});
    }
    out.push_back(to);  // exactly the vertex, not a rounded copy of it
}

}  // namespace qz
