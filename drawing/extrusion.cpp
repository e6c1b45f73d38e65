// The arbitrary axis algorithm (the method is in extrusion.h).
#include "drawing/extrusion.h"

#include <cmath>

namespace qz {
namespace {

struct Vec3 {
    double x, y, z;
};

Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Scales v to unit length in place; a length that is zero, NaN (which fails the > test) or
// infinite leaves v unchanged and returns false.
bool Unit(Vec3 &v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    v = {v.x / length, v.y / length, v.z / length};
    return true;
}

constexpr double kNearZ = 1.0 / 64.0;

}  // namespace

bool Extrusion::Read(const DxfGroup &g) {
    if (g.kind != kKindReal) return false;
    switch (g.code) {
        case 210: x = g.value.real; return true;
        case 220: y = g.value.real; return true;
        case 230: z = g.value.real; return true;
        default: return false;
    }
}

bool OcsTransform(PlaneTransform &out, const Extrusion &normal, double elevation) {
    Vec3 n{normal.x, normal.y, normal.z};
    if (!Unit(n)) n = {0.0, 0.0, 1.0};
    if (!std::isfinite(elevation)) elevation = 0.0;
    // After Unit this holds only for N exactly (0, 0, 1), where the plane is the world and the
    // elevation only lifts it along z.
    if (n.x == 0.0 && n.y == 0.0 && n.z > 0.0) {
        TranslationTransform(out, 0.0, 0.0);
        return false;  // the elevation moves along z only, which is not seen
    }
    Vec3 ax = std::fabs(n.x) < kNearZ && std::fabs(n.y) < kNearZ ? Cross({0.0, 1.0, 0.0}, n)
                                                                 : Cross({0.0, 0.0, 1.0}, n);
    // Ax cannot be zero here, since N is never parallel to the axis chosen for it.
    Unit(ax);
    Vec3 ay = Cross(n, ax);
    Unit(ay);
    out = PlaneTransform{kHasRotation, ax.x, ax.y, ay.x, ay.y, elevation * n.x, elevation * n.y};
    // With N = (0, 0, -1), Ax = (-1, 0, 0) and Ay = (0, 1, 0), so b = c = 0 and the rotation flag
    // is cleared.
    if (out.b == 0.0 && out.c == 0.0) out.flags = 0;
    return true;
}

// (a, b) and (c, d) are the images of the plane's axes; they must match in squared length and be
// perpendicular within 1e-12 of the larger squared length.
bool KeepsCircles(const PlaneTransform &t) {
    const double xx = t.a * t.a + t.b * t.b, yy = t.c * t.c + t.d * t.d, xy = t.a * t.c + t.b * t.d;
    const double scale = xx > yy ? xx : yy;
    return std::fabs(xx - yy) <= 1e-12 * scale && std::fabs(xy) <= 1e-12 * scale;
}

}  // namespace qz
