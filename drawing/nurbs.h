// Non-uniform rational B-spline curves in the plane: evaluation, flattening
// to a polyline within a tolerance, and the cubic curve through fit points.
// The curves SPLINE entities and hatch boundary edges carry are read into
// this form; flattening happens when they are drawn, at the output's
// resolution.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawing/transform.h"

namespace qz {

// Highest degree drawn. Writers use 1 to 3 (rarely 5); each degree step
// costs work per evaluated point, so a hostile degree is refused.
constexpr int32_t kMaxNurbsDegree = 11;
// Most points one flattened curve may hold; past it the rest of the curve
// is joined by a straight chord to its end.
constexpr size_t kMaxCurvePoints = size_t(1) << 18;

// A view of a curve's arrays: degree p, n control points, n + p + 1 knots,
// and n weights or none (all weights 1).
struct NurbsCurve {
    int32_t degree = 0;
    const double *knots = nullptr;
    int32_t knotCount = 0;
    const Point2 *controls = nullptr;
    int32_t controlCount = 0;
    const double *weights = nullptr;
};

// True when the curve can be drawn: degree 1..kMaxNurbsDegree, at least
// degree + 1 control points, exactly controls + degree + 1 knots, finite
// and never decreasing, with a parameter range of non-zero length; finite
// control points; finite weights above 0.
bool IsDrawableNurbs(const NurbsCurve &curve);

// The curve's parameter range [knots[p], knots[n]].
double NurbsStart(const NurbsCurve &curve);
double NurbsEnd(const NurbsCurve &curve);

// The point at parameter t (clamped into the range); the curve must be drawable.
Point2 EvaluateNurbs(const NurbsCurve &curve, double t);

// Appends the flattened curve to out, its start point first: no chord is
// farther than tolerance from the curve piece it stands for. False, with
// nothing appended, for a curve that is not drawable, a tolerance that is
// not a positive finite number, or a point that is not finite.
bool FlattenNurbs(const NurbsCurve &curve, double tolerance, std::vector<Point2> &out);

// A curve through fit points: the cubic interpolating spline with
// chord-length parameters, its end tangents given (directions; their
// length is set from the curve's size) or, when null, those of the
// parabola through the three points at each end. Fewer than three distinct
// points give a line (or a single point); a given tangent pair still makes
// a cubic of two. Repeated neighbouring points count once. Fills degree,
// knots and controls (all weights 1); false when no point is finite or
// memory runs out.
struct FittedCurve {
    int32_t degree = 0;
    std::vector<double> knots;
    std::vector<Point2> controls;
    NurbsCurve View() const {
        return NurbsCurve{degree, knots.data(), int32_t(knots.size()), controls.data(),
                          int32_t(controls.size()), nullptr};
    }
};
bool FitCurve(const Point2 *fits, size_t count, const Point2 *startTangent,
              const Point2 *endTangent, FittedCurve &out);

}  // namespace qz
