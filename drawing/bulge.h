// Arcs between polyline vertices given by a bulge: the tangent of a quarter
// of the arc's included angle, positive for an arc that turns
// counter-clockwise from the first vertex to the second.
#pragma once

#include <vector>

#include "drawing/transform.h"

namespace qz {

// Most points one bulge arc adds.
constexpr int kMaxBulgeArcPoints = 4096;

// Appends the points after `from` up to and including `to`, no chord
// straying more than tolerance from the arc. A bulge of 0, not finite or
// beyond +-1e6 appends just `to`.
void AppendBulgeArc(std::vector<Point2> &out, Point2 from, Point2 to, double bulge, double tolerance);

}  // namespace qz
