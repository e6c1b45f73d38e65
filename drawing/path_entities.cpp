// The modern set's polylines, read into paths: LWPOLYLINE, and POLYLINE
// with its VERTEX entities up to SEQEND. A path keeps each vertex with the
// bulge and widths of the segment it starts and the map from its own plane
// into the drawing; its arcs are flattened when drawn, to the output's
// resolution.
//
// POLYLINE takes four forms by its group 70 flags: a 2-D polyline (bulges
// and widths, in its plane at the elevation of its group 30), a 3-D
// polyline (flag 8; world points, seen from above), a polygon mesh (flag
// 16; an M by N grid of vertices, drawn as its grid lines, closed in M by
// flag 1 and in N by flag 32) and a polyface mesh (flag 64; vertices with
// flag 64 hold positions, vertices with flag 128 alone name a face by up to
// four 1-based position numbers, a negative number hiding the edge that
// starts there). Meshes become paths of separate lines (kPathPairs).
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "drawing/bulge.h"
#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/extrusion.h"
#include "dxfinput/name_table.h"

namespace qz {
namespace {

// Vertices kept by a reader before they become the node's block.
class VertexList {
public:
    ~VertexList() { std::free(v_); }
    VertexList() = default;
    VertexList(const VertexList &) = delete;
    VertexList &operator=(const VertexList &) = delete;

    // A new vertex at (0, 0) with the given widths; false when memory runs out.
    bool Add(double startWidth, double endWidth) {
        if (count_ == capacity_) {
            const int64_t wanted = capacity_ < 8 ? 8 : int64_t(capacity_) * 2;
            if (wanted > INT32_MAX / int64_t(sizeof(PathVertex))) return false;
            void *grown = std::realloc(v_, size_t(wanted) * sizeof(PathVertex));
            if (!grown) return false;
            v_ = static_cast<PathVertex *>(grown);
            capacity_ = static_cast<int32_t>(wanted);
        }
        v_[count_++] = PathVertex{0.0, 0.0, 0.0, startWidth, endWidth};
        return true;
    }
    PathVertex *Last() { return count_ ? &v_[count_ - 1] : nullptr; }
    PathVertex &operator[](int32_t i) { return v_[i]; }
    int32_t Count() const { return count_; }

private:
    PathVertex *v_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// A width is a line's breadth: what is negative or not finite draws none.
double Breadth(double w) { return std::isfinite(w) && w > 0.0 ? w : 0.0; }

// The path's box in the drawing: each segment's own extent in its plane,
// widened by half the widest width, then mapped into the drawing.
Box PathBox(const PathBody &p) {
    Box box = kEmptyBox;
    double widest = 0.0;
    const bool pairs = (p.flags & kPathPairs) != 0;
    for (int32_t i = 0; i < p.count; ++i) {
        const PathVertex v = PathVertexAt(p, i);
        const bool last = i + 1 == p.count;
        const Point2 w = p.points[last ? 0 : i + 1];
        const bool arc = !pairs && (!last || (p.flags & kPathClosed));
        AddBulgeArcBox(box, {v.x, v.y}, w, arc ? v.bulge : 0.0);
        widest = std::fmax(widest, std::fmax(v.startWidth, v.endWidth));
    }
    if (widest > 0.0 && HoldsX(box)) {
        box.xmin -= widest / 2;
        box.ymin -= widest / 2;
        box.xmax += widest / 2;
        box.ymax += widest / 2;
    }
    if (!HoldsX(box) || !HoldsY(box)) return box;
    Box out;
    TransformBox(out, box, p.ocs);
    return out;
}

// The path's block (PathBody): the points, then the bulges and the widths
// that its flags say it has; null when memory runs out.
Point2 *PathBlock(VertexList &vertices, int32_t flags) {
    const auto count = size_t(vertices.Count());  // below INT32_MAX / 40
    const bool arcs = flags & kPathArcs, wide = flags & kPathWide;
    const size_t bytes = count * (sizeof(Point2) + (arcs ? sizeof(double) : 0) + (wide ? sizeof(PathWidth) : 0));
    auto *points = static_cast<Point2 *>(std::malloc(bytes));
    if (!points) return nullptr;
    auto *bulges = reinterpret_cast<double *>(points + count);
    auto *widths = reinterpret_cast<PathWidth *>(arcs ? bulges + count : bulges);
    for (size_t i = 0; i < count; ++i) {
        const PathVertex &v = vertices[int32_t(i)];
        points[i] = {v.x, v.y};
        if (arcs) bulges[i] = v.bulge;
        if (wide) widths[i] = {v.startWidth, v.endWidth};
    }
    return points;
}

// Makes the node's path from the vertices and appends it; a path without
// vertices is dropped.
int FinishPath(DxfDrawing &d, EntityNode *node, VertexList &vertices, int32_t flags,
               const Extrusion &normal, double elevation) {
    PathBody &p = node->body.path;
    if (vertices.Count() == 0) {
        FreeEntity(d, node);
        return kParsed;
    }
    for (int32_t i = 0; i < vertices.Count(); ++i) {
        vertices[i].startWidth = Breadth(vertices[i].startWidth);
        vertices[i].endWidth = Breadth(vertices[i].endWidth);
        if (vertices[i].startWidth > 0.0 || vertices[i].endWidth > 0.0) flags |= kPathWide;
        if (vertices[i].bulge != 0.0) flags |= kPathArcs;
    }
    OcsTransform(p.ocs, normal, elevation);
    p.points = PathBlock(vertices, flags);
    if (!p.points) {
        FreeEntity(d, node);
        return kNoMemory;
    }
    p.count = vertices.Count();
    p.flags = flags;
    const Box box = PathBox(p);
    AppendEntity(d, node, box, box);
    return kParsed;
}

}  // namespace

int ReadLwPolyline(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPath);
    if (!node) return kNoMemory;
    VertexList vertices;
    Extrusion normal;
    double elevation = 0.0, constantWidth = 0.0;
    int32_t flags = 0;
    bool outOfMemory = false;
    int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
        if (ReadHeaderGroup(d, *node, true) || normal.Read(g)) return;
        PathVertex *v = vertices.Last();
        switch (g.code) {
            case 10:
                if (!vertices.Add(constantWidth, constantWidth)) outOfMemory = true;
                if ((v = vertices.Last())) v->x = g.value.real;
                break;
            case 20: if (v) v->y = g.value.real; break;
            case 38: elevation = g.value.real; break;
            case 40: if (v) v->startWidth = g.value.real; break;
            case 41: if (v) v->endWidth = g.value.real; break;
            case 42: if (v) v->bulge = g.value.real; break;
            case 43:
                // Given before the vertices, as writers put it; it sets
                // the widths of those that give none.
                constantWidth = g.value.real;
                break;
            case 70: flags = g.value.integer & 1 ? kPathClosed : 0; break;
            default: break;
        }
    });
    if (r) return r;
    d.reader.pushedBack = 1;
    if (outOfMemory) {
        FreeEntity(d, node);
        return kNoMemory;
    }
    return FinishPath(d, node, vertices, flags, normal, elevation);
}

namespace {

constexpr int32_t kPolylineClosed = 1;
constexpr int32_t kPolyline3d = 8;
constexpr int32_t kPolygonMesh = 16;
constexpr int32_t kMeshClosedN = 32;
constexpr int32_t kPolyfaceMesh = 64;
constexpr int32_t kVertexSplineFrame = 16;  // a control point, not on the curve
constexpr int32_t kVertexFace = 128;
constexpr int32_t kVertexPosition = 64;

struct RawVertex {
    PathVertex v;
    int32_t flags;
    int32_t face[4];  // groups 71..74
};

struct PolylineHeader {
    int32_t flags = 0;
    int32_t meshM = 0, meshN = 0;  // groups 71, 72
    double startWidth = 0.0, endWidth = 0.0;
    double elevation = 0.0;
    Extrusion normal;
};

// Adds a line from vertex i to vertex j of the positions to the pairs.
bool AddPair(VertexList &pairs, const std::vector<RawVertex> &at, size_t i, size_t j) {
    if (i >= at.size() || j >= at.size()) return true;
    if (!pairs.Add(0, 0) || !pairs.Add(0, 0)) return false;
    pairs[pairs.Count() - 2] = PathVertex{at[i].v.x, at[i].v.y, 0, 0, 0};
    pairs[pairs.Count() - 1] = PathVertex{at[j].v.x, at[j].v.y, 0, 0, 0};
    return true;
}

bool PolyfaceEdges(VertexList &pairs, const std::vector<RawVertex> &raw) {
    std::vector<RawVertex> positions;
    for (const RawVertex &r : raw)
        if ((r.flags & kVertexPosition) != 0) positions.push_back(r);
    for (const RawVertex &r : raw) {
        if ((r.flags & kVertexFace) == 0 || (r.flags & kVertexPosition) != 0) continue;
        int32_t corners = 0;
        while (corners < 4 && r.face[corners] != 0) ++corners;
        for (int32_t k = 0; k < corners; ++k) {
            const int32_t from = r.face[k], to = r.face[(k + 1) % corners];
            if (from < 0) continue;  // an invisible edge
            const int64_t a = int64_t(from) - 1, b = (to < 0 ? -int64_t(to) : int64_t(to)) - 1;
            if (!AddPair(pairs, positions, size_t(a), size_t(b))) return false;
        }
    }
    return true;
}

bool MeshEdges(VertexList &pairs, const std::vector<RawVertex> &raw, const PolylineHeader &h) {
    const int64_t m = h.meshM, n = h.meshN;
    if (m < 1 || n < 1 || m * n > int64_t(raw.size())) return true;
    auto at = [&](int64_t i, int64_t j) { return size_t(i * n + j); };
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t j = 0; j + 1 < n; ++j)
            if (!AddPair(pairs, raw, at(i, j), at(i, j + 1))) return false;
        if ((h.flags & kMeshClosedN) && n > 2 && !AddPair(pairs, raw, at(i, n - 1), at(i, 0)))
            return false;
    }
    for (int64_t j = 0; j < n; ++j) {
        for (int64_t i = 0; i + 1 < m; ++i)
            if (!AddPair(pairs, raw, at(i, j), at(i + 1, j))) return false;
        if ((h.flags & kPolylineClosed) && m > 2 && !AddPair(pairs, raw, at(m - 1, j), at(0, j)))
            return false;
    }
    return true;
}

// The vertices of a 2-D or 3-D polyline in order; the control points of a
// spline-fit one are its frame, not its curve, and are left out.
bool LineVertices(VertexList &out, const std::vector<RawVertex> &raw, bool flat) {
    for (const RawVertex &r : raw) {
        if (r.flags & kVertexSplineFrame) continue;
        if (!out.Add(0, 0)) return false;
        PathVertex &v = *out.Last();
        v = r.v;
        if (!flat) v.bulge = v.startWidth = v.endWidth = 0.0;
    }
    return true;
}

// Reads from just after the POLYLINE's group 0 through SEQEND, collecting
// its header and vertices; the closing group 0 after SEQEND is left unread.
int ReadPolylineGroups(DxfDrawing &d, EntityNode &node, PolylineHeader &h,
                       std::vector<RawVertex> &raw) {
    RawVertex *v = nullptr;
    for (;;) {
        if (int r = ReadGroup(d.reader)) return r;
        const DxfGroup &g = Group(d);
        if (g.code == 0 && g.kind == kTokenSeqend) return kParsed;
        if (g.code == 0) {
            // A VERTEX, or an entity the sequence does not hold whose
            // groups are passed over up to the next group 0.
            v = nullptr;
            if (g.kind != kTokenVertex) continue;
            raw.push_back(RawVertex{{0.0, 0.0, 0.0, h.startWidth, h.endWidth}, 0, {0, 0, 0, 0}});
            v = &raw.back();
            continue;
        }
        if (raw.empty()) {
            if (ReadHeaderGroup(d, node, true) || h.normal.Read(g)) continue;
            switch (g.code) {
                case 30: h.elevation = g.value.real; break;
                case 40: h.startWidth = g.value.real; break;
                case 41: h.endWidth = g.value.real; break;
                case 70: h.flags = g.value.integer; break;
                case 71: h.meshM = g.value.integer; break;
                case 72: h.meshN = g.value.integer; break;
                default: break;
            }
            continue;
        }
        if (!v) continue;
        switch (g.code) {
            case 10: v->v.x = g.value.real; break;
            case 20: v->v.y = g.value.real; break;
            case 40: v->v.startWidth = g.value.real; break;
            case 41: v->v.endWidth = g.value.real; break;
            case 42: v->v.bulge = g.value.real; break;
            case 70: v->flags = g.value.integer; break;
            case 71: case 72: case 73: case 74: v->face[g.code - 71] = g.value.integer; break;
            default: break;
        }
    }
}

}  // namespace

int ReadModernPolyline(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kPath);
    if (!node) return kNoMemory;
    PolylineHeader h;
    VertexList vertices;
    int r = kParsed;
    bool made = true;
    try {
        std::vector<RawVertex> raw;
        r = ReadPolylineGroups(d, *node, h, raw);
        if (!r) {
            if (h.flags & kPolyfaceMesh)
                made = PolyfaceEdges(vertices, raw);
            else if (h.flags & kPolygonMesh)
                made = MeshEdges(vertices, raw, h);
            else
                made = LineVertices(vertices, raw, (h.flags & kPolyline3d) == 0);
        }
    } catch (const std::bad_alloc &) {
        made = false;
    }
    if (r || !made) {
        FreeEntity(d, node);
        return r ? r : kNoMemory;
    }
    const bool mesh = (h.flags & (kPolyfaceMesh | kPolygonMesh)) != 0;
    const bool flat = !mesh && (h.flags & kPolyline3d) == 0;
    int32_t flags = mesh ? kPathPairs : (h.flags & kPolylineClosed ? kPathClosed : 0);
    // 3-D polylines and meshes hold world points; only a 2-D polyline
    // lies in a plane of its own.
    const Extrusion normal = flat ? h.normal : Extrusion{};
    return FinishPath(d, node, vertices, flags, normal, flat ? h.elevation : 0.0);
}

}  // namespace qz

namespace qz {

int FinishPointPath(DxfDrawing &d, EntityNode *node, const Point2 *points, int32_t count,
                    int32_t flags) {
    VertexList vertices;
    for (int32_t i = 0; i < count; ++i) {
        if (!vertices.Add(0.0, 0.0)) {
            FreeEntity(d, node);
            return kNoMemory;
        }
        vertices.Last()->x = points[i].x;
        vertices.Last()->y = points[i].y;
    }
    return FinishPath(d, node, vertices, flags, Extrusion{}, 0.0);
}

}  // namespace qz
