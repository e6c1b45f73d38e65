// The SPLINE reader. Groups: 70 flags (1 closed, 2 periodic, 4 rational),
// 71 degree, 40 knots, 41 weights, 10/20 control points, 11/21 fit points,
// 12/22 and 13/23 the start and end tangents. The counts of groups 72..74
// are not trusted: the arrays are as long as the groups that came, and the
// curve is checked whole (knots = controls + degree + 1 and the rest, see
// IsDrawableNurbs) before it is kept. Its boxes are those of the control
// polygon, which holds the curve (the convex hull property).
#include "drawing/spline_entity.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "drawing/entity_groups.h"

namespace qz {
namespace {

constexpr int32_t kClosedSpline = 1;

// A group's number, or 0 when it carries none.
int32_t IntOf(const DxfGroup &g) { return g.kind == kKindInteger ? g.value.integer : 0; }
double RealOf(const DxfGroup &g) { return g.kind == kKindReal ? g.value.real : 0.0; }

struct SplineGroups {
    int32_t flags = 0;
    int32_t degree = 0;
    std::vector<double> knots, weights;
    std::vector<Point2> controls, fits;
    Point2 startTangent{}, endTangent{};
    bool hasStartTangent = false, hasEndTangent = false;

    void Take(const DxfGroup &g) {
        const double v = RealOf(g);
        switch (g.code) {
            case 70: flags = IntOf(g); break;
            case 71: degree = IntOf(g); break;
            case 40: knots.push_back(v); break;
            case 41: weights.push_back(v); break;
            case 10: controls.push_back({v, 0.0}); break;
            case 20: if (!controls.empty()) controls.back().y = v; break;
            case 11: fits.push_back({v, 0.0}); break;
            case 21: if (!fits.empty()) fits.back().y = v; break;
            case 12: startTangent.x = v; hasStartTangent = true; break;
            case 22: startTangent.y = v; break;
            case 13: endTangent.x = v; hasEndTangent = true; break;
            case 23: endTangent.y = v; break;
            default: break;
        }
    }

    NurbsCurve ControlCurve() const {
        // Weights that do not pair with the control points are left out.
        const bool weighted = !weights.empty() && weights.size() == controls.size();
        return NurbsCurve{degree, knots.data(), int32_t(knots.size()), controls.data(),
                          int32_t(controls.size()), weighted ? weights.data() : nullptr};
    }

    bool Fit(FittedCurve &out) {
        if (fits.empty()) return false;
        if ((flags & kClosedSpline) && fits.size() > 1 &&
            (fits.front().x != fits.back().x || fits.front().y != fits.back().y))
            fits.push_back(fits.front());
        return FitCurve(fits.data(), fits.size(), hasStartTangent ? &startTangent : nullptr,
                        hasEndTangent ? &endTangent : nullptr, out);
    }
};

Box ControlBox(const NurbsCurve &c) {
    Box box = kEmptyBox;
    for (int32_t i = 0; i < c.controlCount; ++i) {
        AddX(box, c.controls[i].x);
        AddY(box, c.controls[i].y);
    }
    return box;
}

}  // namespace

static_assert(sizeof(SplineData) % alignof(Point2) == 0, "the arrays follow the record aligned");

SplineData *NewSplineData(const NurbsCurve &c) {
    const size_t knotBytes = sizeof(double) * size_t(c.knotCount);
    const size_t weightBytes = c.weights ? sizeof(double) * size_t(c.controlCount) : 0;
    const size_t controlBytes = sizeof(Point2) * size_t(c.controlCount);
    auto *block = static_cast<unsigned char *>(
        std::malloc(sizeof(SplineData) + knotBytes + weightBytes + controlBytes));
    if (!block) return nullptr;
    auto *data = reinterpret_cast<SplineData *>(block);
    auto *knots = reinterpret_cast<double *>(block + sizeof(SplineData));
    auto *weights = reinterpret_cast<double *>(block + sizeof(SplineData) + knotBytes);
    auto *controls = reinterpret_cast<Point2 *>(block + sizeof(SplineData) + knotBytes + weightBytes);
    std::memcpy(knots, c.knots, knotBytes);
    if (c.weights) std::memcpy(weights, c.weights, weightBytes);
    std::memcpy(controls, c.controls, controlBytes);
    *data = SplineData{c.degree, c.knotCount, c.controlCount, knots, c.weights ? weights : nullptr, controls};
    return data;
}

int ReadSpline(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kSpline);
    if (!node) return kNoMemory;
    try {
        SplineGroups groups;
        int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
            if (!ReadHeaderGroup(d, *node, true)) groups.Take(g);
        });
        if (r) return r;
        d.reader.pushedBack = 1;
        FittedCurve fitted;
        NurbsCurve curve = groups.ControlCurve();
        if (!IsDrawableNurbs(curve)) curve = groups.Fit(fitted) ? fitted.View() : NurbsCurve{};
        if (!IsDrawableNurbs(curve)) {
            FreeEntity(d, node);
            return kParsed;
        }
        node->body.spline.data = NewSplineData(curve);
        if (!node->body.spline.data) {
            FreeEntity(d, node);
            return kNoMemory;
        }
        const Box box = ControlBox(curve);
        AppendEntity(d, node, box, box);
        return kParsed;
    } catch (const std::bad_alloc &) {
        FreeEntity(d, node);
        return kNoMemory;
    }
}

}  // namespace qz
