// Bulge arcs: the points land on the circle the bulge defines, on the side
// its sign says, within the tolerance, and hostile values stay bounded.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/bulge.h"

namespace {

using qz::Point2;

// Each call starts a fresh vector, so a test sees only what one AppendBulgeArc call appends; the
// straight cases below show the start point is not among them, since a plain segment yields the
// end alone.
std::vector<Point2> Arc(Point2 from, Point2 to, double bulge, double tolerance) {
    std::vector<Point2> out;
    qz::AppendBulgeArc(out, from, to, bulge, tolerance);
    return out;
}

// Each bulge is the tangent of a quarter of the swept angle, so 1 gives a half circle, tan(pi/8) a
// quarter and tan(3pi/8) three quarters; a positive sign turns counter-clockwise, so from (-1, 0)
// to (1, 0) it passes (0, -1).
TEST(BulgeArc, PointsLieOnTheArcWithinTheTolerance) {
    struct Case {
        const char *name;
        Point2 from, to;
        double bulge;
        Point2 centre;
        double radius;
        Point2 middle;  // the arc's point halfway round
    } cases[] = {
        {"half circle counter-clockwise", {-1, 0}, {1, 0}, 1.0, {0, 0}, 1.0, {0, -1}},
        {"half circle clockwise", {-1, 0}, {1, 0}, -1.0, {0, 0}, 1.0, {0, 1}},
        {"quarter circle", {1, 0}, {0, 1}, std::tan(M_PI / 8), {0, 0}, 1.0,
         {std::sqrt(0.5), std::sqrt(0.5)}},
        {"three quarters", {10, 0}, {0, 10}, -std::tan(3 * M_PI / 8), {0, 0}, 10.0,
         {-std::sqrt(50.0), -std::sqrt(50.0)}},
    };
    for (const Case &c : cases) {
        // Scaled to the radius, so the radius 10 case allows a 0.01 gap between chord and circle.
        const double tolerance = 1e-3 * c.radius;
        const auto pts = Arc(c.from, c.to, c.bulge, tolerance);
        ASSERT_GE(pts.size(), 3u) << c.name;
        // Exact equality: the last point must be `to` itself, not a recomputed point, so the next
        // segment starts with no gap.
        EXPECT_EQ(pts.back().x, c.to.x) << c.name;
        EXPECT_EQ(pts.back().y, c.to.y) << c.name;
        // Starting from `from` makes the first chord, from the start point to the first appended
        // point, checked as well.
        Point2 prev = c.from;
        double nearestMiddle = 1e9;
        for (const Point2 &p : pts) {
            EXPECT_NEAR(std::hypot(p.x - c.centre.x, p.y - c.centre.y), c.radius, 1e-9) << c.name;
            // The chord's middle strays from the circle by at most the tolerance.
            const Point2 mid{(p.x + prev.x) / 2, (p.y + prev.y) / 2};
            // The radius less the chord midpoint's distance from the centre is the chord's
            // sagitta; the factor 1.0001 allows for rounding.
            EXPECT_LE(c.radius - std::hypot(mid.x - c.centre.x, mid.y - c.centre.y),
                      tolerance * 1.0001)
                << c.name;
            nearestMiddle = std::min(nearestMiddle, std::hypot(p.x - c.middle.x, p.y - c.middle.y));
            prev = p;
        }
        // Only the side chosen by the bulge's sign passes within a tenth of the radius of the
        // expected halfway point; the mirror arc's halfway point lies twice the radius away in the
        // half circle cases.
        EXPECT_LT(nearestMiddle, 0.1 * c.radius) << c.name;
    }
}

// Zero, NaN, infinite and 1e308 bulges, a zero-length chord, and a chord whose length overflows to
// infinity all end in exactly one point.
TEST(BulgeArc, StraightOrHostileSegmentsAppendTheEndAlone) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Point2 from, to;
        double bulge;
    } cases[] = {
        {"no bulge", {0, 0}, {5, 5}, 0.0},
        {"NaN bulge", {0, 0}, {5, 5}, nan},
        {"infinite bulge", {0, 0}, {5, 5}, -inf},
        {"bulge 1e308", {0, 0}, {5, 5}, 1e308},
        {"bulge -1e308", {0, 0}, {5, 5}, -1e308},
        {"no length", {3, 3}, {3, 3}, 1.0},
        {"overflowing chord", {-1e308, 0}, {1e308, 0}, 0.5},
    };
    for (const Case &c : cases) {
        const auto pts = Arc(c.from, c.to, c.bulge, 0.01);
        ASSERT_EQ(pts.size(), 1u) << c.name;
        EXPECT_EQ(pts[0].x, c.to.x) << c.name;
    }
}

// A 1e-3 chord with bulge 1e6 is nearly a whole circle of radius about 250, so a zero, negative,
// NaN or tiny tolerance would need endless points; the count must stay at or under
// kMaxBulgeArcPoints, yet remain an arc.
TEST(BulgeArc, PointCountIsBoundedWhateverTheTolerance) {
    for (double tolerance : {0.0, -1.0, 1e-300, std::numeric_limits<double>::quiet_NaN()}) {
        const auto pts = Arc({0, 0}, {1e-3, 0}, 1e6, tolerance);
        EXPECT_LE(pts.size(), size_t(qz::kMaxBulgeArcPoints)) << tolerance;
        EXPECT_GT(pts.size(), 1u);
    }
    // A tolerance wider than the arc: a single chord.
    EXPECT_EQ(Arc({0, 0}, {1, 0}, 0.5, 10.0).size(), 1u);
}

}  // namespace
