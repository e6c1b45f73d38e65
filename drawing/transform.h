// Plane transforms: the 2-D affine maps that place block contents (INSERT)
// and text (TEXT), and that the renderer composes with its device map.
//   (x', y') = (a*x + c*y + e, b*x + d*y + f)
// When the has-rotation flag is clear, b and c are 0 and only a, d, e, f
// take part.
#pragma once

#include <cstdint>

#include "drawing/box.h"

namespace qz {


struct Point2 {
    double x;
    double y;
};

constexpr int32_t kHasRotation = 1;

struct PlaneTransform {
    int32_t flags;  // kHasRotation when b or c may be non-zero
    double a;
    double b;
    double c;
    double d;
    double e;
    double f;
};

// Scale by (sx, sy), turn counter-clockwise by angle degrees, move by (tx, ty).
PlaneTransform &MakeTransform(PlaneTransform &out, double sx, double sy,
                              double angle, double tx, double ty);
void TranslationTransform(PlaneTransform &out, double tx, double ty);
void ScaleTransform(PlaneTransform &out, double sx, double sy);
// out maps p to outer(first(p)); out must be a third record.
PlaneTransform &ComposeTransforms(PlaneTransform &out, const PlaneTransform &first,
                                  const PlaneTransform &outer);
// Maps n points; to and from may be the same array.
void ApplyTransform(Point2 *to, const Point2 *from, const PlaneTransform &t, int n);
double TransformDeterminant(const PlaneTransform &t);
double XAxisLength(const PlaneTransform &t);
double TextHeight(const PlaneTransform &t);
// Counter-clockwise angle in degrees, 0 to below 360, of the image of the
// x axis as seen on an output whose y axis points down.
double TextAngle(const PlaneTransform &t);
// Bounding box of the in box's four corners after the transform; out may be in.
void TransformBox(Box &out, const Box &in, const PlaneTransform &t);
void CircleBox(Box &out, double cx, double cy, double r, const PlaneTransform &t);

}  // namespace qz
