// Plane transforms. Flagless transforms skip every term in b or c so that
// the common axis-aligned case costs two multiplications per point.
#include "drawing/transform.h"

#include <cmath>
#include <numbers>

namespace qz {
namespace {

constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;

// With the flag clear, b and c are treated as zero by every function here, whatever they hold.
bool Rotates(const PlaneTransform &t) { return (t.flags & kHasRotation) != 0; }

}  // namespace

// Only an angle of exactly 0 leaves the flag clear. For example, sx 2, sy 3 and angle 90 give a ≈
// 0, b = 2, c = -3 and d ≈ 0, so the point (1, 0) maps to about (tx, 2 + ty).
PlaneTransform &MakeTransform(PlaneTransform &out, double sx, double sy, double angle,
                              double tx, double ty) {
    out.flags = 0;
    if (angle != 0.0) {
        out.flags = kHasRotation;
        const double r = angle * std::numbers::pi / 180.0;
        const double s = std::sin(r), k = std::cos(r);
        out.a = sx * k;
        out.b = sx * s;
        out.c = -sy * s;
        out.d = sy * k;
    } else {
        out.a = sx;
        out.b = 0.0;
        out.c = 0.0;
        out.d = sy;
    }
    out.e = tx;
    out.f = ty;
    return out;
}

void TranslationTransform(PlaneTransform &out, double tx, double ty) {
    out = PlaneTransform{0, 1.0, 0.0, 0.0, 1.0, tx, ty};
}

void ScaleTransform(PlaneTransform &out, double sx, double sy) {
    out = PlaneTransform{0, sx, 0.0, 0.0, sy, 0.0, 0.0};
}

// Reads the fields of first and outer after writing out.a, so out must not alias either. Each
// product is skipped where a flagless side's b or c counts as zero.
PlaneTransform &ComposeTransforms(PlaneTransform &out, const PlaneTransform &first,
                                  const PlaneTransform &outer) {
    const bool fr = Rotates(first), orr = Rotates(outer);
    const PlaneTransform &F = first, &O = outer;
    out.a = F.a * O.a + (fr && orr ? F.b * O.c : 0.0);
    out.b = (orr ? F.a * O.b : 0.0) + (fr ? F.b * O.d : 0.0);
    out.c = (fr ? F.c * O.a : 0.0) + (orr ? F.d * O.c : 0.0);
    out.d = (fr && orr ? F.c * O.b : 0.0) + F.d * O.d;
    out.e = F.e * O.a + (orr ? F.f * O.c : 0.0) + O.e;
    out.f = (orr ? F.e * O.b : 0.0) + F.f * O.d + O.f;
    // Recomputed from the results, so rotations that cancel to exact zeros clear the flag.
    out.flags = (out.b == 0.0 && out.c == 0.0) ? 0 : kHasRotation;
    return out;
}

void ApplyTransform(Point2 *to, const Point2 *from, const PlaneTransform &t, int n) {
    if (Rotates(t)) {
        for (int i = 0; i < n; ++i) {
            // Both coordinates are read before either is written, which lets to and from be the
            // same array.
            const double x = from[i].x, y = from[i].y;
            to[i].x = t.a * x + t.c * y + t.e;
            to[i].y = t.b * x + t.d * y + t.f;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const double x = from[i].x, y = from[i].y;
            to[i].x = t.a * x + t.e;
            to[i].y = t.d * y + t.f;
        }
    }
}

// A negative value means the transform mirrors.
double TransformDeterminant(const PlaneTransform &t) {
    return Rotates(t) ? t.a * t.d - t.b * t.c : t.a * t.d;
}

double XAxisLength(const PlaneTransform &t) {
    return Rotates(t) ? std::sqrt(t.a * t.a + t.b * t.b) : std::fabs(t.a);
}

double TextHeight(const PlaneTransform &t) {
    // The signed height is the determinant over the x axis length, which here is d·a/|a|; a
    // mirrored text gets a negative height.
    if (!Rotates(t)) return t.a >= 0.0 ? t.d : -t.d;
    return (t.a * t.d - t.b * t.c) / std::sqrt(t.a * t.a + t.b * t.b);
}

// The output's y axis points down, so the baseline (a, b) turns
// counter-clockwise on the output by atan2(-b, a). For a >= 0 and b < 0 this
// equals acos(a / |(a, b)|); texts turned into the other quadrants, or
// mirrored, get the true direction of their baseline the same way.
double TextAngle(const PlaneTransform &t) {
    if (!Rotates(t)) return 0.0;
    // A flagged transform whose b is exactly 0 gives 0 or 180.
    if (t.b == 0.0) return t.a > 0.0 ? 0.0 : 180.0;
    // For example, a = 0 and b = -1 give atan2(1, 0) = 90 degrees.
    double degrees = std::atan2(-t.b, t.a) * kRadiansToDegrees;
    if (degrees < 0.0) degrees += 360.0;
    // Guards the case where adding 360 to a tiny negative angle rounds to 360.
    if (degrees >= 360.0) degrees = 0.0;
    return degrees;
}

void TransformBox(Box &out, const Box &in, const PlaneTransform &t) {
    Point2 p[4] = {{in.xmin, in.ymin}, {in.xmax, in.ymin}, {in.xmin, in.ymax}, {in.xmax, in.ymax}};
    ApplyTransform(p, p, t, 4);
    // Starts from the last corner; lo never exceeds hi, so the else-if misses no extreme.
    Point2 lo = p[3], hi = p[3];
    for (int i = 2; i >= 0; --i) {
        if (p[i].x < lo.x)
            lo.x = p[i].x;
        else if (p[i].x > hi.x)
            hi.x = p[i].x;
        if (p[i].y < lo.y)
            lo.y = p[i].y;
        else if (p[i].y > hi.y)
            hi.y = p[i].y;
    }
    out = Box{lo.x, lo.y, hi.x, hi.y};
}

void CircleBox(Box &out, double cx, double cy, double r, const PlaneTransform &t) {
    // The box is a square around the mapped centre, with the radius scaled by the x axis's length.
    const double radius = r * XAxisLength(t);
    Point2 centre{cx, cy};
    ApplyTransform(&centre, &centre, t, 1);
    out = Box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
}

}  // namespace qz
