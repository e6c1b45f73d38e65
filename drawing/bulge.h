// Bulge arcs: the arc a polyline segment takes when its start vertex carries
// a bulge (LWPOLYLINE group 42, VERTEX group 42, HATCH polyline paths).
//
// The bulge is the tangent of a quarter of the arc's included angle, its sign
// the direction: positive runs counter-clockwise from the segment's start to
// its end, negative clockwise; 1 is a half circle, 0 a straight segment. For
// a chord of length c and bulge b the included angle is 4 atan(b), the
// radius c (1 + b^2) / (4 |b|), and the centre lies on the chord's
// perpendicular bisector at c (1 - b^2) / (4 b) to the chord's left.
//
// The arc is flattened into chords whose distance from the true arc is at
// most the tolerance: a chord spanning angle a of a circle of radius r
// strays r (1 - cos(a / 2)) from it, so the step is 2 acos(1 - tolerance / r).
#pragma once

#include <vector>

#include "drawing/transform.h"

namespace qz {

// The most points one arc adds, whatever its radius and the tolerance.
constexpr int kMaxBulgeArcPoints = 4096;

// Appends the points after `from` up to and including `to` of the segment
// from `from` to `to` with this bulge, flattened to the tolerance (in the
// points' units). A bulge of 0, not finite or of magnitude above 1e6, a
// segment of no length and an arc whose geometry overflows append `to` alone.
void AppendBulgeArc(std::vector<Point2> &out, Point2 from, Point2 to, double bulge,
                    double tolerance);

// Widens the box to the segment's own extent: its ends, and the points of
// its arc where the tangent is level or upright.
void AddBulgeArcBox(Box &box, Point2 from, Point2 to, double bulge);

// Segments (at least 1, at most kMaxBulgeArcPoints) for an arc of this radius
// turning through `sweep` radians so that no chord strays more than the
// tolerance from the arc. A tolerance that is not positive and finite asks
// for the most segments.
int ArcSegments(double radius, double sweep, double tolerance);

}  // namespace qz
