// NURBS evaluation, flattening and fit-point interpolation against curves
// whose points are known in closed form, and the curves refused as hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "drawing/nurbs.h"

namespace {

using qz::Point2;

// The unit circle as a rational quadratic of four quarter arcs.
struct UnitCircle {
    // h is cos 45°, the weight that makes the middle control point of each rational quadratic span
    // trace an exact quarter circle.
    static constexpr double h = std::numbers::sqrt2 / 2;
    std::vector<Point2> controls{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    std::vector<double> weights{1, h, 1, h, 1, h, 1, h, 1};
    // Twelve knots for nine controls of degree 2 (9 + 2 + 1); each doubled interior knot splits
    // the curve into separate quarter arcs meeting at (0, 1), (-1, 0) and (0, -1).
    std::vector<double> knots{0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, 1};
    // The returned curve points into this object's vectors, so the object must outlive every use
    // of the view.
    qz::NurbsCurve View() const {
        return {2, knots.data(), int32_t(knots.size()), controls.data(), int32_t(controls.size()), weights.data()};
    }
};

double Distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(Nurbs, RationalQuadraticCircleFlattensWithinTolerance) {
    const UnitCircle circle;
    for (double tolerance : {1e-2, 1e-4}) {
        std::vector<Point2> points;
        ASSERT_TRUE(qz::FlattenNurbs(circle.View(), tolerance, points));
        ASSERT_GT(points.size(), 8u);
        EXPECT_NEAR(points.front().x, 1, 1e-12);
        EXPECT_NEAR(points.back().x, 1, 1e-12);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 1.0, 1e-12);
            if (i == 0) continue;
            // A chord's middle lies inside the circle by its sagitta.
            const Point2 mid{(points[i].x + points[i - 1].x) / 2, (points[i].y + points[i - 1].y) / 2};
            // On the unit circle a chord's middle point lies 1 - |mid| inside the arc, its
            // sagitta, and that must not exceed the tolerance.
            EXPECT_LE(1.0 - std::hypot(mid.x, mid.y), tolerance);
        }
        // Not far finer than needed: the sagitta of a chord is r(1 - cos(a/2)).
        const double needed = std::numbers::pi / std::acos(1 - tolerance);
        EXPECT_LT(double(points.size()), 4 * needed) << tolerance;
    }
}

TEST(Nurbs, PointsEqualTheirClosedForms) {
    // Clamped cubic: the Bezier curve of its four points.
    const std::vector<Point2> p{{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    const std::vector<double> clamped{0, 0, 0, 0, 1, 1, 1, 1};
    // Weights are null here, and the Bernstein comparison below expects the plain polynomial
    // curve.
    const qz::NurbsCurve bezier{3, clamped.data(), 8, p.data(), 4, nullptr};
    ASSERT_TRUE(qz::IsDrawableNurbs(bezier));
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        // The cubic Bernstein basis at t; with clamped knots the curve must equal this Bezier sum.
        const double s = 1 - t, b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
        const Point2 want{b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                          b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y};
        EXPECT_LT(Distance(qz::EvaluateNurbs(bezier, t), want), 1e-12) << t;
    }
    // Unclamped uniform cubic: defined on [3, 4], starting at (P0 + 4 P1 + P2) / 6.
    const std::vector<double> uniform{0, 1, 2, 3, 4, 5, 6, 7};
    const qz::NurbsCurve open{3, uniform.data(), 8, p.data(), 4, nullptr};
    ASSERT_TRUE(qz::IsDrawableNurbs(open));
    // With uniform knots 0..7 and degree 3 the domain is [knot 3, knot 4] = [3, 4]; the start is
    // (P0 + 4 P1 + P2) / 6 = (7/6, 10/6) and the end is (P1 + 4 P2 + P3) / 6 = (17/6, 10/6).
    EXPECT_LT(Distance(qz::EvaluateNurbs(open, 3), {(0 + 4 * 1 + 3) / 6.0, (0 + 8 + 2) / 6.0}), 1e-12);
    EXPECT_LT(Distance(qz::EvaluateNurbs(open, 4), {(1 + 4 * 3 + 4) / 6.0, (2 + 8 + 0) / 6.0}), 1e-12);
    std::vector<Point2> points;
    // Flattening must begin and end at the domain ends 3 and 4, not at the first and last knots.
    ASSERT_TRUE(qz::FlattenNurbs(open, 1e-3, points));
    EXPECT_LT(Distance(points.front(), qz::EvaluateNurbs(open, 3)), 1e-12);
    EXPECT_LT(Distance(points.back(), qz::EvaluateNurbs(open, 4)), 1e-12);
}

TEST(Nurbs, HostileCurvesAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const UnitCircle base;
    struct Case {
        const char *what;
        int degree;
        std::vector<double> knots, weights;
        std::vector<Point2> controls;
    };
    // Sixty controls at degree 50 need 60 + 51 = 111 knots, so the knot count fits and only the
    // degree itself is at fault.
    std::vector<Point2> many(60, Point2{1, 1});
    std::vector<double> knots111(111);
    for (size_t i = 0; i < knots111.size(); ++i) knots111[i] = double(i);
    auto w = base.weights;
    // Each case breaks one rule while the rest stays valid; for "degree 0", one control with two
    // knots is a consistent count.
    const Case cases[] = {
        {"degree 50", 50, knots111, {}, many},
        {"degree 0", 0, {0, 1}, {}, {{0, 0}}},
        {"a knot short", 2, {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1}, w, base.controls},
        {"knots decreasing", 2, {0, 0, 0, .25, .25, .5, .5, .75, .75, 1, 1, .5}, w, base.controls},
        {"all knots equal", 2, std::vector<double>(12, 1.0), w, base.controls},
        {"NaN knot", 2, {0, 0, 0, .25, nan, .5, .5, .75, .75, 1, 1, 1}, w, base.controls},
        {"NaN weight", 2, base.knots, {1, nan, 1, 1, 1, 1, 1, 1, 1}, base.controls},
        {"zero weight", 2, base.knots, {1, 0, 1, 1, 1, 1, 1, 1, 1}, base.controls},
        {"negative weight", 2, base.knots, {1, -1, 1, 1, 1, 1, 1, 1, 1}, base.controls},
        {"infinite point", 1, {0, 0, 1, 1}, {}, {{0, 0}, {INFINITY, 0}}},
    };
    for (const Case &c : cases) {
        const qz::NurbsCurve curve{c.degree, c.knots.data(), int32_t(c.knots.size()), c.controls.data(),
                                   int32_t(c.controls.size()), c.weights.empty() ? nullptr : c.weights.data()};
        EXPECT_FALSE(qz::IsDrawableNurbs(curve)) << c.what;
        std::vector<Point2> out;
        EXPECT_FALSE(qz::FlattenNurbs(curve, 0.1, out)) << c.what;
        // A refused curve must leave the output empty, not half filled.
        EXPECT_TRUE(out.empty()) << c.what;
    }
    std::vector<Point2> out;
    // A tolerance of zero, below zero or NaN is refused even for a valid curve.
    for (double tolerance : {0.0, -1.0, nan}) EXPECT_FALSE(qz::FlattenNurbs(base.View(), tolerance, out));
    // Weights whose products overflow: nothing is drawn rather than infinities.
    const std::vector<double> huge{1, 1e300, 1};
    // Weight times coordinate, 1e300 · 1e300, overflows to infinity.
    const std::vector<Point2> far{{0, 0}, {1e300, 1e300}, {1, 0}};
    const std::vector<double> k{0, 0, 0, 1, 1, 1};
    EXPECT_FALSE(qz::FlattenNurbs({2, k.data(), 6, far.data(), 3, huge.data()}, 0.1, out));
    EXPECT_TRUE(out.empty());
}

TEST(Nurbs, OutputIsCappedAndEndsOnTheCurvesEnd) {
    // A zigzag of a million spans at a tolerance far below its detail.
    std::vector<Point2> controls(1000000);
    for (size_t i = 0; i < controls.size(); ++i) controls[i] = {double(i), double(i % 2)};
    std::vector<double> knots(controls.size() + 2);
    // For n controls the knots are 0, 0, 1, …, n-2, n-1, n-1 (for n = 3: 0, 0, 1, 2, 2), a clamped
    // degree 1 curve whose unit spans are the zigzag's segments.
    for (size_t i = 0; i < knots.size(); ++i) knots[i] = i == 0 ? 0.0 : (i + 1 == knots.size() ? double(i - 2) : double(i - 1));
    const qz::NurbsCurve zigzag{1, knots.data(), int32_t(knots.size()), controls.data(), int32_t(controls.size()), nullptr};
    ASSERT_TRUE(qz::IsDrawableNurbs(zigzag));
    std::vector<Point2> out;
    ASSERT_TRUE(qz::FlattenNurbs(zigzag, 1e-9, out));
    // Resolving every span at 1e-9 would need a million points, so the cap must cut the output
    // short.
    EXPECT_LE(out.size(), qz::kMaxCurvePoints);
    // Even when capped, the last point is the curve's true end, the last control.
    EXPECT_LT(Distance(out.back(), controls.back()), 1e-9);
}

TEST(Nurbs, FittedCurvesPassThroughTheirPoints) {
    const Point2 start{0, 1}, end{1, 0};
    struct Case {
        const char *what;
        std::vector<Point2> fits;
        // A null tangent pointer leaves that end free.
        const Point2 *startTangent, *endTangent;
        int degree;
    } cases[] = {
        {"wave", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, nullptr, nullptr, 3},
        {"wave with tangents", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, &start, &end, 3},
        {"three points, uneven spacing", {{0, 0}, {10, 5}, {11, 5}}, nullptr, nullptr, 3},
        {"two points and tangents", {{0, 0}, {4, 0}}, &start, &end, 3},
        {"two points", {{0, 0}, {4, 0}}, nullptr, nullptr, 1},
        {"repeated points", {{0, 0}, {0, 0}, {2, 2}, {2, 2}}, nullptr, nullptr, 1},
    };
    for (const Case &c : cases) {
        qz::FittedCurve fitted;
        ASSERT_TRUE(qz::FitCurve(c.fits.data(), c.fits.size(), c.startTangent, c.endTangent, fitted)) << c.what;
        const qz::NurbsCurve curve = fitted.View();
        ASSERT_TRUE(qz::IsDrawableNurbs(curve)) << c.what;
        EXPECT_EQ(curve.degree, c.degree) << c.what;
        std::vector<Point2> points;
        ASSERT_TRUE(qz::FlattenNurbs(curve, 1e-4, points)) << c.what;
        for (const Point2 &f : c.fits) {
            double nearest = INFINITY;
            for (const Point2 &p : points) nearest = std::min(nearest, Distance(p, f));
            // The 1e-9 bound is far below the 1e-4 flattening tolerance, so each fit point must
            // appear as an output point itself, not merely lie near a chord.
            EXPECT_LT(nearest, 1e-9) << c.what << " misses (" << f.x << ", " << f.y << ")";
        }
        if (c.startTangent) {  // leaves its first point along the tangent
            // The forward difference over 1e-6 gives the starting direction; the test takes the
            // fitted curve's parameter to begin at 0.
            const Point2 a = qz::EvaluateNurbs(curve, 0), b = qz::EvaluateNurbs(curve, 1e-6);
            EXPECT_NEAR(std::atan2(b.y - a.y, b.x - a.x), std::atan2(c.startTangent->y, c.startTangent->x), 1e-4) << c.what;
        }
    }
    qz::FittedCurve none;
    const Point2 nan{NAN, 0};
    // A single fit point holding NaN must be refused.
    EXPECT_FALSE(qz::FitCurve(&nan, 1, nullptr, nullptr, none));
}

}  // namespace
