// Drawing of the curve entities (SPLINE, HATCH): flattened while drawn, to
// a tolerance of a quarter of an output unit, so that no facet shows at the
// output's resolution whatever the zoom.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/transform.h"
#include "render/draw_backend.h"

namespace qz {

struct SplineData;
struct HatchData;

// Chords stray at most this far (in output units) from the curve.
constexpr double kCurveTolerance = 0.25;

// The curve work one drawing pass may spend: flattened points, pattern
// crossings and dash steps. Each entity's own work is capped, but a block
// of curves inserted millions of times would multiply that; once the pass
// has spent this much, further splines and hatches draw nothing.
class CurveBudget {
public:
    static constexpr uint64_t kPassWork = uint64_t(1) << 24;
    bool Spent() const { return used_ >= kPassWork; }
    size_t Left() const { return Spent() ? 0 : size_t(kPassWork - used_); }
    void Spend(uint64_t work) { used_ += work; }

private:
    uint64_t used_ = 0;
};

void DrawSpline(DrawBackend &out, const SplineData &spline, const PlaneTransform &toOutput,
                CurveBudget &budget);
// stroke: the style in force, which a gradient's own colour replaces for
// the hatch and which is set again afterwards.
void DrawHatch(DrawBackend &out, const HatchData &hatch, const PlaneTransform &toOutput,
               const StrokeStyle &stroke, CurveBudget &budget);

}  // namespace qz
