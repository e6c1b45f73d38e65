// The SPLINE entity: a NURBS curve kept as read (control points in world
// coordinates, so the entity's extrusion plays no part in where it lies)
// and flattened when drawn, at the output's resolution.
#pragma once

#include <cstdint>

#include "drawing/drawing.h"
#include "drawing/nurbs.h"

namespace qz {

// One heap block: this record, then its knots, weights and control points.
struct SplineData {
    int32_t degree;
    int32_t knotCount;
    int32_t controlCount;
    const double *knots;
    const double *weights;  // null when every weight is 1
    const Point2 *controls;
};

inline NurbsCurve CurveOf(const SplineData &s) {
    return NurbsCurve{s.degree, s.knots, s.knotCount, s.controls, s.controlCount, s.weights};
}

// Copies a drawable curve into one block (std::free releases it); null when
// memory runs out.
SplineData *NewSplineData(const NurbsCurve &curve);

// Reads a SPLINE at its group 0. A curve with control points is kept when
// they make a drawable NURBS; otherwise its fit points, if any, are
// interpolated; a spline with neither is dropped.
int ReadSpline(DxfDrawing &drawing);

}  // namespace qz
