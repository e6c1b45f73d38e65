// Readers of the entities that carry plain geometry: POINT, LINE, CIRCLE,
// ARC, TRACE/3DFACE/SOLID and POLYLINE. Each is called at its entity's
// group 0, reads up to the next group 0 and pushes that back (POLYLINE reads
// through its SEQEND instead), then appends its node with a coarse box
// (arcs as full circles) and a tight box (arcs by their own extent).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <numbers>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/extrusion.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

// Appends the node and leaves the closing group 0 for the list reader.
int Finish(DxfDrawing &d, EntityNode *node, const Box &coarse, const Box &tight) {
    AppendEntity(d, node, coarse, tight);
    d.reader.pushedBack = 1;
    return kParsed;
}

double Smaller(double u, double v) { return v < u ? v : u; }
double Larger(double u, double v) { return v > u ? v : u; }

Box PointBox(double x1, double y1, double x2, double y2) {
    return Box{Smaller(x1, x2), Smaller(y1, y2), Larger(x1, x2), Larger(y1, y2)};
}

Box CircleBoxOf(double cx, double cy, double r) { return Box{cx - r, cy - r, cx + r, cy + r}; }

// The arc's own extent: its end points, widened to every axis crossing that
// lies between its angles (the end angle taken past the start).
Box ArcTightBox(const ArcBody &arc, double startAngle, double endAngle) {
    Box box = PointBox(arc.startX, arc.startY, arc.endX, arc.endY);
    if (endAngle < startAngle) endAngle += 360.0;
    if (startAngle < 90.0 && endAngle > 90.0) box.ymax = arc.cy + arc.radius;
    if (startAngle < 180.0 && endAngle > 180.0) box.xmin = arc.cx - arc.radius;
    if (startAngle < 270.0 && endAngle > 270.0) box.ymin = arc.cy - arc.radius;
    if (startAngle < 360.0 && endAngle > 360.0) box.xmax = arc.cx + arc.radius;
    return box;
}

double DegreesOf(Point2 p, double cx, double cy) {
    double a = std::atan2(p.y - cy, p.x - cx) * 180.0 / std::numbers::pi;
    if (a < 0.0) a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

// A circle or arc of a plane the drawing sees slanted: the image of the
// circle, an ellipse, from angle start to end (degrees, counter-clockwise).
void MakeSlantedConic(EntityNode &node, double cx, double cy, double r, double start, double end,
                      const PlaneTransform &ocs) {
    ConicBody c;
    Point2 centre{cx, cy};
    ApplyTransform(&centre, &centre, ocs, 1);
    c.centre = centre;
    c.u = {ocs.a * r, ocs.b * r};
    c.v = {ocs.c * r, ocs.d * r};
    c.start = start * std::numbers::pi / 180.0;
    c.end = end * std::numbers::pi / 180.0;
    node.kind = kConic;
    node.body.conic = c;
}

// Finishes a conic made from a circle or arc; one whose points are not
// finite is dropped.
int FinishConic(DxfDrawing &d, EntityNode *node) {
    if (!NormaliseConic(node->body.conic)) {
        FreeEntity(d, node);
        d.reader.pushedBack = 1;
        return kParsed;
    }
    const Box box = ConicBox(node->body.conic);
    return Finish(d, node, box, box);
}

}  // namespace

// The angle is reduced into [0, 360) with fmod, which for the angles a
// drawing holds gives exactly what repeated subtraction of 360 gives, but in
// bounded time for any angle. Negative angles stay as they are.
Point2 PointOnCircle(double cx, double cy, double radius, double angle) {
    if (angle >= 360.0) angle = std::fmod(angle, 360.0);
    if (angle == 0.0) return {cx + radius, cy};
    if (angle == 90.0) return {cx, cy + radius};
    if (angle == 180.0) return {cx - radius, cy};
    if (angle == 270.0) return {cx, cy - radius};
    const double r = angle * std::numbers::pi / 180.0;
    return {cx + radius * std::cos(r), cy + radius * std::sin(r)};
}

int ReadPoint(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPoint);
    if (!node) return kNoMemory;
    PointBody &p = node->body.point;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, false)) return;
        if (g.code == 10) p.x = g.value.real;
        if (g.code == 20) p.y = g.value.real;
    });
    if (r) return r;
    const Box box{p.x, p.y, p.x, p.y};
    return Finish(d, node, box, box);
}

int ReadLineGroups(DxfDrawing &d, EntityNode *node) {
    LineBody &l = node->body.line;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        switch (g.code) {
            case 10: l.x1 = g.value.real; break;
            case 20: l.y1 = g.value.real; break;
            case 11: l.x2 = g.value.real; break;
            case 21: l.y2 = g.value.real; break;
            default: break;
        }
    });
    return r;
}

int ReadLine(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kLine);
    if (!node) return kNoMemory;
    const LineBody &l = node->body.line;
    const int r = ReadLineGroups(d, node);
    if (r) return r;
    const Box box = PointBox(l.x1, l.y1, l.x2, l.y2);
    return Finish(d, node, box, box);
}

int ReadCircle(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kCircle);
    if (!node) return kNoMemory;
    CircleBody &c = node->body.circle;
    Extrusion normal;
    double elevation = 0.0;
    const bool modern = IsModern(d);
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        if (modern && normal.Read(g)) return;
        switch (g.code) {
            case 10: c.cx = g.value.real; break;
            case 20: c.cy = g.value.real; break;
            case 30: elevation = g.value.real; break;
            case 40: c.radius = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    PlaneTransform ocs;
    if (modern && OcsTransform(ocs, normal, elevation)) {
        if (!KeepsCircles(ocs)) {
            MakeSlantedConic(*node, c.cx, c.cy, c.radius, 0.0, 360.0, ocs);
            return FinishConic(d, node);
        }
        Point2 centre{c.cx, c.cy};
        ApplyTransform(&centre, &centre, ocs, 1);
        c.cx = centre.x;
        c.cy = centre.y;
    }
    const Box box = CircleBoxOf(c.cx, c.cy, c.radius);
    return Finish(d, node, box, box);
}

namespace {

// An arc of a plane the drawing sees square on, perhaps mirrored: its centre
// and ends mapped into the drawing. A mirror turns the arc clockwise, so
// its ends are exchanged to keep it running counter-clockwise.
int FinishPlacedArc(DxfDrawing &d, EntityNode *node, double start, double end,
                    const PlaneTransform &ocs) {
    ArcBody &a = node->body.arc;
    Point2 p[3] = {{a.cx, a.cy}, PointOnCircle(a.cx, a.cy, a.radius, start),
                   PointOnCircle(a.cx, a.cy, a.radius, end)};
    ApplyTransform(p, p, ocs, 3);
    if (TransformDeterminant(ocs) < 0.0) std::swap(p[1], p[2]);
    a.cx = p[0].x;
    a.cy = p[0].y;
    a.startX = p[1].x;
    a.startY = p[1].y;
    a.endX = p[2].x;
    a.endY = p[2].y;
    return Finish(d, node, CircleBoxOf(a.cx, a.cy, a.radius),
                  ArcTightBox(a, DegreesOf(p[1], a.cx, a.cy), DegreesOf(p[2], a.cx, a.cy)));
}

}  // namespace

int ReadArc(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kArc);
    if (!node) return kNoMemory;
    ArcBody &a = node->body.arc;
    double start = 0.0, end = 0.0;
    // With clockwise angles the two are exchanged, so the arc still runs
    // counter-clockwise from start to end.
    const bool ccw = d.counterClockwise != 0;
    Extrusion normal;
    double elevation = 0.0;
    const bool modern = IsModern(d);
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        if (modern && normal.Read(g)) return;
        switch (g.code) {
            case 10: a.cx = g.value.real; break;
            case 20: a.cy = g.value.real; break;
            case 30: elevation = g.value.real; break;
            case 40: a.radius = g.value.real; break;
            case 50: (ccw ? start : end) = g.value.real; break;
            case 51: (ccw ? end : start) = g.value.real; break;
            default: break;
        }
    });
    if (r) return r;
    PlaneTransform ocs;
    if (modern && OcsTransform(ocs, normal, elevation)) {
        if (!KeepsCircles(ocs)) {
            MakeSlantedConic(*node, a.cx, a.cy, a.radius, start, end, ocs);
            return FinishConic(d, node);
        }
        return FinishPlacedArc(d, node, start, end, ocs);
    }
    const Point2 s = PointOnCircle(a.cx, a.cy, a.radius, start);
    const Point2 e = PointOnCircle(a.cx, a.cy, a.radius, end);
    a.startX = s.x;
    a.startY = s.y;
    a.endX = e.x;
    a.endY = e.y;
    return Finish(d, node, CircleBoxOf(a.cx, a.cy, a.radius), ArcTightBox(a, start, end));
}

// SOLID and TRACE list their corners in "Z" order (the third and fourth
// swapped against the outline), 3DFACE in outline order. The node keeps
// them in outline order, so one polygon in node order is the filled
// quadrilateral and not a bow-tie.
int ReadFace(DxfDrawing &d) {
    const bool solid = Group(d).kind == kTokenSolid;
    const bool zOrder = solid || Group(d).value.nameId == kNameIdTrace;
    EntityNode *node = NewEntity(d, solid ? kSolid : kFace);
    if (!node) return kNoMemory;
    Point2 *corners = node->body.face.corners;
    Box box = kEmptyBox;
    bool fourthCorner = false;
    Extrusion normal;
    double elevation = 0.0;
    const bool planar = IsModern(d) && zOrder;  // 3DFACE corners are world points
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true)) return;
        if (planar && normal.Read(g)) return;
        if (planar && g.code == 30) elevation = g.value.real;
        // Codes 14..19 and 24..29 would name corners the node does not have.
        if (g.code >= 10 && g.code <= 13) {
            corners[g.code - 10].x = g.value.real;
            AddX(box, g.value.real);
        } else if (g.code >= 20 && g.code <= 23) {
            corners[g.code - 20].y = g.value.real;
            AddY(box, g.value.real);
            if (g.code == 23) fourthCorner = true;
        }
    });
    if (r) return r;
    if (!fourthCorner) corners[3] = corners[2];
    if (zOrder) std::swap(corners[2], corners[3]);
    PlaneTransform ocs;
    if (planar && OcsTransform(ocs, normal, elevation)) {
        ApplyTransform(corners, corners, ocs, 4);
        box = kEmptyBox;
        for (int i = 0; i < 4; ++i) AddX(box, corners[i].x), AddY(box, corners[i].y);
    }
    return Finish(d, node, box, box);
}

namespace {

// A POLYLINE's vertices are gathered in the drawing's scratch block of
// 1024 points; each full block, and the last one at SEQEND, is copied into
// the arena at its exact size. No block is grown or shrunk on the way.
Point2 *VertexScratch(DxfDrawing &d) {
    if (!d.vertexScratch) d.vertexScratch = d.arena.AllocateArray<Point2>(kVerticesPerBlock);
    return d.vertexScratch;
}

// Appends a block of the first `count` scratch points to the polyline;
// false when memory runs out or the count would pass INT32_MAX.
bool KeepVertices(DxfDrawing &d, PolylineBody &poly, VertexBlock *&last, int32_t count) {
    if (poly.vertexCount > INT32_MAX - count) return false;
    auto *block = d.arena.AllocateArray<VertexBlock>(1);
    Point2 *points = block ? d.arena.AllocateArray<Point2>(size_t(count)) : nullptr;
    if (!points) return false;
    std::memcpy(points, d.vertexScratch, size_t(count) * sizeof(Point2));
    *block = VertexBlock{count, nullptr, points};
    (last ? last->next : poly.firstBlock) = block;
    last = block;
    poly.vertexCount += count;
    return true;
}

// Room in the scratch block for one more vertex: a full block is kept
// first, and the scratch block found at the first vertex; false when
// memory runs out.
bool RoomForVertex(DxfDrawing &d, PolylineBody &poly, VertexBlock *&last, Point2 *&scratch,
                   int32_t &gathered) {
    if (!scratch) scratch = VertexScratch(d);
    if (!scratch) return false;
    if (gathered < kVerticesPerBlock) return true;
    if (!KeepVertices(d, poly, last, gathered)) return false;
    gathered = 0;
    return true;
}

}  // namespace

int ReadPolyline(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPolyline);
    if (!node) return kNoMemory;
    PolylineBody &poly = node->body.polyline;
    VertexBlock *last = nullptr;
    Point2 *scratch = nullptr;  // set at the first VERTEX
    int32_t gathered = 0;       // scratch points of the current block
    Box box = kEmptyBox;
    for (;;) {
        if (int r = ReadGroup(d.reader)) {
            FreeEntity(d, node);
            return r;
        }
        const DxfGroup &g = Group(d);
        if (g.code == 0 && g.kind == kTokenVertex) {
            if (!RoomForVertex(d, poly, last, scratch, gathered)) {
                FreeEntity(d, node);
                return kNoMemory;
            }
            scratch[gathered++] = Point2{0.0, 0.0};
        } else if (g.code == 0 && g.kind == kTokenSeqend) {
            break;
        } else if (!scratch) {
            if (g.code != 0) ReadHeaderGroup(d, *node, true);
        } else if (g.code == 10) {
            scratch[gathered - 1].x = g.value.real;
            AddX(box, g.value.real);
        } else if (g.code == 20) {
            scratch[gathered - 1].y = g.value.real;
            AddY(box, g.value.real);
        }
    }
    if (!scratch) {
        FreeEntity(d, node);
        return kNoVertices;
    }
    if (!KeepVertices(d, poly, last, gathered)) {
        FreeEntity(d, node);
        return kNoMemory;
    }
    AppendEntity(d, node, box, box);
    return kParsed;
}

}  // namespace qz
