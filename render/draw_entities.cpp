// The drawing pass: every node of the entity list in file order, blocks
// drawn in place of their INSERTs, depth first, through an explicit stack of
// frames (no recursion, so nesting depth costs heap, not stack).
//
// The pass resolves what a figure looks like (colour, line style) and maps
// its points in doubles with the transform in force; the backend it is
// given turns the mapped figures into its own calls (render/draw_backend.h).
// Progress is reported every entityCount / 20 nodes in steps of 5 percent,
// and a host answer of 0 ends the pass at once.
#include <cstdint>
#include <cstring>
#include <new>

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
        auto *f = new (std::nothrow) InsertFrame;
        if (!f) return false;
        f->insert = &insert;
        ComposeTransforms(f->transform, insert.body.insert.placement, current);
        f->outer = current;
        f->next = top_;
        top_ = f;
        ++depth_;
        return true;
    }
    // Frees the innermost frame; returns its INSERT node and outer transform.
    const EntityNode *Pop(PlaneTransform *outer = nullptr) {
        InsertFrame *f = top_;
        top_ = f->next;
        --depth_;
        const EntityNode *insert = f->insert;
        if (outer) *outer = f->outer;
        delete f;
        return insert;
    }

private:
    InsertFrame *top_ = nullptr;
    int32_t depth_ = 0;
};

class DrawingPass {
public:
    DrawingPass(TDXF &job, DrawBackend &out, const DxfDrawing &d, const PlaneTransform &device,
                const DrawLimits &limits, const PassStyle &style)
        : job_(job), out_(out), d_(d), current_(device), limits_(limits), style_(style),
          progress_(job) {}

    // False when the host stopped the pass.
    bool Run() {
        const EntityNode *node = d_.entities;
        for (;;) {
            while (!node) {
                if (!frames_.Top()) return true;
                node = frames_.Pop(&current_)->next;
            }
            if (frames_.Top()) work_ += WorkOf(*node);
            if (node->kind == kInsert) {
                const EntityNode *first = nullptr;
                switch (Enter(*node, &first)) {
                    case Entry::kEntered: node = first; continue;
                    case Entry::kEmptyBlock: node = node->next; continue;
                    case Entry::kDrawsNothing: break;
                }
            }
            const bool drawable = out_.SetStroke(StrokeOf(*node));
            if (!progress_.Step()) return false;
            if (drawable) Draw(*node);
            node = node->next;
        }
    }

private:
    static int64_t WorkOf(const EntityNode &node) {
        if (node.kind == kPolyline && node.body.polyline.vertexCount > 1)
            return node.body.polyline.vertexCount;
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

    StrokeStyle StrokeOf(const EntityNode &node) const {
        StrokeStyle stroke;
        stroke.colourIndex = ResolveColour(node, d_, frames_.Top());
        stroke.rgb = kAciColors[static_cast<size_t>(stroke.colourIndex)];
        stroke.dotted = ResolvePenStyle(node, d_, frames_.Top()) == PS_DOT;
        stroke.width = style_.lineWidth;
        return stroke;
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
            case kSpline: DrawSpline(out_, *node.body.spline.data, current_, curves_); break;
            case kHatch: DrawHatch(out_, *node.body.hatch.data, current_, StrokeOf(node), curves_); break;
            default: break;
        }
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

    TDXF &job_;
    DrawBackend &out_;
    const DxfDrawing &d_;
    PlaneTransform current_;
    const DrawLimits &limits_;
    const PassStyle &style_;
    FrameStack frames_;
    Progress progress_;
    int64_t work_ = 0;
    CurveBudget curves_;
};

}  // namespace

bool DrawEntities(TDXF &job, DrawBackend &out, const DxfDrawing &drawing,
                  const PlaneTransform &device, const DrawLimits &limits, const PassStyle &style) {
    bool finished;
    {
        DrawingPass pass(job, out, drawing, device, limits, style);
        finished = pass.Run();
    }
    return finished;
}

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device,
                  const DrawLimits &limits) {
    bool finished;
    {
        // On an early end the pass's frames go first, then the backend's
        // cache selects stock objects back and deletes its pens and brushes.
        GdiBackend gdi(dc);
        finished = DrawEntities(job, gdi, drawing, device, limits, PassStyle{});
    }
    // Reported once everything of the pass is released; not after a stop.
    if (finished && job.progress) job.progress(100);
}

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device) {
    DrawEntities(job, dc, drawing, device, DrawLimits{});
}

}  // namespace qz
