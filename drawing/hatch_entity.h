// The HATCH entity: boundary paths of edges in the entity's own plane (its
// object coordinate system), the fill (solid, or pattern lines), and the
// map from that plane to the drawing. The edges are kept as read and
// flattened when drawn, at the output's resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/nurbs.h"

namespace qz {

enum HatchEdgeKind : int32_t {
    kHatchLine = 1,     // v: x1 y1 x2 y2
    kHatchArc = 2,      // v: cx cy radius start end (degrees, counter-clockwise from start to end)
    kHatchEllipse = 3,  // v: cx cy majorX majorY ratio start end (parameters in degrees)
    kHatchSpline = 4,   // spline: index of its curve
    kHatchBulge = 5,    // v: x1 y1 x2 y2 bulge (a polyline path's segment)
};

struct HatchEdge {
    int32_t kind;
    int32_t spline;
    bool clockwise;  // arcs and ellipses: run from start to end the other way round
    double v[7];
};

struct HatchPath {
    int32_t flags;  // group 92: 1 external, 2 polyline, 16 outermost
    int32_t firstEdge;
    int32_t edgeCount;
};

struct HatchSpline {
    int32_t degree;
    int32_t knotCount;
    int32_t controlCount;
    int32_t firstKnot;     // into reals
    int32_t firstWeight;   // into reals, or -1 when every weight is 1
    int32_t firstControl;  // into points
};

// One family of parallel lines: line k passes through base + k * offset in
// the direction of angle (degrees); dashes (on > 0, off < 0, dot 0) repeat
// from that point along it. The entity stores them already scaled and
// turned by its pattern scale and angle.
struct HatchPatternLine {
    double angle;
    double baseX, baseY;
    double offsetX, offsetY;
    int32_t firstDash;
    int32_t dashCount;
};

// One heap block: this record, then the arrays it points to.
struct HatchData {
    PlaneTransform toDrawing;  // the entity's plane onto the drawing's x-y plane
    bool solid;                // solid fill, or a gradient drawn in one colour
    int32_t style;             // group 75: 0 every island, 1 outermost only, 2 external only
    int32_t gradientRgb;       // a gradient's first colour (group 421) as 0xRRGGBB, or -1
    int32_t pathCount;
    int32_t edgeCount;
    int32_t splineCount;
    int32_t lineCount;
    int32_t dashCount;
    int32_t realCount;
    int32_t pointCount;
    const HatchPath *paths;
    const HatchEdge *edges;
    const HatchSpline *splines;
    const HatchPatternLine *lines;
    const double *dashes;
    const double *reals;
    const Point2 *points;
};

NurbsCurve CurveOf(const HatchData &hatch, const HatchSpline &spline);

// Reads a HATCH at its group 0; a hatch without any boundary edge is dropped.
int ReadHatch(DxfDrawing &drawing);

// The boundary as rings in the hatch's plane, one per path that the style
// keeps, no chord farther than tolerance from its edge. Rings of fewer than
// two points are left out.
struct HatchRings {
    std::vector<Point2> points;
    std::vector<size_t> sizes;
};
bool HatchBoundary(const HatchData &hatch, double tolerance, HatchRings &rings);

}  // namespace qz
