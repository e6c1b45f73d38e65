// Splines are mapped before they are flattened: an affine map of a NURBS
// curve is the NURBS curve of the mapped control points (weights and knots
// unchanged), so flattening in output units gives the tolerance directly.
//
// Hatches are flattened and cut in their own plane, at a tolerance that is
// the output tolerance divided by the largest stretch of the map from that
// plane to the output (its largest singular value), and the results mapped.
#include "render/draw_curves.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "drawing/aci_colors.h"
#include "drawing/hatch_entity.h"
#include "drawing/hatch_pattern.h"
#include "drawing/spline_entity.h"

namespace qz {
namespace {

// Lines of a pattern closer than this many output units merge into a fill;
// dash patterns shorter than this many are drawn as continuous lines.
constexpr double kMinPatternSpacing = 0.5;
constexpr double kMinDashRun = 1.0;

// The largest singular value of the map's linear part.
double LargestStretch(const PlaneTransform &t) {
    const double s = t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d;
    const double det = t.a * t.d - t.b * t.c;
    return std::sqrt((s + std::sqrt(std::fmax(s * s - 4.0 * det * det, 0.0))) / 2.0);
}

// A gradient is drawn in its first colour: that colour as the style's
// RGB, and as its index the nearest index colour other than 7 (whose
// colour follows the background), for outputs that draw by index.
StrokeStyle GradientStroke(const StrokeStyle &stroke, uint32_t rrggbb) {
    StrokeStyle style = stroke;
    style.rgb = (rrggbb >> 16 & 0xFF) | (rrggbb & 0xFF00) | (rrggbb & 0xFF) << 16;
    int64_t nearest = INT64_MAX;
    for (int32_t i = 1; i < 256; ++i) {
        if (i == 7) continue;
        const uint32_t c = kAciColors[size_t(i)];
        const int64_t dr = int64_t(c & 0xFF) - int64_t(style.rgb & 0xFF);
        const int64_t dg = int64_t(c >> 8 & 0xFF) - int64_t(style.rgb >> 8 & 0xFF);
        const int64_t db = int64_t(c >> 16 & 0xFF) - int64_t(style.rgb >> 16 & 0xFF);
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < nearest) {
            nearest = distance;
            style.colourIndex = i;
        }
    }
    return style;
}

class MappedPieces : public PatternSink {
public:
    MappedPieces(DrawBackend &out, const PlaneTransform &toOutput) : out_(out), toOutput_(toOutput) {}
    void Piece(Point2 from, Point2 to) override {
        ApplyTransform(&from, &from, toOutput_, 1);
        ApplyTransform(&to, &to, toOutput_, 1);
        if (from.x == to.x && from.y == to.y)
            out_.DrawPoint(from);
        else
            out_.DrawLine(from, to);
    }

private:
    DrawBackend &out_;
    const PlaneTransform &toOutput_;
};

void DrawHatchFigures(DrawBackend &out, const HatchData &hatch, const PlaneTransform &toOutput,
                      CurveBudget &budget) {
    PlaneTransform planeToOutput;
    ComposeTransforms(planeToOutput, hatch.toDrawing, toOutput);
    const double stretch = LargestStretch(planeToOutput);
    if (!(stretch > 0.0) || !std::isfinite(stretch)) return;
    try {
        HatchRings rings;
        const bool bounded = HatchBoundary(hatch, kCurveTolerance / stretch, rings);
        budget.Spend(rings.points.size());
        if (!bounded) return;
        if (!hatch.solid) {
            if (hatch.lineCount == 0) return;  // a pattern with no lines shows nothing
            MappedPieces pieces(out, planeToOutput);
            size_t steps = 0;
            const PatternOutcome outcome = DrawPatternLines(hatch, rings, kMinPatternSpacing / stretch,
                                                            kMinDashRun / stretch, budget.Left(), pieces, steps);
            budget.Spend(steps);
            if (outcome == PatternOutcome::kDrawn) return;
        }
        ApplyTransform(rings.points.data(), rings.points.data(), planeToOutput, int(rings.points.size()));
        out.DrawPolygon(RingSet{rings.points.data(), rings.sizes.data(), rings.sizes.size()}, true);
    } catch (const std::bad_alloc &) {
        // Nothing is drawn of a hatch there is no room for.
    }
}

}  // namespace

void DrawSpline(DrawBackend &out, const SplineData &spline, const PlaneTransform &toOutput,
                CurveBudget &budget) {
    if (budget.Spent()) return;
    budget.Spend(size_t(spline.controlCount));
    try {
        std::vector<Point2> controls(spline.controls, spline.controls + spline.controlCount);
        ApplyTransform(controls.data(), controls.data(), toOutput, spline.controlCount);
        NurbsCurve mapped = CurveOf(spline);
        mapped.controls = controls.data();
        std::vector<Point2> points;
        const bool flattened = FlattenNurbs(mapped, kCurveTolerance, points);
        budget.Spend(points.size());
        if (!flattened) return;
        out.DrawPolyline(points.data(), points.size());
    } catch (const std::bad_alloc &) {
        // Nothing is drawn of a curve there is no room for.
    }
}

void DrawHatch(DrawBackend &out, const HatchData &hatch, const PlaneTransform &toOutput,
               const StrokeStyle &stroke, CurveBudget &budget) {
    if (budget.Spent()) return;
    budget.Spend(size_t(hatch.edgeCount));
    if (hatch.solid && hatch.gradientRgb >= 0) {
        if (!out.SetStroke(GradientStroke(stroke, uint32_t(hatch.gradientRgb)))) return;
        DrawHatchFigures(out, hatch, toOutput, budget);
        out.SetStroke(stroke);
        return;
    }
    DrawHatchFigures(out, hatch, toOutput, budget);
}

}  // namespace qz
