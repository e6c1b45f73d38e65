// Rasterising in device pixels.
//
// Lines: the pixel at major-axis step t lies at the start plus t along the
// major axis and round(t * minor / major) along the minor one, halves
// rounding towards -infinity whichever way the line runs (the octant bias
// of GDI's Bresenham lines); the last pixel is left out, as GDI does for
// cosmetic pens. The visible range of t is found directly on the major
// axis and by binary search on the (monotonic) minor one, so a segment
// reaching far outside costs only its visible pixels.
//
// Polygons: one scan line per visible row; every edge that spans the row
// gives a crossing, and the pixels between the 1st and 2nd, 3rd and 4th...
// crossings are filled (even-odd), each taken when its top-left corner is
// inside, which leaves out the right and bottom edges.
//
// Ellipses: the outline is stepped as GDI steps it. One quarter is walked
// from the end of the horizontal axis to the end of the vertical one, each
// step to the next column, the next row or both chosen by the sign of the
// implicit function's error (Zingl's integer ellipse walk); the quarter is
// mirrored into the box's four corners and the quarters' ends are joined
// by straight runs, which have length only when the ellipse's mapped size
// falls a pixel short of its mapped box. Ellipses at most 2 pixels wide
// are their box's columns whole, and a one-pixel box draws nothing. The
// fill is what lies between a row's outline pixels. The walk costs the
// box's width plus height, so a box larger than kMostSteppedSide on a
// side instead takes a per-row formula: the span of pixel centres inside
// the ellipse that touches the box's inner edges, the outline being the
// part of a row's span not covered by both neighbouring rows' spans; it
// may differ from the walk by a pixel here and there. Dash patterns follow
// the outline's length measured in pixel steps (the larger of the x and y
// travel), which has a closed form per quadrant.
//
// Wide pens: a pen wider than a pixel stamps a square of its width at each
// point of a figure, reaching half its width up and left of the point.
// Past 16 pixels the squares of a figure are painted as one union, row by
// row, so that each pixel is written once however wide the pen.
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace qz::gdi {
namespace {

__extension__ typedef __int128 Wide;

int64_t FloorDiv(Wide num, Wide den) {  // den > 0
    // Most quotients are of 64-bit numbers, which the processor divides
    // itself; a 128-bit division is a library call many times slower.
    constexpr Wide kNarrowMin = std::numeric_limits<int64_t>::min();
    constexpr Wide kNarrowMax = std::numeric_limits<int64_t>::max();
    if (num >= kNarrowMin && num <= kNarrowMax && den <= kNarrowMax) {
        const auto n = int64_t(num), d = int64_t(den);
        const int64_t q = n / d;
        return n % d != 0 && n < 0 ? q - 1 : q;
    }
    Wide q = num / den;
    if ((num % den) != 0 && num < 0) --q;
    return int64_t(q);
}

// num / den rounded to the nearest integer, halves downwards (den > 0).
int64_t RoundHalfDown(Wide num, int64_t den) { return FloorDiv(2 * num + den - 1, Wide(2) * den); }

// Every dash pattern's period divides this, so phases can be kept below it.
constexpr int64_t kPhaseCycle = 720;

void AdvancePhase(Stroke &pen, int64_t steps) { pen.phase = (pen.phase + steps % kPhaseCycle) % kPhaseCycle; }

bool PatternOn(const std::vector<int> &runs, int64_t position) {
    int64_t period = 0;
    for (int r : runs) period += r;
    int64_t p = position % period;
    if (p < 0) p += period;
    for (size_t i = 0; i < runs.size(); ++i) {
        if (p < runs[i]) return i % 2 == 0;
        p -= runs[i];
    }
    return true;
}

// Pens up to this wide stamp their square at each point of a figure; a
// wider pen's points are gathered over the figure and their squares
// painted as one union (WideFigure).
constexpr int kWidestStampingPen = 16;

// Gathered points are painted and let go whenever this many are held, so
// that a figure of any length holds a bounded number.
constexpr size_t kMostGatheredPoints = size_t(1) << 20;

// Paints the union of the width x width squares a pen stamps at the points
// (each reaching width / 2 up and left of its point), clipped to the
// surface, and empties `points`. A point row's squares cover the same
// rows, and their columns merge into runs; a run counts over its columns
// from its first row to its last, and each row paints the columns some run
// covers, so every pixel of the union is written once.
void PaintSquareUnion(Surface &s, std::vector<DevicePoint> &points, int64_t width, uint32_t colour) {
    struct Run {
        int64_t y, top, bottom, left, right;
    };
    std::sort(points.begin(), points.end(),
              [](const DevicePoint &a, const DevicePoint &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    const int64_t half = width / 2;
    std::vector<Run> runs;
    int64_t left = INT64_MAX, right = INT64_MIN;
    for (const DevicePoint &p : points) {
        const int64_t top = std::max<int64_t>(p.y - half, 0);
        const int64_t bottom = std::min<int64_t>(p.y - half + width - 1, int64_t(s.height) - 1);
        const int64_t l = std::max<int64_t>(p.x - half, 0);
        const int64_t r = std::min<int64_t>(p.x - half + width - 1, int64_t(s.width) - 1);
        if (top > bottom || l > r) continue;
        left = std::min(left, l);
        right = std::max(right, r);
        if (!runs.empty() && runs.back().y == p.y && l <= runs.back().right + 1) {
            runs.back().right = std::max(runs.back().right, r);
            continue;
        }
        runs.push_back({p.y, top, bottom, l, r});
    }
    points.clear();
    if (runs.empty()) return;
    // Runs come in point-row order, in which their first and last rows
    // never decrease: they start and stop counting in that order.
    std::vector<int32_t> cover(size_t(right - left + 1), 0);
    auto count = [&](const Run &run, int32_t by) {
        for (int64_t x = run.left; x <= run.right; ++x) cover[size_t(x - left)] += by;
    };
    size_t started = 0, stopped = 0;
    for (int64_t y = runs.front().top; stopped < runs.size(); ++y) {
        while (started < runs.size() && runs[started].top == y) count(runs[started++], 1);
        for (int64_t x = left; x <= right;) {
            if (cover[size_t(x - left)] == 0) {
                ++x;
                continue;
            }
            const int64_t from = x;
            while (x <= right && cover[size_t(x - left)] != 0) ++x;
            s.Span(y, from, x - 1, colour);
        }
        while (stopped < started && runs[stopped].bottom == y) count(runs[stopped++], -1);
    }
}

// One figure drawn with a wide solid pen: its points are gathered while it
// is stepped, and Paint() paints their squares' union. Stamping a square
// at every point writes each pixel about `width` times, since neighbouring
// squares overlap almost wholly, and a pen as wide as the surface would
// rewrite the whole surface at every point: a line across it with such a
// pen took a second. The squares are all of the pen's colour, so only
// their union shows. The segments of a polyline gather into the outer
// figure's points.
class WideFigure {
public:
    WideFigure(Surface &s, Stroke &pen, bool gather = true) : s_(s), pen_(pen) {
        if (gather && pen.width > kWidestStampingPen && !pen.dashes && !pen.gathered) pen.gathered = &points_;
    }
    ~WideFigure() {
        if (pen_.gathered == &points_) pen_.gathered = nullptr;
    }
    WideFigure(const WideFigure &) = delete;
    WideFigure &operator=(const WideFigure &) = delete;

    void Paint() {
        if (pen_.gathered != &points_) return;
        PaintSquareUnion(s_, points_, pen_.width, pen_.colour);
        pen_.gathered = nullptr;
    }

private:
    Surface &s_;
    Stroke &pen_;
    std::vector<DevicePoint> points_;
};

// Plots one pen pixel at a position along the figure.
void PenPixel(Surface &s, const Stroke &pen, int64_t x, int64_t y, int64_t position) {
    bool on = !pen.dashes || PatternOn(*pen.dashes, position);
    if (!on && !pen.opaqueGaps) return;
    uint32_t colour = on ? pen.colour : pen.gapColour;
    if (pen.width <= 1) {
        s.Plot(x, y, colour);
        return;
    }
    if (pen.gathered) {
        pen.gathered->push_back({x, y});
        if (pen.gathered->size() >= kMostGatheredPoints) PaintSquareUnion(s, *pen.gathered, pen.width, colour);
        return;
    }
    // Only the rows of the square that fall on the surface are visited, so
    // a pen far wider than the surface costs its visible part.
    const int64_t half = pen.width / 2;
    const int64_t top = std::max<int64_t>(y - half, 0);
    const int64_t bottom = std::min<int64_t>(y - half + pen.width, int64_t(s.height));
    for (int64_t yy = top; yy < bottom; ++yy) s.Span(yy, x - half, x - half + pen.width - 1, colour);
}

// Last t in [lo, hi] for which test holds, given test holds for a prefix.
template <class Test>
int64_t LastTrue(int64_t lo, int64_t hi, Test test) {
    int64_t answer = lo - 1;
    while (lo <= hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (test(mid)) {
            answer = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return answer;
}

}  // namespace

uint32_t Surface::Mono(uint32_t colour) {
    auto d = [](uint32_t a, uint32_t b) {
        int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
        int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
        int db = int(a & 0xFF) - int(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    return d(colour, 0) <= d(colour, 0xFFFFFF) ? 0 : 0xFFFFFF;
}

const std::vector<int> *DashPattern(unsigned penStyle) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (penStyle) {
    case 1: return &dash;
    case 2: return &dot;
    case 3: return &dashDot;
    case 4: return &dashDotDot;
    default: return nullptr;
    }
}

namespace {

// The pen's pixels of a segment, its last one left out.
void StepLine(Surface &s, Stroke &pen, DevicePoint a, DevicePoint b) {
    int64_t dx = b.x - a.x, dy = b.y - a.y;
    int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0) return;
    bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t major0 = xMajor ? a.x : a.y, minor0 = xMajor ? a.y : a.x;
    int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    int64_t minorDelta = xMajor ? dy : dx;
    int64_t margin = pen.width / 2 + 1;
    int64_t majorLimit = (xMajor ? s.width : s.height) + margin;
    int64_t minorLimit = (xMajor ? s.height : s.width) + margin;

    // Steps whose major coordinate lies in [-margin, majorLimit).
    int64_t t0, t1;
    if (majorStep > 0) {
        t0 = -margin - major0;
        t1 = majorLimit - 1 - major0;
    } else {
        t0 = major0 - (majorLimit - 1);
        t1 = major0 + margin;
    }
    t0 = std::max<int64_t>(t0, 0);
    t1 = std::min<int64_t>(t1, n - 1);
    if (t0 > t1) {
        AdvancePhase(pen, n);
        return;
    }
    auto minorAt = [&](int64_t t) { return minor0 + RoundHalfDown(Wide(minorDelta) * t, n); };
    // The minor coordinate is monotonic in t and stays between the ends'
    // own: a line whose ends lie within the limits needs no trimming.
    // Otherwise the range is trimmed at both ends by bisection.
    const bool minorInside = std::min(minor0, minor0 + minorDelta) >= -margin &&
                             std::max(minor0, minor0 + minorDelta) < minorLimit;
    if (!minorInside && minorDelta >= 0) {
        int64_t firstIn = LastTrue(t0, t1, [&](int64_t t) { return minorAt(t) < -margin; }) + 1;
        int64_t lastIn = LastTrue(t0, t1, [&](int64_t t) { return minorAt(t) < minorLimit; });
        t0 = firstIn;
        t1 = lastIn;
    } else if (!minorInside) {
        int64_t firstIn = LastTrue(t0, t1, [&](int64_t t) { return minorAt(t) >= minorLimit; }) + 1;
        int64_t lastIn = LastTrue(t0, t1, [&](int64_t t) { return minorAt(t) >= -margin; });
        t0 = firstIn;
        t1 = lastIn;
    }
    // minorAt(t) is floor(N / D) with N = 2 minorDelta t + n - 1 and D = 2n;
    // along the steps N grows by 2 minorDelta, so the quotient and its
    // remainder are carried from step to step instead of divided anew.
    if (t0 <= t1) {
        const Wide den = Wide(2) * n;
        const Wide step = Wide(2) * minorDelta;
        const Wide first = step * t0 + n - 1;
        int64_t quotient = FloorDiv(first, den);
        Wide remainder = first - Wide(quotient) * den;
        const int64_t stepQuotient = FloorDiv(step, den);
        const Wide stepRemainder = step - Wide(stepQuotient) * den;
        for (int64_t t = t0;; ++t) {
            const int64_t major = major0 + majorStep * t, minor = minor0 + quotient;
            PenPixel(s, pen, xMajor ? major : minor, xMajor ? minor : major, pen.phase + t);
            if (t == t1) break;
            quotient += stepQuotient;
            remainder += stepRemainder;
            if (remainder >= den) {
                remainder -= den;
                ++quotient;
            }
        }
    }
    AdvancePhase(pen, n);
}

// The segments joining the points in turn.
void StepOpen(Surface &s, Stroke &pen, const DevicePoint *points, size_t count) {
    for (size_t i = 1; i < count; ++i) StepLine(s, pen, points[i - 1], points[i]);
}

}  // namespace

void StrokeLine(Surface &s, Stroke &pen, DevicePoint a, DevicePoint b) {
    WideFigure figure(s, pen);
    StepLine(s, pen, a, b);
    figure.Paint();
}

void StrokeOpen(Surface &s, Stroke &pen, const DevicePoint *points, size_t count) {
    WideFigure figure(s, pen);
    StepOpen(s, pen, points, count);
    figure.Paint();
}

void StrokeClosed(Surface &s, Stroke &pen, const DevicePoint *points, size_t count) {
    if (count < 2) return;
    WideFigure figure(s, pen);
    StepOpen(s, pen, points, count);
    StepLine(s, pen, points[count - 1], points[0]);
    figure.Paint();
}

void FillPolygon(Surface &s, const DevicePoint *points, size_t count, uint32_t colour) {
    if (count < 3) return;
    int64_t top = points[0].y, bottom = points[0].y;
    for (size_t i = 1; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom - 1, s.height - 1);
    std::vector<int64_t> crossings;
    for (int64_t y = y0; y <= y1; ++y) {
        crossings.clear();
        for (size_t i = 0; i < count; ++i) {
            DevicePoint p = points[i], q = points[(i + 1) % count];
            if (p.y == q.y) continue;
            if (p.y > q.y) std::swap(p, q);
            if (y < p.y || y >= q.y) continue;
            Wide den = q.y - p.y;
            Wide num = Wide(p.x) * den + Wide(y - p.y) * (q.x - p.x);
            crossings.push_back(FloorDiv(num + den - 1, den));  // first pixel at or right of it
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            s.Span(y, crossings[i], crossings[i + 1] - 1, colour);
    }
}

void FillBox(Surface &s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t colour) {
    int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(bottom - 1, s.height - 1);
    for (int64_t y = y0; y <= y1; ++y) s.Span(y, left, right - 1, colour);
}

namespace {

struct EllipseShape {
    long double cx, cy;  // centre, in pixel coordinates
    long double rx, ry;  // radii reaching the box's outer pixel edges
    int64_t top, bottom;  // rows, inclusive
    long double quadrant;  // outline length of a quarter, in pixel steps
    long double xTurn, yTurn;  // where the outline's slope is 45 degrees

    EllipseShape(DevicePoint tl, DevicePoint br) {
        cx = (tl.x + br.x - 1) / 2.0L;
        cy = (tl.y + br.y - 1) / 2.0L;
        rx = (br.x - tl.x) / 2.0L;
        ry = (br.y - tl.y) / 2.0L;
        top = tl.y;
        bottom = br.y - 1;
        long double a = std::max(rx - 0.5L, 0.0L), b = std::max(ry - 0.5L, 0.0L);
        long double h = std::sqrt(a * a + b * b);
        quadrant = h;
        xTurn = h > 0 ? a * a / h : 0;
        yTurn = h > 0 ? b * b / h : 0;
    }

    bool Row(int64_t y, int64_t &left, int64_t &right) const {
        if (y < top || y > bottom) return false;
        long double d = (y - cy) / ry;
        long double rest = 1.0L - d * d;
        if (rest < 0) return false;
        long double half = rx * std::sqrt(rest);
        left = int64_t(std::ceil(cx - half));
        right = int64_t(std::floor(cx + half));
        return left <= right;
    }

    // Position along the outline, counter-clockwise from the rightmost point.
    long double Position(int64_t x, int64_t y) const {
        long double dx = x - cx, dy = cy - y;
        long double ax = std::fabs(dx), ay = std::fabs(dy);
        long double f = ay < yTurn ? ay : yTurn + (xTurn - ax);
        f = std::clamp(f, 0.0L, quadrant);
        if (dx >= 0 && dy >= 0) return f;
        if (dx < 0 && dy >= 0) return 2 * quadrant - f;
        if (dx < 0) return 2 * quadrant + f;
        return 4 * quadrant - f;
    }
};

// Calls visit(y, left, right) for the outline pieces and fill(y, l, r) for
// the interior of every row that can reach the visible rows.
template <class Outline, class Inside>
void WalkEllipse(const Surface &s, const EllipseShape &e, int64_t margin, Outline outline,
                 Inside inside) {
    int64_t y0 = std::max<int64_t>(e.top, -margin);
    int64_t y1 = std::min<int64_t>(e.bottom, s.height - 1 + margin);
    for (int64_t y = y0; y <= y1; ++y) {
        int64_t l, r;
        if (!e.Row(y, l, r)) continue;
        int64_t ul = 0, ur = -1, dl = 0, dr = -1;
        bool up = e.Row(y - 1, ul, ur), down = e.Row(y + 1, dl, dr);
        int64_t il = std::max(ul, dl), ir = std::min(ur, dr);
        if (!up || !down || il > ir) {
            outline(y, l, r);
            continue;
        }
        int64_t leftEnd = std::max(l, il - 1), rightStart = std::min(r, ir + 1);
        if (leftEnd >= rightStart - 1) {
            outline(y, l, r);
            continue;
        }
        outline(y, l, leftEnd);
        outline(y, rightStart, r);
        inside(y, leftEnd + 1, rightStart - 1);
    }
}

// Boxes up to this many pixels on a side are stepped; the walk then takes
// at most twice this many steps.
constexpr int64_t kMostSteppedSide = int64_t(1) << 15;

// The lower right quarter of a width x height ellipse (width > 0, height
// > 0), in its own coordinates, from the end of the horizontal axis
// (width - 1, height / 2) down to the end of the vertical one; each point
// touches the one before. visit(x, y) is called for each point in turn.
template <class Visit>
void StepQuarter(int64_t width, int64_t height, Visit visit) {
    int64_t a = width - 1, b = height - 1, odd = b & 1;
    int64_t dx = 4 * b * b * (1 - a), dy = 4 * a * a * (1 + odd);
    int64_t err = dx + dy + a * a * odd;
    int64_t x = a, y = height / 2;
    while (x >= width / 2) {
        visit(x, y);
        int64_t e2 = 2 * err;
        if (e2 >= dx) {
            --x;
            err += dx += 8 * b * b;
        }
        if (e2 <= dy) {
            ++y;
            err += dy += 8 * a * a;
        }
    }
}

// The quarter's points, kept for the arcs that index them.
std::vector<DevicePoint> QuarterSteps(int64_t width, int64_t height) {
    std::vector<DevicePoint> points;
    points.reserve(size_t(width - width / 2 + height - height / 2 + 2));  // the walk's most steps
    StepQuarter(width, height, [&](int64_t x, int64_t y) { points.push_back({x, y}); });
    return points;
}

// Every point of the left half of a stepped ellipse's outline, each passed
// to mark(x, y) (some more than once); the right half mirrors them about
// the box's centre column, x + mirror(x) == tl.x + br.x - 1. The lower
// right quarter is stepped from its rightmost point down to its lowest, in
// the ellipse's own coordinates, placed in the box's corners and mirrored
// to the left half and to the upper rows; the quarters' ends are joined by
// straight runs, which is how axes shorter than the box (a rounded
// rectangle's corners) become straight edges.
template <class Mark>
void StepLeftHalf(DevicePoint tl, DevicePoint br, DevicePoint axes, Mark mark) {
    int64_t boxWidth = br.x - tl.x, boxHeight = br.y - tl.y;
    int64_t width = std::clamp<int64_t>(axes.x, 1, boxWidth);
    int64_t height = std::clamp<int64_t>(axes.y, 1, boxHeight);
    if (boxWidth == 1 && boxHeight == 1) return;  // GDI leaves a one-pixel ellipse out
    if (width <= 2) {  // too narrow to step: both columns whole
        for (int64_t y = tl.y; y < br.y; ++y) mark(tl.x, y);
        return;
    }
    const int64_t firstY = height / 2;  // the walk starts at (width - 1, height / 2)
    for (int64_t row = tl.y + height - 1 - firstY; row < br.y - height + firstY; ++row) mark(tl.x, row);
    DevicePoint last{};
    StepQuarter(width, height, [&](int64_t x, int64_t y) {
        int64_t left = tl.x + width - 1 - x;
        mark(left, br.y - height + y);
        mark(left, tl.y + height - 1 - y);
        last = {x, y};
    });
    const int64_t middle = (tl.x + br.x - 1) >> 1;
    for (int64_t across = tl.x + width - 1 - last.x; across <= middle; ++across) {
        mark(across, br.y - height + last.y);
        mark(across, tl.y + height - 1 - last.y);
    }
}

// The outline of the left half of every row of a stepped ellipse, as the
// span its points cover (a row's points are always contiguous, since the
// quarter's steps move by at most one in each direction). The rows of a
// box up to kInlineRows high are kept in the object itself, so that the
// many small ellipses of a drawing cost no allocation; taller boxes take a
// block of their own.
class SteppedEllipse {
public:
    int64_t top = 0;
    int64_t mirror = 0;  // x + mirror(x) for the two halves

    static bool Fits(DevicePoint tl, DevicePoint br) {
        return br.x - tl.x <= kMostSteppedSide && br.y - tl.y <= kMostSteppedSide;
    }

    SteppedEllipse(DevicePoint tl, DevicePoint br, DevicePoint axes) : top(tl.y), mirror(tl.x + br.x - 1) {
        rows_ = size_t(br.y - tl.y);
        if (rows_ > kInlineRows) {
            heap_.reset(new int64_t[2 * rows_]);
            lo_ = heap_.get();
        } else {
            lo_ = inline_;
        }
        hi_ = lo_ + rows_;
        std::fill(lo_, hi_, std::numeric_limits<int64_t>::max());
        std::fill(hi_, hi_ + rows_, std::numeric_limits<int64_t>::min());
        StepLeftHalf(tl, br, axes, [this](int64_t x, int64_t y) { Mark(x, y); });
    }
    SteppedEllipse(const SteppedEllipse &) = delete;
    SteppedEllipse &operator=(const SteppedEllipse &) = delete;

    size_t Rows() const { return rows_; }
    int64_t Lo(size_t row) const { return lo_[row]; }
    int64_t Hi(size_t row) const { return hi_[row]; }

private:
    static constexpr size_t kInlineRows = 512;

    void Mark(int64_t x, int64_t y) {
        if (y < top || y - top >= int64_t(rows_)) return;
        size_t row = size_t(y - top);
        lo_[row] = std::min(lo_[row], x);
        hi_[row] = std::max(hi_[row], x);
    }

    size_t rows_ = 0;
    int64_t *lo_ = nullptr;  // per row from top: left-half span, lo > hi when empty
    int64_t *hi_ = nullptr;
    std::unique_ptr<int64_t[]> heap_;
    int64_t inline_[2 * kInlineRows];
};

// A hollow stepped ellipse in one colour: its outline is exactly its
// points and their mirror images, so they are written as they are stepped,
// with no rows to gather. A box wholly on the surface needs no clipping.
void PlotSteppedOutline(Surface &s, DevicePoint tl, DevicePoint br, DevicePoint axes, uint32_t colour) {
    if (s.mono) colour = Surface::Mono(colour);
    const int64_t mirror = tl.x + br.x - 1;
    uint32_t *pixels = s.pixels;
    const size_t stride = size_t(s.width);
    if (tl.x >= 0 && tl.y >= 0 && br.x <= s.width && br.y <= s.height) {
        StepLeftHalf(tl, br, axes, [&](int64_t x, int64_t y) {
            uint32_t *row = pixels + size_t(y) * stride;
            row[x] = colour;
            row[mirror - x] = colour;
        });
        return;
    }
    if (br.x <= 0 || br.y <= 0 || tl.x >= s.width || tl.y >= s.height) return;
    StepLeftHalf(tl, br, axes, [&](int64_t x, int64_t y) {
        if (y < 0 || y >= s.height) return;
        uint32_t *row = pixels + size_t(y) * stride;
        if (x >= 0 && x < s.width) row[x] = colour;
        if (mirror - x >= 0 && mirror - x < s.width) row[mirror - x] = colour;
    });
}

template <class Outline, class Inside>
void WalkSteppedEllipse(const Surface &s, const SteppedEllipse &e, int64_t margin, Outline outline,
                        Inside inside) {
    int64_t y0 = std::max<int64_t>(e.top, -margin);
    int64_t y1 = std::min<int64_t>(e.top + int64_t(e.Rows()) - 1, s.height - 1 + margin);
    for (int64_t y = y0; y <= y1; ++y) {
        size_t row = size_t(y - e.top);
        int64_t lo = e.Lo(row), hi = e.Hi(row);
        if (lo > hi) continue;
        int64_t innerRight = e.mirror - hi, outerRight = e.mirror - lo;
        if (hi + 1 >= innerRight) {
            outline(y, lo, outerRight);
            continue;
        }
        outline(y, lo, hi);
        outline(y, innerRight, outerRight);
        inside(y, hi + 1, innerRight - 1);
    }
}

// The stepped walk for a box that allows it, the per-row formula otherwise.
template <class Outline, class Inside>
void WalkAnyEllipse(const Surface &s, DevicePoint tl, DevicePoint br, DevicePoint axes,
                    const EllipseShape &e, int64_t margin, Outline outline, Inside inside) {
    if (SteppedEllipse::Fits(tl, br))
        WalkSteppedEllipse(s, SteppedEllipse(tl, br, axes), margin, outline, inside);
    else
        WalkEllipse(s, e, margin, outline, inside);
}

// An ellipse whose pen has a pattern or is wide: the pattern is placed by
// each outline pixel's position along the outline, and a wide pen stamps
// its square there. The squares are painted as one union only without a
// fill: each row's fill goes over the squares stamped before it and under
// those stamped after, so with a fill the order shows.
void WalkWithPen(Surface &s, DevicePoint tl, DevicePoint br, DevicePoint axes, const EllipseShape &e,
                 int64_t margin, Stroke &pen, const uint32_t *fill) {
    WideFigure figure(s, pen, fill == nullptr);
    WalkAnyEllipse(
        s, tl, br, axes, e, margin,
        [&](int64_t y, int64_t l, int64_t r) {
            l = std::max(l, -margin);
            r = std::min<int64_t>(r, s.width - 1 + margin);
            for (int64_t x = l; x <= r; ++x)
                PenPixel(s, pen, x, y, pen.dashes ? int64_t(std::llround(e.Position(x, y))) : 0);
        },
        [&](int64_t y, int64_t l, int64_t r) {
            if (fill) s.Span(y, l, r, *fill);
        });
    figure.Paint();
}

bool NormaliseBox(DevicePoint &tl, DevicePoint &br) {
    if (tl.x > br.x) std::swap(tl.x, br.x);
    if (tl.y > br.y) std::swap(tl.y, br.y);
    return br.x > tl.x && br.y > tl.y;
}

}  // namespace

void DrawEllipse(Surface &s, DevicePoint tl, DevicePoint br, DevicePoint axes, Stroke *pen,
                 const uint32_t *fill) {
    if (!NormaliseBox(tl, br)) return;
    const bool thinSolid = pen && !pen->dashes && pen->width <= 1;
    if (thinSolid && !fill && SteppedEllipse::Fits(tl, br)) {
        PlotSteppedOutline(s, tl, br, axes, pen->colour);
        return;
    }
    EllipseShape e(tl, br);
    int64_t margin = pen ? pen->width / 2 + 1 : 0;
    // A solid pen has no pattern to place: a thin one draws each outline
    // piece as a span, as the fill draws the inside, and the walk runs
    // with nothing but spans in it.
    if (!pen || thinSolid) {
        const uint32_t *outline = pen ? &pen->colour : fill;
        WalkAnyEllipse(
            s, tl, br, axes, e, margin,
            [&](int64_t y, int64_t l, int64_t r) {
                if (outline) s.Span(y, l, r, *outline);
            },
            [&](int64_t y, int64_t l, int64_t r) {
                if (fill) s.Span(y, l, r, *fill);
            });
        return;
    }
    WalkWithPen(s, tl, br, axes, e, margin, *pen, fill);
}

namespace {

// Where a radial from the centre, given with y upwards, meets the outline
// counted in quarter-points counter-clockwise from the right end of the
// horizontal axis: the first point on or past it. The quarter's points
// are relative to the centre, y upwards in the first quadrant.
int64_t MeetRadial(const std::vector<DevicePoint> &q, Wide x, Wide y) {
    int64_t count = int64_t(q.size()), i = 0;
    auto qx = [&](int64_t k) { return Wide(q[size_t(k)].x); };
    auto qy = [&](int64_t k) { return Wide(q[size_t(k)].y); };
    if (y >= 0 && x >= 0) {
        while (i < count && qx(i) * y > qy(i) * x) ++i;
        return i;
    }
    if (y >= 0) {
        while (i < count && qx(i) * y >= qy(i) * -x) ++i;
        return 2 * count - i;
    }
    if (x >= 0) {
        while (i < count && qx(i) * -y > qy(i) * x) ++i;
        return 4 * count - i;
    }
    while (i < count && qx(i) * -y >= qy(i) * -x) ++i;
    return 2 * count + i;
}

// An arc as GDI steps it: the stepped outline's points, counter-clockwise
// from the first on or past the start radial to the last before the end
// radial, joined as a figure whose last point is left out.
void StepArc(Surface &s, DevicePoint tl, DevicePoint br, DevicePoint start, DevicePoint end,
             Stroke &pen) {
    int64_t width = br.x - tl.x, height = br.y - tl.y;
    std::vector<DevicePoint> q = QuarterSteps(width, height);
    for (DevicePoint &p : q) p = {p.x - width / 2, p.y - height / 2};
    int64_t count = int64_t(q.size());
    int64_t cx = tl.x + width / 2, cy = tl.y + height / 2;
    int64_t from = MeetRadial(q, Wide(start.x) - cx, Wide(cy) - start.y);
    int64_t to = MeetRadial(q, Wide(end.x) - cx, Wide(cy) - end.y);
    if (to <= from) to += 4 * count;
    auto pointAt = [&](int64_t i) -> DevicePoint {
        DevicePoint a = q[size_t(i % count)], b = q[size_t(count - 1 - i % count)];
        switch ((i / count) % 4) {
        case 0: return {tl.x + width / 2 + a.x, br.y - 1 - height / 2 - a.y};
        case 1: return {br.x - 1 - width / 2 - b.x, br.y - 1 - height / 2 - b.y};
        case 2: return {br.x - 1 - width / 2 - a.x, tl.y + height / 2 + a.y};
        default: return {tl.x + width / 2 + b.x, tl.y + height / 2 + b.y};
        }
    };
    // Neighbouring points touch, so each joining segment draws just its
    // first pixel, and a repeated point draws nothing.
    int64_t drawn = 0;
    for (int64_t i = from; i + 1 < to; ++i) {
        DevicePoint p = pointAt(i), next = pointAt(i + 1);
        if (p == next) continue;
        PenPixel(s, pen, p.x, p.y, drawn++);
    }
}

}  // namespace

void DrawArc(Surface &s, DevicePoint tl, DevicePoint br, DevicePoint start, DevicePoint end,
             Stroke &pen) {
    if (!NormaliseBox(tl, br)) return;
    WideFigure figure(s, pen);
    if (SteppedEllipse::Fits(tl, br)) {
        StepArc(s, tl, br, start, end, pen);
        figure.Paint();
        return;
    }
    EllipseShape e(tl, br);
    constexpr long double kTurn = 2 * std::numbers::pi_v<long double>;
    auto angle = [&](long double x, long double y) {
        long double a = std::atan2(e.cy - y, x - e.cx);
        return a < 0 ? a + kTurn : a;
    };
    long double from = angle(start.x, start.y);
    long double sweep = angle(end.x, end.y) - from;
    if (sweep <= 0) sweep += kTurn;  // equal radials: the whole ellipse
    long double origin = e.Position(int64_t(std::llround(e.cx + e.rx * std::cos(from))),
                                    int64_t(std::llround(e.cy - e.ry * std::sin(from))));
    int64_t margin = pen.width / 2 + 1;
    WalkAnyEllipse(
        s, tl, br, DevicePoint{br.x - tl.x, br.y - tl.y}, e, margin,
        [&](int64_t y, int64_t l, int64_t r) {
            l = std::max(l, -margin);
            r = std::min<int64_t>(r, s.width - 1 + margin);
            for (int64_t x = l; x <= r; ++x) {
                long double a = angle(x, y) - from;
                if (a < 0) a += kTurn;
                if (a > sweep) continue;
                long double along = e.Position(x, y) - origin;
                if (along < 0) along += 4 * e.quadrant;
                PenPixel(s, pen, x, y, int64_t(std::llround(along)));
            }
        },
        [](int64_t, int64_t, int64_t) {});
    figure.Paint();
}

}  // namespace qz::gdi
