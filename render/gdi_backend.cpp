// Figures to GDI calls. Coordinates reach GDI as integers truncated toward
// zero, values an int32 cannot hold clamped first. Pens and brushes come
// from the pass's cache, so that a run of figures of one style selects
// nothing twice. Consecutive lines that meet need no MoveToEx: the backend
// remembers where the DC's current position stands, and a line that ends
// where the last one ended is drawn backwards from there.
//
// Ellipses are GDI's axis-aligned ones, on the box around the centre with
// right and bottom one past the last pixel; a turned ellipse, which GDI
// cannot state, becomes a polyline. Text is one GDI font per run, sized
// as a cell: its height the cell height, its width the average character
// width, its escapement the baseline's angle.
#include "render/gdi_backend.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "drawing/aci_colors.h"
#include "drawing/text_codes.h"

namespace qz {
namespace {

// Clip precision of the text fonts: CLIP_LH_ANGLES | CLIP_TT_ALWAYS, so that
// turned text turns the same way whatever the coordinate system.
constexpr DWORD kTextClipPrecision = 0x10 | 0x20;
constexpr int32_t kIntMax = 2147483647;
constexpr int32_t kIntMin = -2147483647 - 1;

// Truncation toward zero with the far ends clamped (NaN goes to 0).
int32_t ToDeviceInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return kIntMax;
    if (v <= -2147483648.0) return kIntMin;
    return static_cast<int32_t>(v);
}

POINT ToPoint(const Point2 &p) { return POINT{ToDeviceInt(p.x), ToDeviceInt(p.y)}; }

int32_t OnePast(int32_t v) { return v < kIntMax ? v + 1 : v; }

bool SamePoint(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

// A POINT buffer freed with its owner; empty when it could not be had.
class PointBuffer {
public:
    explicit PointBuffer(size_t n) : points_(new (std::nothrow) POINT[n ? n : 1]) {}
    ~PointBuffer() { delete[] points_; }
    PointBuffer(const PointBuffer &) = delete;
    PointBuffer &operator=(const PointBuffer &) = delete;
    POINT *get() const { return points_; }

private:
    POINT *points_;
};

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

bool GdiBackend::SetStroke(const StrokeStyle &style) {
    const int32_t penStyle = style.dotted || style.dashCount > 0 ? PS_DOT : PS_SOLID;
    const int32_t width = style.width > 1.0 ? ToDeviceInt(style.width) : 1;
    // A colour given by its RGB alone (a true colour, a wipeout's
    // background) has no index; its pens are told apart by the RGB.
    if (style.colourIndex < 0) return pens_.FindPenEntry(-1, penStyle, width, style.rgb & 0xFFFFFF) >= 0;
    const int32_t colour = style.colourIndex <= 255 ? style.colourIndex : 7;
    const COLORREF rgb = colour == 7 && lightBackground_ ? RGB(0, 0, 0) : kAciColors[static_cast<size_t>(colour)];
    return pens_.FindPenEntry(colour, penStyle, width, rgb) >= 0;
}

void GdiBackend::DrawPoint(Point2 p) {
    pens_.SelectPen();
    const POINT q = ToPoint(p);
    SetPixel(dc_, q.x, q.y, pens_.Front().rgb);
}

void GdiBackend::DrawLine(Point2 from, Point2 to) {
    pens_.SelectPen();
    const POINT a = ToPoint(from), b = ToPoint(to);
    if (SamePoint(b, last_)) {
        last_ = a;  // drawn backwards from where the last line ended
    } else {
        if (!SamePoint(a, last_)) MoveToEx(dc_, a.x, a.y, nullptr);
        last_ = b;
    }
    LineTo(dc_, last_.x, last_.y);
}

// The points are turned into POINTs in place: a POINT is half the size of a
// pair of doubles, so each one lands on bytes already read.
void GdiBackend::DrawPolyline(Point2 *points, size_t count) {
    if (count > 0x7FFFFFFF) return;
    auto *bytes = reinterpret_cast<unsigned char *>(points);
    for (size_t i = 0; i < count; ++i) {
        Point2 p;
        std::memcpy(&p, bytes + sizeof(Point2) * i, sizeof p);
        const POINT q = ToPoint(p);
        std::memcpy(bytes + sizeof(POINT) * i, &q, sizeof q);
    }
    pens_.SelectPen();
    POINT none{};
    Polyline(dc_, count ? reinterpret_cast<const POINT *>(bytes) : &none, static_cast<int>(count));
}

// One ring is one Polygon. Several rings, which a 16-bit metafile cannot
// state as one figure, are joined into one polygon that returns to the
// first ring's start after each ring: under GDI's alternate filling the
// inner rings then stay holes, at the cost of seams drawn between rings.
void GdiBackend::DrawPolygon(const RingSet &rings, bool filled) {
    size_t total = 0;
    for (size_t r = 0; r < rings.ringCount; ++r) total += rings.ringSizes[r];
    if (total == 0 || total > 0x3FFFFFFF) return;
    const size_t slots = total + 2 * rings.ringCount;
    PointBuffer buffer(slots);
    if (!buffer.get()) return;
    POINT *p = buffer.get();
    size_t n = 0, at = 0;
    for (size_t r = 0; r < rings.ringCount; ++r) {
        const size_t size = rings.ringSizes[r];
        for (size_t i = 0; i < size; ++i) p[n++] = ToPoint(rings.points[at + i]);
        if (rings.ringCount > 1 && size > 0) {
            p[n++] = ToPoint(rings.points[at]);  // close this ring
            if (r > 0) p[n++] = p[0];            // and go back to the first
        }
        at += size;
    }
    // A last corner that lands on the one before adds nothing: three corners.
    if (n >= 2 && SamePoint(p[n - 1], p[n - 2])) --n;
    pens_.SelectPen();
    if (filled)
        pens_.UseEntryBrush();
    else
        pens_.UseNullBrush();
    Polygon(dc_, p, static_cast<int>(n));
}

void GdiBackend::DrawEllipse(const EllipseArc &arc) {
    if (arc.rotation != 0.0 && arc.rx != arc.ry) {
        DrawRotatedEllipse(arc);
        return;
    }
    const int32_t left = ToDeviceInt(arc.centre.x - arc.rx), top = ToDeviceInt(arc.centre.y - arc.ry);
    const int32_t right = OnePast(ToDeviceInt(arc.centre.x + arc.rx));
    const int32_t bottom = OnePast(ToDeviceInt(arc.centre.y + arc.ry));
    if (arc.whole) {
        pens_.SelectPen();
        pens_.UseNullBrush();
        Ellipse(dc_, left, top, right, bottom);
        return;
    }
    const POINT start = ToPoint(arc.from), end = ToPoint(arc.to);
    pens_.SelectPen();
    pens_.UseNullBrush();
    Arc(dc_, left, top, right, bottom, start.x, start.y, end.x, end.y);
}

// A turned ellipse as a polyline of 64 chords per turn, counter-clockwise
// as seen (the parameter decreasing, since y points down).
void GdiBackend::DrawRotatedEllipse(const EllipseArc &arc) {
    const double cr = std::cos(arc.rotation), sr = std::sin(arc.rotation);
    auto paramOf = [&](Point2 p) {
        const double dx = p.x - arc.centre.x, dy = p.y - arc.centre.y;
        const double u = (dx * cr + dy * sr) / (arc.rx != 0.0 ? arc.rx : 1.0);
        const double v = (-dx * sr + dy * cr) / (arc.ry != 0.0 ? arc.ry : 1.0);
        return std::atan2(v, u);
    };
    double t0 = 0.0, sweep = kTwoPi;
    if (!arc.whole) {
        t0 = paramOf(arc.from);
        sweep = t0 - paramOf(arc.to);
        if (sweep <= 0.0) sweep += kTwoPi;
    }
    constexpr int kChordsPerTurn = 64;
    const int chords = static_cast<int>(std::ceil(sweep / kTwoPi * kChordsPerTurn));
    Point2 points[kChordsPerTurn + 1];
    for (int i = 0; i <= chords; ++i) {
        const double t = t0 - sweep * i / chords;
        const double x = arc.rx * std::cos(t), y = arc.ry * std::sin(t);
        points[i] = Point2{arc.centre.x + x * cr - y * sr, arc.centre.y + x * sr + y * cr};
    }
    DrawPolyline(points, static_cast<size_t>(chords) + 1);
}

namespace {

// The GDI font of a run: its height the cell height, its width the cell's
// x axis, its escapement the baseline's angle.
HFONT RunFont(const TextRun &run) {
    const PlaneTransform &t = run.cell;
    const int32_t height = ToDeviceInt(TextHeight(t));
    return CreateFontA(height == kIntMin ? kIntMax : -height, ToDeviceInt(XAxisLength(t)),
                       ToDeviceInt(TextAngle(t) * 10.0), 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                       OUT_TT_PRECIS, kTextClipPrecision, DRAFT_QUALITY, FF_SWISS | DEFAULT_PITCH,
                       run.face);
}

// GDI's A calls take single-byte text: UTF-8 runs are turned into
// windows-1252 in `bytes`.
const char *SingleByteText(const TextRun &run, std::string &bytes, int &count) {
    const char *text = run.text;
    size_t length = run.length;
    if (run.utf8) {
        bytes = Windows1252FromUtf8(std::string(run.text, run.length));
        text = bytes.c_str();
        length = bytes.size();
    }
    count = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    return text;
}

}  // namespace

double GdiBackend::TextAdvance(const TextRun &run) {
    const double unit = std::hypot(run.cell.a, run.cell.b);
    HFONT font = RunFont(run);
    if (!font || !(unit > 0.0)) {
        if (font) DeleteObject(font);
        return -1.0;
    }
    std::string bytes;
    int count = 0;
    const char *text = SingleByteText(run, bytes, count);
    HGDIOBJ previous = SelectObject(dc_, font);
    SIZE extent{};
    const BOOL measured = GetTextExtentPoint32A(dc_, text, count, &extent);
    if (previous) SelectObject(dc_, previous);
    DeleteObject(font);
    return measured ? extent.cx / unit : -1.0;
}

void GdiBackend::DrawTextRun(const TextRun &run) {
    pens_.SetTextColour();
    const PlaneTransform &t = run.cell;
    HFONT font = RunFont(run);
    std::string bytes;
    int count = 0;
    const char *text = SingleByteText(run, bytes, count);
    HGDIOBJ previous = font ? SelectObject(dc_, font) : nullptr;
    Point2 origin{t.e, t.f};
    if (!run.classicCell && run.anchorX != 0.0) origin = AnchoredOrigin(run, text, count);
    TextOutA(dc_, ToDeviceInt(origin.x), ToDeviceInt(origin.y), text, count);
    if (previous) SelectObject(dc_, previous);
    if (font) DeleteObject(font);
}

// The origin of a run that is not left-aligned: moved back along its
// baseline by the share of its advance the anchor asks, as the selected
// font measures it.
Point2 GdiBackend::AnchoredOrigin(const TextRun &run, const char *text, int count) {
    const PlaneTransform &t = run.cell;
    SIZE extent{};
    if (!GetTextExtentPoint32A(dc_, text, count, &extent)) return Point2{t.e, t.f};
    const double unit = std::hypot(t.a, t.b);
    if (!(unit > 0.0)) return Point2{t.e, t.f};
    const double shift = run.anchorX * extent.cx / unit;
    return Point2{t.e - shift * t.a, t.f - shift * t.b};
}

// A metafile picture is cut to its window when it is played; no figure the
// classic pass draws asks for more, so clips are not recorded.
void GdiBackend::PushClip(const Box &) {}
void GdiBackend::PopClip() {}

}  // namespace qz
