// The drawing pass: every node of the entity list in file order, blocks
// drawn in place of their INSERTs, depth first, through an explicit stack of
// frames (no recursion, so nesting depth costs heap, not stack).
//
// Points are mapped in doubles with the transform in force and reach GDI as
// integers truncated toward zero; values an int32 cannot hold are clamped
// first. Consecutive LINEs that meet need no MoveToEx: the pass remembers
// where the DC's current position stands. Progress is reported every
// entityCount / 20 nodes in steps of 5 percent, and a host answer of 0 ends
// the pass at once.
#include <cstdint>
#include <cstring>
#include <new>

#include "render/pen_cache.h"
#include "render/render.h"

namespace qz {
namespace {

// Clip precision of the text fonts: CLIP_LH_ANGLES | CLIP_TT_ALWAYS, so that
// turned text turns the same way whatever the coordinate system.
constexpr DWORD kTextClipPrecision = 0x10 | 0x20;

// Truncation toward zero with the far ends clamped (NaN goes to 0).
int32_t ToDeviceInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

POINT ToPoint(const Point2 &p) { return POINT{ToDeviceInt(p.x), ToDeviceInt(p.y)}; }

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
    DrawingPass(TDXF &job, HDC dc, const DxfDrawing &d, const PlaneTransform &device,
                const DrawLimits &limits)
        : job_(job), dc_(dc), d_(d), current_(device), limits_(limits), pens_(dc),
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
            const int32_t flags = pens_.FindPenEntry(*node, d_, frames_.Top());
            if (!progress_.Step()) return false;
            if (flags >= 0) Draw(*node);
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

    POINT Map(double x, double y) {
        Point2 p{x, y};
        ApplyTransform(&p, &p, current_, 1);
        return ToPoint(p);
    }

    void Draw(const EntityNode &node) {
        switch (node.kind) {
            case kPoint: DrawPoint(node.body.point); break;
            case kLine: DrawLine(node.body.line); break;
            case kPolyline: DrawPolyline(node.body.polyline); break;
            case kCircle: DrawCircle(node.body.circle); break;
            case kArc: DrawArc(node.body.arc); break;
            case kFace: DrawFace(node.body.face, false); break;
            case kSolid: DrawFace(node.body.face, true); break;
            case kText: DrawText(node.body.text); break;
            default: break;
        }
    }

    void DrawPoint(const PointBody &b) {
        pens_.SelectPen();
        const POINT p = Map(b.x, b.y);
        SetPixel(dc_, p.x, p.y, kAciColors[static_cast<size_t>(pens_.Front().colour)]);
    }

    void DrawLine(const LineBody &b) {
        pens_.SelectPen();
        const POINT from = Map(b.x1, b.y1), to = Map(b.x2, b.y2);
        if (to.x == last_.x && to.y == last_.y) {
            last_ = from;  // drawn backwards from where the last line ended
        } else {
            if (from.x != last_.x || from.y != last_.y) MoveToEx(dc_, from.x, from.y, nullptr);
            last_ = to;
        }
        LineTo(dc_, last_.x, last_.y);
    }

    // The vertices are mapped as pairs of doubles into one buffer and turned
    // into POINTs in place (a POINT is half the size of a pair, so each one
    // lands on bytes already read).
    void DrawPolyline(const PolylineBody &b) {
        const int32_t n = b.vertexCount;
        if (n <= 0 || static_cast<uint64_t>(n) > SIZE_MAX / sizeof(Point2)) return;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Point2) * size_t(n));
        if (!block) return;
        auto *bytes = static_cast<unsigned char *>(GlobalLock(block));
        if (bytes) {
            auto *pairs = reinterpret_cast<Point2 *>(bytes);
            int32_t filled = 0;
            for (const VertexBlock *vb = b.firstBlock; vb && filled < n; vb = vb->next) {
                const int32_t take = vb->count < n - filled ? vb->count : n - filled;
                if (take <= 0) continue;
                ApplyTransform(pairs + filled, vb->vertices, current_, take);
                filled += take;
            }
            for (int32_t i = 0; i < filled; ++i) {
                Point2 p;
                std::memcpy(&p, bytes + sizeof(Point2) * size_t(i), sizeof p);
                const POINT q = ToPoint(p);
                std::memcpy(bytes + sizeof(POINT) * size_t(i), &q, sizeof q);
            }
            pens_.SelectPen();
            Polyline(dc_, reinterpret_cast<const POINT *>(bytes), filled);
            GlobalUnlock(block);
        }
        GlobalFree(block);
    }

    struct IntBox {
        int32_t left, top, right, bottom;
    };
    // The circle's box, right and bottom one past the last pixel as Ellipse
    // and Arc want them.
    IntBox CircleRect(double cx, double cy, double r) {
        Box box;
        CircleBox(box, cx, cy, r, current_);
        const int32_t right = ToDeviceInt(box.xmax), bottom = ToDeviceInt(box.ymax);
        return IntBox{ToDeviceInt(box.xmin), ToDeviceInt(box.ymin),
                      right < 2147483647 ? right + 1 : right,
                      bottom < 2147483647 ? bottom + 1 : bottom};
    }

    void DrawCircle(const CircleBody &b) {
        pens_.SelectPen();
        pens_.UseNullBrush();
        const IntBox r = CircleRect(b.cx, b.cy, b.radius);
        Ellipse(dc_, r.left, r.top, r.right, r.bottom);
    }

    // GDI draws arcs counter-clockwise as seen on the device; a transform
    // that keeps the orientation of the drawing (determinant above 0) turns
    // the drawing's counter-clockwise arc into a clockwise one on a y-down
    // device, so its ends are handed over exchanged.
    void DrawArc(const ArcBody &b) {
        const IntBox r = CircleRect(b.cx, b.cy, b.radius);
        const double det = TransformDeterminant(current_);
        const POINT first = Map(b.startX, b.startY), second = Map(b.endX, b.endY);
        const POINT &start = det > 0.0 ? second : first;
        const POINT &end = det > 0.0 ? first : second;
        pens_.SelectPen();
        pens_.UseNullBrush();
        Arc(dc_, r.left, r.top, r.right, r.bottom, start.x, start.y, end.x, end.y);
    }

    void DrawFace(const FaceBody &b, bool filled) {
        Point2 corners[4];
        ApplyTransform(corners, b.corners, current_, 4);
        POINT p[4];
        for (int i = 0; i < 4; ++i) p[i] = ToPoint(corners[i]);
        const int n = (p[3].x == p[2].x && p[3].y == p[2].y) ? 3 : 4;
        pens_.SelectPen();
        if (filled)
            pens_.UseEntryBrush();
        else
            pens_.UseNullBrush();
        Polygon(dc_, p, n);
    }

    void DrawText(const TextBody &b) {
        pens_.SetTextColour();
        PlaneTransform t;
        ComposeTransforms(t, b.placement, current_);
        const int32_t height = ToDeviceInt(TextHeight(t));
        HFONT font = CreateFontA(height == -2147483647 - 1 ? 2147483647 : -height,
                                 ToDeviceInt(XAxisLength(t)),
                                 ToDeviceInt(TextAngle(t) * 10.0), 0, FW_NORMAL, 0, 0, 0,
                                 ANSI_CHARSET, OUT_TT_PRECIS, kTextClipPrecision, DRAFT_QUALITY,
                                 FF_SWISS | DEFAULT_PITCH, "Arial");
        const size_t length = std::strlen(b.text);
        const int count = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
        if (!font) {
            TextOutA(dc_, ToDeviceInt(t.e), ToDeviceInt(t.f), b.text, count);
            return;
        }
        HGDIOBJ previous = SelectObject(dc_, font);
        TextOutA(dc_, ToDeviceInt(t.e), ToDeviceInt(t.f), b.text, count);
        if (previous) SelectObject(dc_, previous);
        DeleteObject(font);
    }

    TDXF &job_;
    HDC dc_;
    const DxfDrawing &d_;
    PlaneTransform current_;
    const DrawLimits &limits_;
    // Declared before the frames: on an early end the frames go first, then
    // the cache selects stock objects back and deletes its pens and brushes.
    PenCache pens_;
    FrameStack frames_;
    Progress progress_;
    POINT last_{32767, 32767};
    int64_t work_ = 0;
};

}  // namespace

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device,
                  const DrawLimits &limits) {
    bool finished;
    {
        DrawingPass pass(job, dc, drawing, device, limits);
        finished = pass.Run();
    }
    // Reported once everything of the pass is released; not after a stop.
    if (finished && job.progress) job.progress(100);
}

void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device) {
    DrawEntities(job, dc, drawing, device, DrawLimits{});
}

}  // namespace qz
