// Drawing of the curve entities (SPLINE, HATCH): flattened while drawn, to
// a tolerance of a quarter of an output unit, so that no facet shows at the
// output's resolution whatever the zoom.
#pragma once

#include "drawing/transform.h"
#include "render/draw_backend.h"

namespace qz {

struct SplineData;
struct HatchData;

// Chords stray at most this far (in output units) from the curve.
constexpr double kCurveTolerance = 0.25;

void DrawSpline(DrawBackend &out, const SplineData &spline, const PlaneTransform &toOutput);
// stroke: the style in force, which a gradient's own colour replaces for
// the hatch and which is set again afterwards.
void DrawHatch(DrawBackend &out, const HatchData &hatch, const PlaneTransform &toOutput,
               const StrokeStyle &stroke);

}  // namespace qz
