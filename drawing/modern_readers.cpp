// Readers of the modern set's entities that are not polylines: ELLIPSE
// (a conic in world coordinates), DIMENSION (its measured picture, which
// writers store as an anonymous block named by group 2, drawn where it
// stands: the block holds world coordinates), and the entities the picture
// leaves out but counts (ACIS bodies, viewports, proxies).
#include <cmath>
#include <numbers>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/extrusion.h"
#include "drawing/modern_entities.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// x of centre + u cos t + v sin t is extreme where tan t = v.x / u.x.
void AddConicExtremes(Box &box, const ConicBody &c) {
    auto at = [&](double t) {
        return Point2{c.centre.x + c.u.x * std::cos(t) + c.v.x * std::sin(t),
                      c.centre.y + c.u.y * std::cos(t) + c.v.y * std::sin(t)};
    };
    const Point2 s = at(c.start), e = at(c.end);
    AddX(box, s.x), AddY(box, s.y), AddX(box, e.x), AddY(box, e.y);
    const double tx = std::atan2(c.v.x, c.u.x), ty = std::atan2(c.v.y, c.u.y);
    for (double base : {tx, tx + std::numbers::pi, ty, ty + std::numbers::pi}) {
        // The first turn of base at or after start.
        const double t = base + kTwoPi * std::ceil((c.start - base) / kTwoPi);
        if (t <= c.end) {
            const Point2 p = at(t);
            AddX(box, p.x);
            AddY(box, p.y);
        }
    }
}

}  // namespace

Box ConicBox(const ConicBody &c) {
    Box box = kEmptyBox;
    AddConicExtremes(box, c);
    return box;
}

bool NormaliseConic(ConicBody &c) {
    if (!std::isfinite(c.start)) c.start = 0.0;
    if (!std::isfinite(c.end)) c.end = kTwoPi;
    if (c.start >= kTwoPi || c.start < 0.0) c.start = std::fmod(c.start, kTwoPi);
    if (c.start < 0.0) c.start += kTwoPi;
    if (c.end >= kTwoPi + c.start || c.end < c.start) {
        c.end = std::fmod(c.end - c.start, kTwoPi);
        if (c.end < 0.0) c.end += kTwoPi;
        if (c.end == 0.0) c.end = kTwoPi;  // start and end the same: the whole turn
        c.end += c.start;
    }
    return std::isfinite(c.centre.x) && std::isfinite(c.centre.y) && std::isfinite(c.u.x) &&
           std::isfinite(c.u.y) && std::isfinite(c.v.x) && std::isfinite(c.v.y);
}

// Centre (10/20), major axis end relative to it (11/21/31), ratio of the
// minor axis to the major (40), start and end parameters (41/42) and the
// normal (210/220/230). The minor axis is the normal crossed with the major
// axis, scaled by the ratio; both are seen from above.
int ReadEllipse(DxfDrawing &d) {
    EntityNode *node = NewEntity(kConic);
    if (!node) return kNoMemory;
    ConicBody &c = node->body.conic;
    Vec3 major;
    Extrusion n;
    double ratio = 1.0;
    c.start = 0.0;
    c.end = kTwoPi;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true) || n.Read(g)) return;
        switch (g.code) {
            case 10: c.centre.x = g.value.real; break;
            case 20: c.centre.y = g.value.real; break;
            case 11: major.x = g.value.real; break;
            case 21: major.y = g.value.real; break;
            case 31: major.z = g.value.real; break;
            case 40: ratio = g.value.real; break;
            case 41: c.start = g.value.real; break;
            case 42: c.end = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0) || !std::isfinite(length)) n = Extrusion{};
    else n = Extrusion{n.x / length, n.y / length, n.z / length};
    c.u = {major.x, major.y};
    c.v = {ratio * (n.y * major.z - n.z * major.y), ratio * (n.z * major.x - n.x * major.z)};
    if (!NormaliseConic(c)) {
        FreeEntity(node);
        return kParsed;
    }
    const Box box = ConicBox(c);
    AppendEntity(d, node, box, box);
    return kParsed;
}

// An INSERT of the dimension's block with the block's own coordinates,
// seen through the dimension's plane.
int ReadDimension(DxfDrawing &d) {
    EntityNode *node = NewEntity(kInsert);
    if (!node) return kNoMemory;
    int32_t block = -1;
    Extrusion n;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true) || n.Read(g)) return;
        if (g.code == 2) block = FindBlock(d, GroupNameId(g));
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    if (block < 0) {
        FreeEntity(node);
        return kParsed;
    }
    InsertBody &body = node->body.insert;
    body.block = block;
    OcsTransform(body.placement, n, 0.0);
    const BlockDef &def = d.blocks[block];
    Box coarse = kEmptyBox, tight = kEmptyBox;
    if (HoldsX(def.coarseBox) && HoldsY(def.coarseBox)) TransformBox(coarse, def.coarseBox, body.placement);
    if (HoldsX(def.tightBox) && HoldsY(def.tightBox)) TransformBox(tight, def.tightBox, body.placement);
    AppendEntity(d, node, coarse, tight);
    return kParsed;
}

int SkipCounted(DxfDrawing &d) {
    ++d.skippedEntities;
    return SkipGroups(d.reader, -1);
}

}  // namespace qz
