// The drawing pass: every node of the entity list in file order, blocks
// drawn in place of their INSERTs, depth first, through an explicit stack of
// frames (no recursion, so nesting depth costs heap, not stack).
//
// The pass resolves what a figure looks like (colour, line style) and maps
// its points in doubles with the transform in force; the backend it is
// given turns the mapped figures into its own calls (render/draw_backend.h).
// Progress is reported every entityCount / 20 nodes in steps of 5 percent,
// and a host answer of 0 ends the pass at once.
//
// An array INSERT draws its block once per copy from the same frame, moved
// on by the array's steps; every copy's nodes count as block work, so an
// array of any size stops once the work is spent. Paths and conics of the
// modern set are flattened here, to the pass's flatness in output units,
// so curves show no facets at any output size.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "drawing/bulge.h"

#include "render/draw_backend.h"
#include "render/draw_curves.h"
#include "render/gdi_backend.h"
#include "render/pen_cache.h"
#include "render/render.h"

namespace qz {
namespace {

class Progress {
public:
    explicit Progress(const TDXF &job)
        : callback_(job.progress), reload_(job.entityCount / 20), countdown_(reload_) {}

    // False when the host asked to stop.
    bool Step() {
        if (!callback_) return true;
        if (--countdown_ > 0) return true;
        countdown_ = reload_;
        percent_ = percent_ >= 100 ? 100 : percent_ + 5;
        return callback_(percent_) != 0;
    }
private:
    ProgressCallback callback_;
    int32_t reload_;
    int32_t countdown_;
    int32_t percent_ = 0;
};

// A frame and which copy of an array INSERT it draws.
struct ArrayFrame : InsertFrame {
    int64_t copy = 0;  // column + row * columns
};

// The placement of one copy of an INSERT: its own, moved by the array's steps.
PlaneTransform CopyPlacement(const InsertBody &b, int64_t copy) {
    PlaneTransform t = b.placement;
    if (!b.array || copy == 0) return t;
    const double i = static_cast<double>(copy % b.array->columns);
    const double j = static_cast<double>(copy / b.array->columns);
    t.e += i * b.array->colStep.x + j * b.array->rowStep.x;
    t.f += i * b.array->colStep.y + j * b.array->rowStep.y;
    return t;
}

int64_t CopiesOf(const InsertBody &b) {
    return b.array ? int64_t(b.array->columns) * b.array->rows : 1;
}

// The stack of blocks being drawn; frames left when the pass ends early are
// freed with it.
class FrameStack {
public:
    ~FrameStack() {
        while (top_) Pop();
    }
    const InsertFrame *Top() const { return top_; }
    int32_t Depth() const { return depth_; }
    bool Push(const EntityNode &insert, const PlaneTransform &current) {
        auto *f = new (std::nothrow) ArrayFrame;
        if (!f) return false;
        f->insert = &insert;
        const PlaneTransform placement = CopyPlacement(insert.body.insert, 0);
        ComposeTransforms(f->transform, placement, current);
        f->outer = current;
        f->next = top_;
        top_ = f;
        ++depth_;
        return true;
    }
    // Moves the innermost frame on to its INSERT's next copy; false when
    // it has drawn them all.
    bool NextCopy() {
        const InsertBody &b = top_->insert->body.insert;
        if (top_->copy + 1 >= CopiesOf(b)) return false;
        ++top_->copy;
        const PlaneTransform placement = CopyPlacement(b, top_->copy);
        ComposeTransforms(top_->transform, placement, top_->outer);
        return true;
    }
    // Frees the innermost frame; returns its INSERT node and outer transform.
    const EntityNode *Pop(PlaneTransform *outer = nullptr) {
        ArrayFrame *f = top_;
        top_ = static_cast<ArrayFrame *>(f->next);
        --depth_;
        const EntityNode *insert = f->insert;
        if (outer) *outer = f->outer;
        delete f;
        return insert;
    }

private:
    ArrayFrame *top_ = nullptr;
    int32_t depth_ = 0;
};

// Largest stretch of a transform's linear part, bounded above by the root
// of the sum of its squared terms.
double Stretch(const PlaneTransform &t) {
    return std::sqrt(t.a * t.a + t.b * t.b + t.c * t.c + t.d * t.d);
}

// Points a single path may flatten into; past it, arcs are drawn as chords.
constexpr size_t kPathPointBudget = size_t(1) << 22;

class DrawingPass {
public:
    DrawingPass(TDXF &job, DrawBackend &out, const DxfDrawing &d, const PlaneTransform &device,
                const DrawLimits &limits, const PassStyle &style, DxfDrawing *releasing)
        : out_(out), d_(d), releasing_(releasing), current_(device), device_(device),
          limits_(limits), style_(style), progress_(job) {}

    // False when the host stopped the pass.
    bool Run() {
        const EntityNode *node = d_.entities;
        for (;;) {
            while (!node) {
                if (!frames_.Top()) return true;
                if (work_ < limits_.blockWork && frames_.NextCopy()) {
                    current_ = frames_.Top()->transform;
                    node = d_.blocks[frames_.Top()->insert->body.insert.block].entities;
                    continue;
                }
                node = Next(*frames_.Pop(&current_));
            }
            if (frames_.Top()) work_ += WorkOf(*node);
            if (node->kind == kInsert) {
                const EntityNode *first = nullptr;
                switch (Enter(*node, &first)) {
                    case Entry::kEntered: node = first; continue;
                    case Entry::kEmptyBlock: node = Next(*node); continue;
                    case Entry::kDrawsNothing: break;
                }
            }
            const bool drawable = out_.SetStroke(StrokeOf(*node));
            if (!progress_.Step()) return false;
            if (drawable) Draw(*node);
            node = Next(*node);
        }
    }

private:
    // The node after `node`, which the pass is done with; a top-level node
    // of a drawing the pass lets go of is released here.
    const EntityNode *Next(const EntityNode &node) {
        const EntityNode *next = node.next;
        if (releasing_ && !frames_.Top()) ReleasePassedEntity(*releasing_, node);
        return next;
    }

    static int64_t WorkOf(const EntityNode &node) {
        if (node.kind == kPolyline && node.body.polyline.vertexCount > 1)
            return node.body.polyline.vertexCount;
        if (node.kind == kPath && node.body.path.count > 1) return node.body.path.count;
        return 1;
    }

    enum class Entry { kEntered, kEmptyBlock, kDrawsNothing };

    // Pushes a frame for the INSERT and hands out the first node of its
    // block. An INSERT nested too deep, met once the work is spent or whose
    // frame cannot be allocated is an ordinary node that draws nothing.
    Entry Enter(const EntityNode &insert, const EntityNode **first) {
        const int32_t index = insert.body.insert.block;
        if (index < 0 || index >= d_.blockCount || !d_.blocks) return Entry::kDrawsNothing;
        *first = d_.blocks[index].entities;
        if (!*first) return Entry::kEmptyBlock;
        if (frames_.Depth() >= limits_.insertDepth || work_ >= limits_.blockWork)
            return Entry::kDrawsNothing;
        if (!frames_.Push(insert, current_)) return Entry::kDrawsNothing;
        current_ = frames_.Top()->transform;
        return Entry::kEntered;
    }

    StrokeStyle StrokeOf(const EntityNode &node) {
        StrokeStyle stroke;
        stroke.colourIndex = ResolveColour(node, d_, frames_.Top());
        stroke.rgb = kAciColors[static_cast<size_t>(stroke.colourIndex)];
        stroke.dotted = ResolvePenStyle(node, d_, frames_.Top()) == PS_DOT;
        stroke.width = style_.lineWidth;
        if (IsModern(d_)) ModernStroke(node, stroke);
        return stroke;
    }

    // ---- the modern set's styles ----

    const LayerEntry *LayerOf(const EntityNode &node) const {
        if (node.layer < 0 || node.layer >= d_.layerCount || !d_.layers) return nullptr;
        return &d_.layers[node.layer];
    }

    // The innermost enclosing INSERT that gives its own value, or null.
    template <class Gives> const EntityNode *ByBlock(Gives gives) const {
        for (const InsertFrame *f = frames_.Top(); f; f = f->next)
            if (gives(*f->insert)) return f->insert;
        return nullptr;
    }

    // Group 420 of the node, of the INSERT a BYBLOCK node takes its colour
    // from, or of the layer a BYLAYER node takes it from.
    uint32_t TrueColourOf(const EntityNode &node) const {
        if (node.colour == 0) {
            const EntityNode *insert = ByBlock([](const EntityNode &n) { return n.colour != 0; });
            return insert ? insert->trueColour : kNoTrueColour;
        }
        if (node.trueColour != kNoTrueColour) return node.trueColour;
        if (node.colour == 256 || node.colour == kNoColour) {
            if (const LayerEntry *layer = LayerOf(node)) return layer->trueColour;
        }
        return kNoTrueColour;
    }

    int32_t LineTypeOf(const EntityNode &node) const {
        int32_t t = node.lineType;
        if (t == kLineTypeByBlock) {
            const EntityNode *insert =
                ByBlock([](const EntityNode &n) { return n.lineType != kLineTypeByBlock; });
            if (insert) t = insert->lineType;
        }
        if (t == kNoLineType) {
            if (const LayerEntry *layer = LayerOf(node)) t = layer->lineType;
        }
        return t >= 0 && t < d_.lineTypeCount && d_.lineTypes ? t : -1;
    }

    // The line type's pattern in output units, as dash and gap lengths
    // alternating from a dash. A dot (0) is drawn as a dash of the pen's
    // width; a pattern whose repeat is under two output units reads as a
    // solid line and is drawn as one.
    size_t DashesOf(const EntityNode &node, double penWidth) {
        const int32_t t = LineTypeOf(node);
        if (t < 0) return 0;
        const LineTypeEntry &lt = d_.lineTypes[t];
        const double scale = d_.lineTypeScale * node.lineTypeScale * XAxisLength(current_);
        if (!(scale > 0.0) || !std::isfinite(scale)) return 0;
        const double dot = penWidth > 0.5 ? penWidth : 0.5;
        size_t n = 0;
        double total = 0.0;
        for (int32_t i = 0; i < lt.dashesRead && i < kMostDashes; ++i) {
            const double v = lt.dashLengths[i];
            if (!std::isfinite(v)) return 0;
            const bool gap = v < 0.0;
            const double length = gap ? -v * scale : (v == 0.0 ? dot : v * scale);
            // Alternate: a dash goes in an even slot, a gap in an odd one.
            if ((n % 2 == 1) != gap) {
                if (n > 0) {
                    dashes_[n - 1] += length;
                    total += length;
                    continue;
                }
                dashes_[n++] = 0.0;  // a pattern that opens with a gap
            }
            dashes_[n++] = length;
            total += length;
        }
        if (n % 2 == 1) dashes_[n++] = 0.0;
        if (n < 2 || !(total >= 2.0) || !std::isfinite(total)) return 0;
        return n;
    }

    // Group 370 of the node, its layer or its INSERT, in output units.
    double LineWeightOf(const EntityNode &node) const {
        int32_t w = node.lineWeight;
        if (w == -2) {
            const EntityNode *insert = ByBlock([](const EntityNode &n) { return n.lineWeight != -2; });
            w = insert ? insert->lineWeight : -3;
        }
        if (w == -1) {
            const LayerEntry *layer = LayerOf(node);
            w = layer ? layer->lineWeight : -3;
        }
        if (w < 0) w = 25;  // the default lineweight, 0.25 mm
        return w / 100.0 * style_.unitsPerMillimetre;
    }

    void ModernStroke(const EntityNode &node, StrokeStyle &stroke) {
        if (node.kind == kPath && (node.body.path.flags & kPathWipeout)) {
            stroke.rgb = style_.background;
            stroke.colourIndex = -1;
            stroke.dotted = false;
            return;
        }
        // White written beside index 7 (as some writers give every layer
        // its RGB too) is colour 7, which draws black on a light picture.
        const uint32_t rgb = TrueColourOf(node);
        const bool whiteOfSeven = rgb == 0xFFFFFF && stroke.colourIndex == 7;
        if (rgb != kNoTrueColour && !whiteOfSeven) {
            // 0x00RRGGBB as written; strokes hold 0x00BBGGRR, and no index.
            stroke.rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
            stroke.colourIndex = -1;
        }
        if (style_.lineWeights) {
            const double w = LineWeightOf(node);
            if (std::isfinite(w) && w > stroke.width) stroke.width = w;
        }
        if (const size_t n = DashesOf(node, stroke.width)) {
            stroke.dashes = dashes_;
            stroke.dashCount = n;
            stroke.dotted = false;
        }
    }

    Point2 Map(double x, double y) {
        Point2 p{x, y};
        ApplyTransform(&p, &p, current_, 1);
        return p;
    }

    void Draw(const EntityNode &node) {
        switch (node.kind) {
            case kPoint: out_.DrawPoint(Map(node.body.point.x, node.body.point.y)); break;
            case kLine: DrawLine(node.body.line); break;
            case kPolyline: DrawPolyline(node.body.polyline); break;
            case kCircle: DrawCircle(node.body.circle); break;
            case kArc: DrawArc(node.body.arc); break;
            case kFace: DrawFace(node.body.face, false); break;
            case kSolid: DrawFace(node.body.face, true); break;
            case kText: DrawText(node.body.text); break;
            case kPath:
            case kConic: DrawModernFigure(node); break;
            case kRay: DrawUnbounded(node.body.line, true); break;
            case kXLine: DrawUnbounded(node.body.line, false); break;
            case kTextBlock: DrawTextBlock(node, *node.body.textBlock); break;
            case kSpline: DrawSpline(out_, *node.body.spline.data, current_, curves_); break;
            case kHatch: DrawHatch(out_, *node.body.hatch.data, current_, StrokeOf(node), curves_); break;
            default: break;
        }
    }

    // A figure whose flattened points cannot be held is left out.
    void DrawModernFigure(const EntityNode &node) {
        try {
            if (node.kind == kPath)
                DrawPath(node.body.path);
            else
                DrawConic(node.body.conic);
        } catch (const std::bad_alloc &) {
            points_ = {};
            outline_ = {};
            wide_ = {};
        }
    }

    // ---- the modern set's figures ----

    // Chord tolerance in the units of a figure mapped by t.
    double ToleranceUnder(const PlaneTransform &t) const {
        const double stretch = Stretch(t);
        const double tolerance = style_.flatness / stretch;
        return std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : DBL_MAX;
    }

    // Appends the segment from vertex i to the next, its arc flattened
    // while the path's points are within budget.
    void AppendSegment(const PathBody &b, int32_t i, double tolerance) {
        const Point2 v = b.points[i], w = b.points[i + 1 < b.count ? i + 1 : 0];
        const double *bulges = PathBulges(b);
        const double bulge = bulges && points_.size() < kPathPointBudget ? bulges[i] : 0.0;
        AppendBulgeArc(points_, v, w, bulge, tolerance);
    }

    int32_t SegmentCount(const PathBody &b) const {
        return (b.flags & kPathClosed) && b.count > 1 ? b.count : b.count - 1;
    }

    void DrawPath(const PathBody &b) {
        if (b.count <= 0 || !b.points) return;
        PlaneTransform t;
        ComposeTransforms(t, b.ocs, current_);
        if (b.flags & kPathPairs) {
            for (int32_t i = 0; i + 1 < b.count; i += 2) {
                Point2 ends[2] = {b.points[i], b.points[i + 1]};
                ApplyTransform(ends, ends, t, 2);
                out_.DrawLine(ends[0], ends[1]);
            }
            return;
        }
        const double tolerance = ToleranceUnder(t);
        if (b.flags & kPathWipeout) {
            points_.assign(b.points, b.points + b.count);
            ApplyTransform(points_.data(), points_.data(), t, static_cast<int>(points_.size()));
            const size_t sizes[1] = {points_.size()};
            out_.DrawPolygon(RingSet{points_.data(), sizes, 1}, true);
            return;
        }
        if (b.flags & kPathWide) {
            DrawWidePath(b, t, tolerance);
            return;
        }
        points_.clear();
        points_.push_back(b.points[0]);
        for (int32_t i = 0; i < SegmentCount(b); ++i) AppendSegment(b, i, tolerance);
        MapAndDrawPolyline(t);
    }

    void MapAndDrawPolyline(const PlaneTransform &t) {
        if (points_.size() > 0x7FFFFFFF) return;
        ApplyTransform(points_.data(), points_.data(), t, static_cast<int>(points_.size()));
        out_.DrawPolyline(points_.data(), points_.size());
    }

    // Each segment with a width is a filled outline: its centre line moved
    // out to either side by half the width, which runs from the start width
    // to the end width along the segment; the side of a point on an arc is
    // along the radius (the normal of the chord through its neighbours).
    // Where two wide segments meet, their sides are carried on to where
    // they cross, so the corner is closed as CAD programs draw it (unless
    // the corner is so sharp that the point lies beyond twice the width).
    // Segments without width are drawn as lines.
    void DrawWidePath(const PathBody &b, const PlaneTransform &t, double tolerance) {
        const int32_t n = SegmentCount(b);
        if (n <= 0) return;
        wide_.assign(size_t(n), {});
        for (int32_t i = 0; i < n; ++i) {
            const PathVertex v = PathVertexAt(b, i);
            points_.clear();
            points_.push_back({v.x, v.y});
            AppendSegment(b, i, tolerance);
            if (v.startWidth <= 0.0 && v.endWidth <= 0.0)
                MapAndDrawPolyline(t);
            else if (OutlineSegment(v.startWidth, v.endWidth))
                wide_[size_t(i)] = outline_;
        }
        for (int32_t i = 0; i < n; ++i) {
            const int32_t next = i + 1 < n ? i + 1 : ((b.flags & kPathClosed) && n > 1 ? 0 : -1);
            if (next < 0) break;
            auto &a = wide_[size_t(i)], &z = wide_[size_t(next)];
            if (!a.empty() && !z.empty()) MitreJoint(a, z);
        }
        for (auto &ring : wide_) {
            if (ring.empty()) continue;
            ApplyTransform(ring.data(), ring.data(), t, static_cast<int>(ring.size()));
            const size_t sizes[1] = {ring.size()};
            out_.DrawPolygon(RingSet{ring.data(), sizes, 1}, true);
        }
    }

    // Where the line through p1, p2 crosses the line through q1, q2; false
    // for lines (nearly) parallel.
    static bool Crossing(Point2 p1, Point2 p2, Point2 q1, Point2 q2, Point2 &out) {
        const double dx = p2.x - p1.x, dy = p2.y - p1.y, ex = q2.x - q1.x, ey = q2.y - q1.y;
        const double den = dx * ey - dy * ex;
        const double scale = std::hypot(dx, dy) * std::hypot(ex, ey);
        if (!(std::fabs(den) > 1e-9 * scale)) return false;
        const double k = ((q1.x - p1.x) * ey - (q1.y - p1.y) * ex) / den;
        out = {p1.x + dx * k, p1.y + dy * k};
        return std::isfinite(out.x) && std::isfinite(out.y);
    }

    // Outline rings hold the left side forward, then the right side back:
    // a segment's end is at m - 1 (left) and m (right), its start at 0
    // (left) and 2m - 1 (right).
    static void MitreJoint(std::vector<Point2> &a, std::vector<Point2> &z) {
        const size_t ma = a.size() / 2, mz = z.size() / 2;
        const double width = std::hypot(a[ma].x - a[ma - 1].x, a[ma].y - a[ma - 1].y);
        auto join = [&](Point2 &end, Point2 before, Point2 &start, Point2 after) {
            Point2 p;
            if (!Crossing(before, end, start, after, p)) return;
            if (std::hypot(p.x - end.x, p.y - end.y) > 2.0 * width) return;
            end = start = p;
        };
        join(a[ma - 1], a[ma - 2], z[0], z[1]);
        join(a[ma], a[ma + 1], z[2 * mz - 1], z[2 * mz - 2]);
    }

    // Fills outline_ around the centre line in points_; false for a segment
    // of no length.
    bool OutlineSegment(double startWidth, double endWidth) {
        const size_t m = points_.size();
        if (m < 2) return false;
        outline_.resize(2 * m);
        for (size_t j = 0; j < m; ++j) {
            const Point2 before = points_[j > 0 ? j - 1 : 0], after = points_[j + 1 < m ? j + 1 : m - 1];
            const double dx = after.x - before.x, dy = after.y - before.y;
            const double length = std::hypot(dx, dy);
            if (!(length > 0.0) || !std::isfinite(length)) return false;
            const double w = (startWidth + (endWidth - startWidth) * double(j) / double(m - 1)) / 2.0;
            const Point2 side{-dy / length * w, dx / length * w};
            outline_[j] = {points_[j].x + side.x, points_[j].y + side.y};
            outline_[2 * m - 1 - j] = {points_[j].x - side.x, points_[j].y - side.y};
        }
        return true;
    }

    // A RAY or XLINE, cut to the drawing's extents as they lie on the
    // output (the line's parameter range is narrowed slab by slab).
    void DrawUnbounded(const LineBody &b, bool ray) {
        const Box &extents = d_.tightBox;
        if (!HoldsX(extents) || !HoldsY(extents)) return;
        Box box;
        TransformBox(box, extents, device_);
        const Point2 p = Map(b.x1, b.y1);
        const PlaneTransform &t = current_;
        const Point2 dir{t.a * b.x2 + t.c * b.y2, t.b * b.x2 + t.d * b.y2};
        double lo = ray ? 0.0 : -DBL_MAX, hi = DBL_MAX;
        const double from[2] = {p.x, p.y}, step[2] = {dir.x, dir.y};
        const double low[2] = {box.xmin, box.ymin}, high[2] = {box.xmax, box.ymax};
        for (int axis = 0; axis < 2; ++axis) {
            if (!std::isfinite(from[axis]) || !std::isfinite(step[axis])) return;
            if (step[axis] == 0.0) {
                if (from[axis] < low[axis] || from[axis] > high[axis]) return;
                continue;
            }
            double enter = (low[axis] - from[axis]) / step[axis];
            double leave = (high[axis] - from[axis]) / step[axis];
            if (enter > leave) std::swap(enter, leave);
            lo = std::fmax(lo, enter);
            hi = std::fmin(hi, leave);
        }
        if (!(lo <= hi)) return;
        out_.DrawLine({p.x + dir.x * lo, p.y + dir.y * lo}, {p.x + dir.x * hi, p.y + dir.y * hi});
    }

    // The conic mapped to the output (still centre + u cos t + v sin t),
    // then cut into chords by the angle step a circle of its largest
    // possible radius needs.
    void DrawConic(const ConicBody &c) {
        const PlaneTransform &t = current_;
        const Point2 centre = Map(c.centre.x, c.centre.y);
        const Point2 u{t.a * c.u.x + t.c * c.u.y, t.b * c.u.x + t.d * c.u.y};
        const Point2 v{t.a * c.v.x + t.c * c.v.y, t.b * c.v.x + t.d * c.v.y};
        const double radius = std::sqrt(u.x * u.x + u.y * u.y + v.x * v.x + v.y * v.y);
        const double sweep = c.end - c.start;
        const int segments = ArcSegments(radius, sweep, style_.flatness);
        points_.clear();
        for (int k = 0; k <= segments; ++k) {
            const double a = k == segments ? c.end : c.start + sweep * k / segments;
            const double cs = std::cos(a), sn = std::sin(a);
            points_.push_back({centre.x + u.x * cs + v.x * sn, centre.y + u.y * cs + v.y * sn});
        }
        out_.DrawPolyline(points_.data(), points_.size());
    }

    void DrawLine(const LineBody &b) { out_.DrawLine(Map(b.x1, b.y1), Map(b.x2, b.y2)); }

    // The vertices, kept in blocks, are mapped into one buffer, which the
    // backend may then reuse; a polyline without one is skipped.
    void DrawPolyline(const PolylineBody &b) {
        const int32_t n = b.vertexCount;
        if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX / sizeof(Point2)) return;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Point2) * size_t(n));
        if (!block) return;
        if (auto *points = static_cast<Point2 *>(GlobalLock(block))) {
            int32_t filled = 0;
            for (const VertexBlock *vb = b.firstBlock; vb && filled < n; vb = vb->next) {
                const int32_t take = vb->count < n - filled ? vb->count : n - filled;
                if (take <= 0) continue;
                ApplyTransform(points + filled, vb->vertices, current_, take);
                filled += take;
            }
            out_.DrawPolyline(points, size_t(filled));
            GlobalUnlock(block);
        }
        GlobalFree(block);
    }

    // A circle stays a circle whatever the transform: its radius is scaled
    // by the length of the transform's x axis.
    EllipseArc CircleOf(double cx, double cy, double r) {
        EllipseArc arc;
        arc.centre = Map(cx, cy);
        arc.rx = arc.ry = r * XAxisLength(current_);
        return arc;
    }

    void DrawCircle(const CircleBody &b) { out_.DrawEllipse(CircleOf(b.cx, b.cy, b.radius)); }

    // Arcs run counter-clockwise in the drawing; a transform that keeps the
    // drawing's orientation (determinant above 0) shows them clockwise on a
    // y-down output, so their ends are handed over exchanged.
    void DrawArc(const ArcBody &b) {
        EllipseArc arc = CircleOf(b.cx, b.cy, b.radius);
        arc.whole = false;
        const bool keepsOrientation = TransformDeterminant(current_) > 0.0;
        const Point2 first = Map(b.startX, b.startY), second = Map(b.endX, b.endY);
        arc.from = keepsOrientation ? second : first;
        arc.to = keepsOrientation ? first : second;
        out_.DrawEllipse(arc);
    }

    void DrawFace(const FaceBody &b, bool filled) {
        Point2 corners[4];
        ApplyTransform(corners, b.corners, current_, 4);
        const size_t sizes[1] = {4};
        out_.DrawPolygon(RingSet{corners, sizes, 1}, filled);
    }

    void DrawText(const TextBody &b) {
        TextRun run;
        ComposeTransforms(run.cell, b.placement, current_);
        run.text = b.text;
        run.length = std::strlen(b.text);
        run.classicCell = style_.classicText;
        out_.DrawTextRun(run);
    }

    // A modern text's lines, span by span. A line of one plain span is
    // anchored by the backend, which knows the face's advances; the spans
    // of any other line are set one after the other from where the line's
    // measured advance puts its start. Underlines, overlines, strokes
    // through and the bars of fractions are drawn as solid lines in the
    // span's colour.
    void DrawTextBlock(const EntityNode &node, const TextBlock &b) {
        TextInk ink{StrokeOf(node)};
        for (int32_t first = 0; first < b.spanCount;) {
            int32_t end = first + 1;
            while (end < b.spanCount && b.spans[end].line == b.spans[first].line) ++end;
            const TextSpan &only = b.spans[first];
            if (end - first == 1 && only.stacking == Stacking::kNone && !Tracked(b, only)) DrawLoneSpan(b, only, ink);
            else DrawSpanLine(b, b.spans + first, b.spans + end, ink);
            first = end;
        }
    }

    // The stroke the backend holds while a text block is drawn.
    struct TextInk {
        StrokeStyle base;
        bool recoloured = false;
    };

    void UseSpanColour(TextInk &ink, const TextSpan &span) {
        if (span.aci >= 0 || span.rgb >= 0 || ink.recoloured) {
            out_.SetStroke(SpanStroke(ink.base, span));
            ink.recoloured = span.aci >= 0 || span.rgb >= 0;
        }
    }

    void DrawLoneSpan(const TextBlock &b, const TextSpan &span, TextInk &ink) {
        UseSpanColour(ink, span);
        TextRun run = SpanRun(b, span, b.placement, span.text, 1.0, span.start, span.baseline);
        run.anchorX = span.anchorX;
        run.fitLength = b.fitLength;
        run.fitKeepsAspect = b.fitKeepsAspect;
        out_.DrawTextRun(run);
        if (span.decoration == 0) return;
        // The backend stretches a fitted run about its origin: its
        // decorations follow, taller too when the fit keeps the aspect.
        const double advance = SpanAdvance(b, span, b.placement);
        const double extent = b.fitLength > 0 ? b.fitLength * span.height * span.widthFactor : advance;
        const double rise = b.fitLength > 0 && b.fitKeepsAspect && advance > 0 ? extent / advance : 1.0;
        const double x = span.start - span.anchorX * extent;
        DrawDecorations(b.placement, span, x, x + extent, span.height * rise, ink);
    }

    void DrawSpanLine(const TextBlock &b, const TextSpan *first, const TextSpan *end, TextInk &ink) {
        // Each span is measured once, in the block's units: `line` below
        // applies a fitted line's stretch to positions and characters alike.
        advances_.clear();
        double total = 0.0;
        for (const TextSpan *s = first; s != end; ++s) total += advances_.emplace_back(SpanAdvance(b, *s, b.placement));
        // A fitted TEXT whose codes split it into spans is stretched as a
        // whole line.
        PlaneTransform line = b.placement;
        if (b.fitLength > 0 && total > 0) {
            const double stretch = b.fitLength * first->height * first->widthFactor / total;
            PlaneTransform scale;
            MakeTransform(scale, stretch, b.fitKeepsAspect ? stretch : 1.0, 0.0, 0.0, 0.0);
            ComposeTransforms(line, scale, b.placement);
        }
        double x = first->start - first->anchorX * total;
        for (const TextSpan *s = first; s != end; ++s) {
            const TextSpan &span = *s;
            UseSpanColour(ink, span);
            const double advance = advances_[size_t(s - first)];
            if (span.stacking != Stacking::kNone)
                DrawStacked(b, span, line, x, advance, ink);
            else if (Tracked(b, span))
                SetTracked(b, span, line, x, true);
            else
                out_.DrawTextRun(SpanRun(b, span, line, span.text, 1.0, x, span.baseline));
            if (span.decoration != 0) DrawDecorations(line, span, x, x + advance, span.height, ink);
            x += advance;
        }
    }

    // A stacked span: its upper part over its lower one, each at the
    // stacked size, centred over a bar for a fraction and flush left
    // without one for a tolerance, the bar just under half a capital high.
    void DrawStacked(const TextBlock &b, const TextSpan &span, const PlaneTransform &line, double x,
                     double advance, TextInk &ink) {
        const double h = span.height;
        const double bar = span.baseline + kStackedBar * h;
        const bool fraction = span.stacking == Stacking::kBar;
        const uint32_t parts[2] = {span.text, span.denominator};
        const double baselines[2] = {bar + kStackedGap * h, span.baseline + kStackedLowerBaseline * h};
        for (int i = 0; i < 2; ++i) {
            if (b.characters[parts[i]] == '\0') continue;
            const double width = fraction ? PartAdvance(b, span, line, parts[i], kStackedScale) : advance;
            out_.DrawTextRun(SpanRun(b, span, line, parts[i], kStackedScale, x + (advance - width) / 2, baselines[i]));
        }
        if (fraction) {
            UseSolidStroke(ink, span);
            DrawBlockLine(line, x, x + advance, bar);
            RestoreSpanStroke(ink, span);
        }
    }

    // A tracked span is set character by character, each advance times the
    // tracking. Past kMostTrackedBytes a span is set as one run untracked,
    // so that a hostile text costs no measurement per character.
    static constexpr size_t kMostTrackedBytes = 4096;

    bool Tracked(const TextBlock &b, const TextSpan &span) const {
        return span.tracking != 1.0 && span.stacking == Stacking::kNone &&
               std::strlen(b.characters + span.text) <= kMostTrackedBytes;
    }

    // Sets a tracked span from x, drawing its characters when asked; its
    // advance.
    double SetTracked(const TextBlock &b, const TextSpan &span, const PlaneTransform &line, double x, bool draw) {
        const double start = x;
        const char *text = b.characters + span.text;
        for (size_t i = 0; text[i];) {
            size_t n = 1;
            while (text[i + n] && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
            TextRun run = SpanRun(b, span, line, span.text + uint32_t(i), 1.0, x, span.baseline);
            run.length = n;
            if (draw) out_.DrawTextRun(run);
            x += MeasuredAdvance(run, span, 1.0) * span.tracking;
            i += n;
        }
        return x - start;
    }

    void DrawDecorations(const PlaneTransform &line, const TextSpan &span, double x0, double x1, double h,
                         TextInk &ink) {
        UseSolidStroke(ink, span);
        if (span.decoration & kUnderline) DrawBlockLine(line, x0, x1, span.baseline + kUnderlineRise * h);
        if (span.decoration & kOverline) DrawBlockLine(line, x0, x1, span.baseline + kOverlineRise * h);
        if (span.decoration & kStrikeThrough) DrawBlockLine(line, x0, x1, span.baseline + kStrikeThroughRise * h);
        RestoreSpanStroke(ink, span);
    }

    // Text keeps its layer's line type for nothing: its lines are solid.
    void UseSolidStroke(const TextInk &ink, const TextSpan &span) {
        StrokeStyle solid = SpanStroke(ink.base, span);
        solid.dotted = false;
        solid.dashes = nullptr;
        solid.dashCount = 0;
        out_.SetStroke(solid);
    }

    void RestoreSpanStroke(TextInk &ink, const TextSpan &span) {
        out_.SetStroke(SpanStroke(ink.base, span));
        ink.recoloured = true;
    }

    void DrawBlockLine(const PlaneTransform &line, double x0, double x1, double y) {
        PlaneTransform t;
        ComposeTransforms(t, line, current_);
        const Point2 ends[2] = {{x0, y}, {x1, y}};
        Point2 mapped[2];
        ApplyTransform(mapped, ends, t, 2);
        out_.DrawLine(mapped[0], mapped[1]);
    }

    // The run of the characters at `text`, `scale` of the span's size,
    // starting at (x, y) of the line's units.
    TextRun SpanRun(const TextBlock &b, const TextSpan &span, const PlaneTransform &line, uint32_t text,
                    double scale, double x, double y) const {
        const double h = span.height * scale;
        const PlaneTransform size{span.slant != 0.0 ? kHasRotation : 0, h * span.widthFactor, 0.0, span.slant * h,
                                  h, x, y};
        PlaneTransform cell;
        ComposeTransforms(cell, size, line);
        TextRun run;
        ComposeTransforms(run.cell, cell, current_);
        run.text = b.characters + text;
        run.length = std::strlen(run.text);
        run.classicCell = false;
        run.utf8 = true;
        if (span.face != kStyleFace) run.face = b.characters + span.face;
        else if (b.style >= 0 && size_t(b.style) < d_.textStyles.size())
            run.face = d_.textStyles[size_t(b.style)].face.c_str();
        return run;
    }

    // The advance of the characters at `text` at `scale` of the span's
    // size, in the line's units, as the backend measures it or, where it
    // cannot, estimated from their count.
    double PartAdvance(const TextBlock &b, const TextSpan &span, const PlaneTransform &line, uint32_t text,
                       double scale) {
        return MeasuredAdvance(SpanRun(b, span, line, text, scale, 0.0, 0.0), span, scale);
    }

    double MeasuredAdvance(const TextRun &run, const TextSpan &span, double scale) {
        double advance = out_.TextAdvance(run);
        if (!(advance >= 0.0) || !std::isfinite(advance)) {
            size_t characters = 0;
            for (size_t i = 0; i < run.length; ++i)
                characters += (static_cast<unsigned char>(run.text[i]) & 0xC0) != 0x80;
            advance = 0.6 * double(characters);
        }
        return advance * span.height * span.widthFactor * scale;
    }

    // A span's advance; a stacked one's is its longer part's, a tracked
    // one's the sum of its characters' tracked advances.
    double SpanAdvance(const TextBlock &b, const TextSpan &span, const PlaneTransform &line) {
        if (Tracked(b, span)) return SetTracked(b, span, line, 0.0, false);
        if (span.stacking == Stacking::kNone) return PartAdvance(b, span, line, span.text, 1.0);
        return std::max(PartAdvance(b, span, line, span.text, kStackedScale),
                        PartAdvance(b, span, line, span.denominator, kStackedScale));
    }

    static StrokeStyle SpanStroke(const StrokeStyle &base, const TextSpan &span) {
        StrokeStyle stroke = base;
        if (span.rgb >= 0) {
            const auto rgb = static_cast<uint32_t>(span.rgb);
            stroke.rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
            stroke.colourIndex = -1;
        } else if (span.aci >= 0 && span.aci <= 255) {
            stroke.colourIndex = span.aci;
            stroke.rgb = kAciColors[static_cast<size_t>(span.aci)];
        }
        return stroke;
    }

    DrawBackend &out_;
    const DxfDrawing &d_;
    DxfDrawing *releasing_;  // the same drawing, when it is let go of as the pass goes
    PlaneTransform current_;
    const PlaneTransform device_;  // the drawing onto the output, outside every block
    const DrawLimits &limits_;
    const PassStyle &style_;
    FrameStack frames_;
    Progress progress_;
    int64_t work_ = 0;
    // Scratch of the modern figures, reused from figure to figure.
    std::vector<Point2> points_;
    std::vector<Point2> outline_;
    std::vector<double> advances_;  // the advances of a text line's spans
    std::vector<std::vector<Point2>> wide_;  // a wide path's outlines, one per segment
    double dashes_[2 * kMostDashes + 2] = {};
    CurveBudget curves_;
};

}  // namespace

bool DrawEntities(TDXF &job, DrawBackend &out, const DxfDrawing &drawing,
                  const PlaneTransform &device, const DrawLimits &limits, const PassStyle &style,
                  DxfDrawing *releasing) {
    bool finished;
    {
        DrawingPass pass(job, out, drawing, device, limits, style, releasing);
        finished = pass.Run();
    }
    return finished;
}

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device,
                  const DrawLimits &limits, DxfDrawing *releasing) {
    bool finished;
    {
        // On an early end the pass's frames go first, then the backend's
        // cache selects stock objects back and deletes its pens and brushes.
        GdiBackend gdi(dc);
        finished = DrawEntities(job, gdi, drawing, device, limits, PassStyle{}, releasing);
    }
    // Reported once everything of the pass is released; not after a stop.
    if (finished && job.progress) job.progress(100);
}

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device) {
    DrawEntities(job, dc, drawing, device, DrawLimits{});
}

}  // namespace qz
