// Readers of the modern set's entities that are not polylines: ELLIPSE
// (a conic in world coordinates), DIMENSION (its measured picture, which
// writers store as an anonymous block named by group 2, drawn where it
// stands: the block holds world coordinates), and the entities the picture
// leaves out but counts (ACIS bodies, viewports, proxies).
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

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
    EntityNode *node = NewEntity(d, kConic);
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
        FreeEntity(d, node);
        return kParsed;
    }
    const Box box = ConicBox(c);
    AppendEntity(d, node, box, box);
    return kParsed;
}

// An INSERT of the dimension's block with the block's own coordinates,
// seen through the dimension's plane.
int ReadDimension(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kInsert);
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
        FreeEntity(d, node);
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

namespace qz {
namespace {

// Points a LEADER, IMAGE or WIPEOUT keeps; more are read past.
constexpr size_t kMostFramePoints = size_t(1) << 20;

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A closed-filled arrowhead with its tip at `tip`, pointing away from `from`:
// `size` long and a third of that wide, as dimension arrows are drawn.
bool ArrowHead(Point2 corners[4], Point2 tip, Point2 from, double size) {
    const double dx = from.x - tip.x, dy = from.y - tip.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length) || !(size > 0.0)) return false;
    const Point2 along{dx / length * size, dy / length * size};
    const Point2 side{-along.y / 6.0, along.x / 6.0};
    const Point2 base{tip.x + along.x, tip.y + along.y};
    corners[0] = tip;
    corners[1] = {base.x + side.x, base.y + side.y};
    corners[2] = {base.x - side.x, base.y - side.y};
    corners[3] = corners[2];
    for (int i = 0; i < 4; ++i)
        if (!Finite(corners[i])) return false;
    return true;
}

}  // namespace

// Vertices 10/20 in order; group 71 = 1 (or none) puts an arrowhead at the
// first vertex, of the header's arrow size ($DIMASZ times $DIMSCALE, which
// writers keep as the current dimension style's).
int ReadLeader(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPath);
    if (!node) return kNoMemory;
    std::vector<Point2> points;
    bool arrow = true;
    int r = kParsed;
    try {
        r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
            if (ReadHeaderGroup(d, *node, true)) return;
            if (g.code == 71) arrow = g.value.integer == 1;
            if (g.code == 10 && points.size() < kMostFramePoints) points.push_back({g.value.real, 0.0});
            if (g.code == 20 && !points.empty()) points.back().y = g.value.real;
        });
    } catch (const std::bad_alloc &) {
        FreeEntity(d, node);
        return kNoMemory;
    }
    if (r) return r;
    d.reader.pushedBack = 1;
    Point2 corners[4];
    const bool withArrow = arrow && points.size() >= 2 && ArrowHead(corners, points[0], points[1], d.arrowSize);
    EntityNode *head = nullptr;
    if (withArrow) {
        head = NewEntity(d, kSolid);
        if (!head) {
            FreeEntity(d, node);
            return kNoMemory;
        }
        CopyEntityHeader(*head, *node);  // the same layer, colour and line type
        for (int i = 0; i < 4; ++i) head->body.face.corners[i] = corners[i];
    }
    r = FinishPointPath(d, node, points.data(), static_cast<int32_t>(points.size()), 0);
    if (r || !head) {
        FreeEntity(d, head);
        return r;
    }
    Box box = kEmptyBox;
    for (const Point2 &c : corners) AddX(box, c.x), AddY(box, c.y);
    AppendEntity(d, head, box, box);
    return kParsed;
}

// A point (10/20) and a direction (11/21). The node adds nothing to the
// extents: the line is drawn across the extents the rest of the drawing
// gives.
int ReadRay(DxfDrawing &d) {
    const bool ray = Group(d).value.nameId == d.firstModernName + RayRow();
    EntityNode *node = NewEntity(d, ray ? kRay : kXLine);
    if (!node) return kNoMemory;
    const int r = ReadLineGroups(d, node);
    if (r) return r;
    d.reader.pushedBack = 1;
    const LineBody &l = node->body.line;
    if (!(l.x2 != 0.0 || l.y2 != 0.0)) {
        FreeEntity(d, node);  // no direction seen from above
        return kParsed;
    }
    AppendEntity(d, node, kEmptyBox, kEmptyBox);
    return kParsed;
}

// IMAGE and WIPEOUT: the insertion point (10/20) is the image's lower left
// corner, U (11/21) and V (12/22) one pixel's steps along its bottom and
// up its side, 13/23 its size in pixels. An IMAGE is drawn as its frame.
// A WIPEOUT is the area its clip boundary (14/24, in pixels from the top
// left corner, offset by half a pixel; two points give a rectangle) covers,
// filled with the background.
int ReadImageFrame(DxfDrawing &d) {
    const bool wipeout = Group(d).value.nameId == d.firstModernName + WipeoutRow();
    EntityNode *node = NewEntity(d, kPath);
    if (!node) return kNoMemory;
    Point2 origin{}, u{}, v{}, size{};
    std::vector<Point2> boundary;
    int r = kParsed;
    try {
        r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
            if (ReadHeaderGroup(d, *node, true)) return;
            switch (g.code) {
                case 10: origin.x = g.value.real; break;
                case 20: origin.y = g.value.real; break;
                case 11: u.x = g.value.real; break;
                case 21: u.y = g.value.real; break;
                case 12: v.x = g.value.real; break;
                case 22: v.y = g.value.real; break;
                case 13: size.x = g.value.real; break;
                case 23: size.y = g.value.real; break;
                case 14:
                    if (boundary.size() < kMostFramePoints) boundary.push_back({g.value.real, 0.0});
                    break;
                case 24: if (!boundary.empty()) boundary.back().y = g.value.real; break;
                default: break;
            }
        });
    } catch (const std::bad_alloc &) {
        FreeEntity(d, node);
        return kNoMemory;
    }
    if (r) return r;
    d.reader.pushedBack = 1;
    if (!wipeout || boundary.size() < 2) {
        boundary = {{-0.5, -0.5}, {size.x - 0.5, size.y - 0.5}};
    }
    if (boundary.size() == 2) {
        const Point2 a = boundary[0], b = boundary[1];
        boundary = {a, {b.x, a.y}, b, {a.x, b.y}};
    }
    // Pixel (px, py) counted from the top left corner lies at
    // origin + (px + 0.5) U + (height - 0.5 - py) V.
    for (Point2 &p : boundary) {
        const double i = p.x + 0.5, j = size.y - 0.5 - p.y;
        p = {origin.x + i * u.x + j * v.x, origin.y + i * u.y + j * v.y};
    }
    return FinishPointPath(d, node, boundary.data(), static_cast<int32_t>(boundary.size()),
                           kPathClosed | (wipeout ? kPathWipeout : 0));
}

// OLE2FRAME: the rectangle between its upper left (10/20) and lower right
// (11/21) corners.
int ReadOleFrame(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPath);
    if (!node) return kNoMemory;
    Point2 a{}, b{};
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        switch (g.code) {
            case 10: a.x = g.value.real; break;
            case 20: a.y = g.value.real; break;
            case 11: b.x = g.value.real; break;
            case 21: b.y = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    const Point2 corners[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
    return FinishPointPath(d, node, corners, 4, kPathClosed);
}

}  // namespace qz
