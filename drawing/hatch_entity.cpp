// The HATCH reader and the boundary's rings.
//
// A HATCH reuses group codes for different things as it goes, so the
// reader keeps where it is: before group 91 the 10/20/30 point is the
// elevation; group 92 opens a boundary path, a polyline path (flag 2:
// 72 has bulges, 73 closed, 10/20 vertices each with an optional 42 bulge)
// or an edge path (72 opens an edge: 1 line, 2 circular arc, 3 elliptic
// arc, 4 spline, each with its own groups); 97 ends a path with its source
// objects (330, passed over), except inside a spline edge, where it counts
// the fit points that follow; 75..78, 47, 98 and 450 and up end the paths;
// 78 opens the pattern lines (53 starts one, 43/44 base, 45/46 offset,
// 49 dashes), 98 the seed points (passed over), 450 and up the gradient,
// whose first colour (63, or 421 as RGB) a gradient is drawn in. Declared counts are not
// trusted: arrays are as long as the groups that came.
//
// Clockwise arcs and elliptic arcs (73 = 0) store their angles as seen
// from the other side: the arc runs clockwise from -start to -end.
#include "drawing/hatch_entity.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>

#include "drawing/bulge.h"
#include "drawing/entity_groups.h"

namespace qz {
namespace {

constexpr int32_t kExternalFlag = 1;
constexpr int32_t kPolylineFlag = 2;
constexpr int32_t kOutermostFlag = 16;
// Most points the rings of one hatch may hold when drawn.
constexpr size_t kMaxBoundaryPoints = size_t(1) << 22;

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A group's number, or 0 when it carries none.
int32_t IntOf(const DxfGroup &g) { return g.kind == kKindInteger ? g.value.integer : 0; }
double RealOf(const DxfGroup &g) { return g.kind == kKindReal ? g.value.real : 0.0; }

// Arbitrary axis algorithm: the plane's x axis is the world's y axis (for
// a normal near the world's z axis) or z axis crossed with the normal, and
// its y axis the normal crossed with that; the plane's point (x, y) at
// elevation z lies at x Ax + y Ay + z N, seen from above.
PlaneTransform PlaneToDrawing(double nx, double ny, double nz, double elevation) {
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 0.0) || !std::isfinite(len) || !std::isfinite(elevation)) {
        nx = ny = 0.0;
        nz = len = 1.0;
        if (!std::isfinite(elevation)) elevation = 0.0;
    }
    nx /= len, ny /= len, nz /= len;
    double ax, ay, az;
    if (std::fabs(nx) < 1.0 / 64 && std::fabs(ny) < 1.0 / 64) {
        ax = nz, ay = 0.0, az = -nx;  // (0, 1, 0) x N
    } else {
        ax = -ny, ay = nx, az = 0.0;  // (0, 0, 1) x N
    }
    const double alen = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= alen, ay /= alen, az /= alen;
    const double bx = ny * az - nz * ay, by = nz * ax - nx * az;  // N x Ax
    return PlaneTransform{kHasRotation, ax, ay, bx, by, elevation * nx, elevation * ny};
}

struct SplineEdgeGroups {
    int32_t degree = 0;
    bool rational = false;
    bool fitCountRead = false;
    std::vector<double> knots, weights;
    std::vector<Point2> controls, fits;
    Point2 startTangent{}, endTangent{};
    bool hasStartTangent = false, hasEndTangent = false;
};

class HatchReader {
public:
    void Take(const DxfGroup &g) {
        if (g.code >= 1000) return;  // extended data
        const double v = RealOf(g);
        switch (g.code) {
            case 30: if (where_ == kHead) elevation_ = v; return;
            case 210: normal_[0] = v; return;
            case 220: normal_[1] = v; return;
            case 230: normal_[2] = v; return;
            case 70: if (where_ == kHead) solid_ = IntOf(g) != 0; return;
            case 91: FinishPath(); where_ = kPaths; return;
            case 92: StartPath(IntOf(g)); return;
            case 97:
                if (where_ == kEdgePath && edge_.kind == kHatchSpline && !spline_.fitCountRead) {
                    spline_.fitCountRead = true;
                    return;
                }
                FinishPath();
                where_ = kSources;
                return;
            case 75: FinishPath(); where_ = kTail; style_ = IntOf(g); return;
            case 76: case 77: case 47: case 52: FinishPath(); where_ = kTail; return;
            case 78: FinishPath(); where_ = kPattern; return;
            case 98: FinishPath(); where_ = kSeeds; return;
            default: break;
        }
        if (g.code >= 450 && g.code <= 470) {
            FinishPath();
            where_ = kGradient;
            if (g.code == 450 && IntOf(g) != 0) gradient_ = true;
            return;
        }
        switch (where_) {
            case kPolylinePath: TakePolylineGroup(g); break;
            case kEdgePath: TakeEdgeGroup(g); break;
            case kPattern: TakePatternGroup(g); break;
            case kGradient:
                if (g.code == 63 && gradientColour_ == kNoColour) gradientColour_ = IntOf(g);
                if (g.code == 421 && gradientRgb_ < 0) gradientRgb_ = IntOf(g) & 0xFFFFFF;
                break;
            default: break;
        }
    }

    // The paths end with the entity when nothing else ended them.
    void Finish() { FinishPath(); }

    bool HasEdges() const { return !edges_.empty(); }
    bool Gradient() const { return gradient_; }
    int32_t GradientColour() const { return gradientColour_; }

    HatchData *NewBlock() const {
        // Each array starts on an 8-byte boundary, which suits all of them.
        auto padded = [](size_t bytes) { return (bytes + 7) & ~size_t(7); };
        const size_t sizes[] = {
            padded(sizeof(HatchData)),
            padded(sizeof(HatchPath) * paths_.size()),
            padded(sizeof(HatchEdge) * edges_.size()),
            padded(sizeof(HatchSpline) * splines_.size()),
            padded(sizeof(HatchPatternLine) * lines_.size()),
            sizeof(double) * dashes_.size(),
            sizeof(double) * reals_.size(),
            sizeof(Point2) * points_.size(),
        };
        size_t total = 0;
        for (size_t s : sizes) total += s;
        auto *block = static_cast<unsigned char *>(std::malloc(total));
        if (!block) return nullptr;
        auto *data = reinterpret_cast<HatchData *>(block);
        unsigned char *at = block + sizes[0];
        auto place = [&](const void *from, size_t bytes, size_t room) {
            void *to = at;
            if (bytes) std::memcpy(to, from, bytes);
            at += room;
            return to;
        };
        data->toDrawing = PlaneToDrawing(normal_[0], normal_[1], normal_[2], elevation_);
        data->solid = solid_ || gradient_;
        data->style = style_;
        data->gradientRgb = gradient_ ? gradientRgb_ : -1;
        data->pathCount = int32_t(paths_.size());
        data->edgeCount = int32_t(edges_.size());
        data->splineCount = int32_t(splines_.size());
        data->lineCount = int32_t(lines_.size());
        data->dashCount = int32_t(dashes_.size());
        data->realCount = int32_t(reals_.size());
        data->pointCount = int32_t(points_.size());
        data->paths = static_cast<const HatchPath *>(place(paths_.data(), sizeof(HatchPath) * paths_.size(), sizes[1]));
        data->edges = static_cast<const HatchEdge *>(place(edges_.data(), sizeof(HatchEdge) * edges_.size(), sizes[2]));
        data->splines = static_cast<const HatchSpline *>(
            place(splines_.data(), sizeof(HatchSpline) * splines_.size(), sizes[3]));
        data->lines = static_cast<const HatchPatternLine *>(
            place(lines_.data(), sizeof(HatchPatternLine) * lines_.size(), sizes[4]));
        data->dashes = static_cast<const double *>(place(dashes_.data(), sizes[5], sizes[5]));
        data->reals = static_cast<const double *>(place(reals_.data(), sizes[6], sizes[6]));
        data->points = static_cast<const Point2 *>(place(points_.data(), sizes[7], sizes[7]));
        return data;
    }

private:
    enum Where { kHead, kPaths, kPolylinePath, kEdgePath, kSources, kTail, kPattern, kSeeds, kGradient };

    void StartPath(int32_t flags) {
        FinishPath();
        path_ = HatchPath{flags, int32_t(edges_.size()), 0};
        where_ = (flags & kPolylineFlag) ? kPolylinePath : kEdgePath;
        vertices_.clear();
        bulges_.clear();
        edge_.kind = 0;
    }

    void TakePolylineGroup(const DxfGroup &g) {
        switch (g.code) {
            case 10:
                vertices_.push_back({RealOf(g), 0.0});
                bulges_.push_back(0.0);
                break;
            case 20: if (!vertices_.empty()) vertices_.back().y = RealOf(g); break;
            case 42: if (!bulges_.empty()) bulges_.back() = RealOf(g); break;
            default: break;
        }
    }

    void TakeEdgeGroup(const DxfGroup &g) {
        if (g.code == 72) {
            FinishEdge();
            edge_ = HatchEdge{IntOf(g), -1, false, {}};
            if (edge_.kind == kHatchSpline) spline_ = SplineEdgeGroups{};
            return;
        }
        const double v = RealOf(g);
        double *e = edge_.v;
        switch (edge_.kind) {
            case kHatchLine:
                if (g.code == 10) e[0] = v;
                if (g.code == 20) e[1] = v;
                if (g.code == 11) e[2] = v;
                if (g.code == 21) e[3] = v;
                break;
            case kHatchArc:
            case kHatchEllipse: {
                const bool ellipse = edge_.kind == kHatchEllipse;
                const int angles = ellipse ? 5 : 3;
                if (g.code == 10) e[0] = v;
                if (g.code == 20) e[1] = v;
                if (g.code == 11 && ellipse) e[2] = v;
                if (g.code == 21 && ellipse) e[3] = v;
                if (g.code == 40) e[ellipse ? 4 : 2] = v;
                if (g.code == 50) e[angles] = v;
                if (g.code == 51) e[angles + 1] = v;
                if (g.code == 73) edge_.clockwise = IntOf(g) == 0;
                break;
            }
            case kHatchSpline: TakeSplineGroup(g); break;
            default: break;
        }
    }

    void TakeSplineGroup(const DxfGroup &g) {
        SplineEdgeGroups &s = spline_;
        const double v = RealOf(g);
        switch (g.code) {
            case 94: s.degree = IntOf(g); break;
            case 73: s.rational = IntOf(g) != 0; break;
            case 40: s.knots.push_back(v); break;
            case 42: s.weights.push_back(v); break;
            case 10: s.controls.push_back({v, 0.0}); break;
            case 20: if (!s.controls.empty()) s.controls.back().y = v; break;
            case 11: s.fits.push_back({v, 0.0}); break;
            case 21: if (!s.fits.empty()) s.fits.back().y = v; break;
            case 12: s.startTangent.x = v; s.hasStartTangent = true; break;
            case 22: s.startTangent.y = v; break;
            case 13: s.endTangent.x = v; s.hasEndTangent = true; break;
            case 23: s.endTangent.y = v; break;
            default: break;
        }
    }

    void TakePatternGroup(const DxfGroup &g) {
        const double v = RealOf(g);
        if (g.code == 53) {
            lines_.push_back(HatchPatternLine{v, 0, 0, 0, 0, int32_t(dashes_.size()), 0});
            return;
        }
        if (lines_.empty()) return;
        HatchPatternLine &l = lines_.back();
        switch (g.code) {
            case 43: l.baseX = v; break;
            case 44: l.baseY = v; break;
            case 45: l.offsetX = v; break;
            case 46: l.offsetY = v; break;
            case 49:
                dashes_.push_back(v);
                ++l.dashCount;
                break;
            default: break;
        }
    }

    // Keeps the spline edge's curve (its control points, or the curve
    // through its fit points); false when it has no drawable one.
    bool KeepSpline() {
        SplineEdgeGroups &s = spline_;
        const bool weighted = s.rational && s.weights.size() == s.controls.size();
        NurbsCurve curve{s.degree, s.knots.data(), int32_t(s.knots.size()), s.controls.data(),
                         int32_t(s.controls.size()), weighted ? s.weights.data() : nullptr};
        FittedCurve fitted;
        if (!IsDrawableNurbs(curve))
            curve = FitCurve(s.fits.data(), s.fits.size(), s.hasStartTangent ? &s.startTangent : nullptr,
                             s.hasEndTangent ? &s.endTangent : nullptr, fitted)
                        ? fitted.View()
                        : NurbsCurve{};
        if (!IsDrawableNurbs(curve)) return false;
        HatchSpline kept{curve.degree, curve.knotCount, curve.controlCount, int32_t(reals_.size()), -1,
                         int32_t(points_.size())};
        reals_.insert(reals_.end(), curve.knots, curve.knots + curve.knotCount);
        if (curve.weights) {
            kept.firstWeight = int32_t(reals_.size());
            reals_.insert(reals_.end(), curve.weights, curve.weights + curve.controlCount);
        }
        points_.insert(points_.end(), curve.controls, curve.controls + curve.controlCount);
        edge_.spline = int32_t(splines_.size());
        splines_.push_back(kept);
        return true;
    }

    void FinishEdge() {
        const int32_t kind = edge_.kind;
        edge_.kind = 0;
        if (kind < kHatchLine || kind > kHatchSpline) return;
        edge_.kind = kind;
        bool keep = true;
        if (kind == kHatchSpline) {
            keep = KeepSpline();
        } else {
            for (double v : edge_.v) keep = keep && std::isfinite(v);
        }
        if (keep) edges_.push_back(edge_);
        edge_.kind = 0;
    }

    // A polyline path is closed whatever its flag says: it bounds a region.
    void AddPolylineEdges() {
        const size_t n = vertices_.size();
        for (size_t i = 0; i < n && n > 1; ++i) {
            const Point2 a = vertices_[i], b = vertices_[(i + 1) % n];
            if (!Finite(a) || !Finite(b)) continue;
            edges_.push_back(HatchEdge{kHatchBulge, -1, false, {a.x, a.y, b.x, b.y, bulges_[i], 0, 0}});
        }
    }

    void FinishPath() {
        if (where_ == kPolylinePath) AddPolylineEdges();
        if (where_ == kEdgePath) FinishEdge();
        if (where_ == kPolylinePath || where_ == kEdgePath) {
            path_.edgeCount = int32_t(edges_.size()) - path_.firstEdge;
            if (path_.edgeCount > 0) paths_.push_back(path_);
            where_ = kPaths;
        }
    }

    Where where_ = kHead;
    double elevation_ = 0.0;
    double normal_[3] = {0.0, 0.0, 1.0};
    bool solid_ = false;
    bool gradient_ = false;
    int32_t gradientColour_ = kNoColour;
    int32_t gradientRgb_ = -1;
    int32_t style_ = 0;
    HatchPath path_{};
    HatchEdge edge_{};
    SplineEdgeGroups spline_;
    std::vector<Point2> vertices_;
    std::vector<double> bulges_;
    std::vector<HatchPath> paths_;
    std::vector<HatchEdge> edges_;
    std::vector<HatchSpline> splines_;
    std::vector<HatchPatternLine> lines_;
    std::vector<double> dashes_;
    std::vector<double> reals_;
    std::vector<Point2> points_;
};

// An arc's sweep in degrees, in (0, 360]: equal angles make a whole turn.
double Sweep(double start, double end) {
    double sweep = std::fmod(end - start, 360.0);
    if (sweep <= 0.0) sweep += 360.0;
    return sweep;
}

// Points of an arc or elliptic arc edge from its start to its end. The
// step keeps the sagitta within tolerance on a circle of the major radius,
// which bounds the ellipse's too.
void AppendConic(std::vector<Point2> &out, const HatchEdge &e, double tolerance) {
    const bool ellipse = e.kind == kHatchEllipse;
    const Point2 centre{e.v[0], e.v[1]};
    const Point2 major = ellipse ? Point2{e.v[2], e.v[3]} : Point2{e.v[2], 0.0};
    const double ratio = ellipse ? e.v[4] : 1.0;
    const double start = ellipse ? e.v[5] : e.v[3], end = ellipse ? e.v[6] : e.v[4];
    const double radius = std::hypot(major.x, major.y);
    const Point2 minor{-major.y * ratio, major.x * ratio};
    const double sweep = Sweep(start, end) * std::numbers::pi / 180.0;
    const double first = (e.clockwise ? -start : start) * std::numbers::pi / 180.0;
    const double turn = e.clockwise ? -sweep : sweep;
    double step = std::numbers::pi / 2.0;
    if (tolerance > 0.0 && tolerance < radius) step = std::fmin(step, 2.0 * std::acos(1.0 - tolerance / radius));
    double wanted = std::ceil(sweep / step);
    if (!(wanted >= 1.0)) wanted = 1.0;
    const int steps = wanted > kMaxBulgeArcPoints ? kMaxBulgeArcPoints : int(wanted);
    for (int i = 0; i <= steps; ++i) {
        const double t = first + turn * i / steps;
        const double c = std::cos(t), s = std::sin(t);
        out.push_back({centre.x + c * major.x + s * minor.x, centre.y + c * major.y + s * minor.y});
    }
}

// The edge's points, its start point first.
bool AppendEdge(std::vector<Point2> &out, const HatchData &h, const HatchEdge &e, double tolerance) {
    switch (e.kind) {
        case kHatchLine:
            out.push_back({e.v[0], e.v[1]});
            out.push_back({e.v[2], e.v[3]});
            return true;
        case kHatchBulge:
            out.push_back({e.v[0], e.v[1]});
            AppendBulgeArc(out, {e.v[0], e.v[1]}, {e.v[2], e.v[3]}, e.v[4], tolerance);
            return true;
        case kHatchArc:
        case kHatchEllipse: AppendConic(out, e, tolerance); return true;
        case kHatchSpline:
            if (e.spline < 0 || e.spline >= h.splineCount) return false;
            return FlattenNurbs(CurveOf(h, h.splines[e.spline]), tolerance, out);
        default: return false;
    }
}

bool PathKept(const HatchPath &path, int32_t wanted) {
    if (wanted == 0) return true;
    return (path.flags & wanted) != 0;
}

// The path flags the style keeps, or 0 for all (also when no path has them).
int32_t StyleFilter(const HatchData &h) {
    int32_t wanted = h.style == 1 ? (kExternalFlag | kOutermostFlag) : h.style == 2 ? kExternalFlag : 0;
    if (wanted == 0) return 0;
    for (int32_t i = 0; i < h.pathCount; ++i)
        if (h.paths[i].flags & wanted) return wanted;
    return 0;
}

}  // namespace

NurbsCurve CurveOf(const HatchData &h, const HatchSpline &s) {
    return NurbsCurve{s.degree, h.reals + s.firstKnot, s.knotCount, h.points + s.firstControl, s.controlCount,
                      s.firstWeight >= 0 ? h.reals + s.firstWeight : nullptr};
}

bool HatchBoundary(const HatchData &h, double tolerance, HatchRings &rings) {
    try {
        const int32_t wanted = StyleFilter(h);
        std::vector<Point2> piece;
        for (int32_t p = 0; p < h.pathCount; ++p) {
            const HatchPath &path = h.paths[p];
            if (!PathKept(path, wanted)) continue;
            const size_t first = rings.points.size();
            for (int32_t i = 0; i < path.edgeCount; ++i) {
                piece.clear();
                if (!AppendEdge(piece, h, h.edges[path.firstEdge + i], tolerance)) continue;
                for (const Point2 &q : piece) {
                    if (!Finite(q)) continue;
                    const bool repeated = rings.points.size() > first && rings.points.back().x == q.x &&
                                          rings.points.back().y == q.y;
                    if (!repeated) rings.points.push_back(q);
                }
                if (rings.points.size() > kMaxBoundaryPoints) return false;
            }
            const size_t size = rings.points.size() - first;
            if (size >= 2)
                rings.sizes.push_back(size);
            else
                rings.points.resize(first);
        }
        return !rings.sizes.empty();
    } catch (const std::bad_alloc &) {
        return false;
    }
}

namespace {

// The hatch's boxes: its boundary flattened to a hundredth of its own
// size, mapped onto the drawing.
Box BoundaryBox(const HatchData &h) {
    Box plane = kEmptyBox;
    for (int32_t i = 0; i < h.edgeCount; ++i) {
        const HatchEdge &e = h.edges[i];
        if (e.kind == kHatchSpline) continue;  // its control points follow
        // An arc's reach is its radius, an ellipse's its major radius.
        const double reach = e.kind == kHatchArc ? std::fabs(e.v[2])
                             : e.kind == kHatchEllipse ? std::hypot(e.v[2], e.v[3]) : 0.0;
        AddBox(plane, Box{e.v[0] - reach, e.v[1] - reach, e.v[0] + reach, e.v[1] + reach});
        if (e.kind == kHatchLine || e.kind == kHatchBulge) {
            AddX(plane, e.v[2]);
            AddY(plane, e.v[3]);
        }
    }
    for (int32_t i = 0; i < h.pointCount; ++i) {
        AddX(plane, h.points[i].x);
        AddY(plane, h.points[i].y);
    }
    Box box = kEmptyBox;
    const double size = std::fmax(plane.xmax - plane.xmin, plane.ymax - plane.ymin);
    HatchRings rings;
    const double tolerance = size > 0.0 && std::isfinite(size) ? size / 100.0 : 1.0;
    if (!HatchBoundary(h, tolerance, rings)) return box;
    for (Point2 p : rings.points) {
        ApplyTransform(&p, &p, h.toDrawing, 1);
        AddX(box, p.x);
        AddY(box, p.y);
    }
    return box;
}

}  // namespace

int ReadHatch(DxfDrawing &d) {
    EntityNode *node = NewEntity(d, kHatch);
    if (!node) return kNoMemory;
    try {
        HatchReader hatch;
        int r = ReadEntityGroups(d, node, [&](const DxfGroup &g) {
            if (!ReadHeaderGroup(d, *node, true)) hatch.Take(g);
        });
        if (r) return r;
        d.reader.pushedBack = 1;
        hatch.Finish();
        if (!hatch.HasEdges()) {
            FreeEntity(d, node);
            return kParsed;
        }
        if (hatch.Gradient() && hatch.GradientColour() != kNoColour) node->colour = hatch.GradientColour();
        node->body.hatch.data = hatch.NewBlock();
        if (!node->body.hatch.data) {
            FreeEntity(d, node);
            return kNoMemory;
        }
        const Box box = BoundaryBox(*node->body.hatch.data);
        AppendEntity(d, node, box, box);
        return kParsed;
    } catch (const std::bad_alloc &) {
        FreeEntity(d, node);
        return kNoMemory;
    }
}

}  // namespace qz
