// Pattern lines cut to an even-odd region, family by family.
//
// A family is the lines base + k * offset + u * d (d the unit direction of
// its angle, k any integer, u the position along line k). Along the normal
// n of d the lines lie evenly, spacing s = offset . n apart, so a point p
// lies at the fractional line index v(p) = (p - base) . n / s. A ring edge
// from p to q crosses exactly the lines k with min(v) <= k < max(v) (the
// half-open rule counts a vertex on a line once); each crossing is kept as
// (k, u). Sorted by k and then u, the crossings of one line alternate
// between entering and leaving the region under the even-odd rule, so
// pairing them off gives the line's inside pieces, whatever the rings'
// directions, nesting or self-intersections. The work is that of the
// crossings, counted before any is stored: lines too dense for the output
// or too many crossings make the caller fill the region instead.
//
// Dashes repeat from each line's own origin (base + k * offset), so the
// families keep the pattern's alignment: an element of length > 0 is
// drawn, < 0 is a gap, 0 a dot.
#include "drawing/hatch_pattern.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace qz {
namespace {

struct Crossing {
    double k;
    double u;
};

struct Family {
    Point2 base, offset, d, n;
    double spacing;  // signed: offset . n
    const double *dashes;
    int32_t dashCount;
    double patternLength;
};

Family FamilyOf(const HatchData &h, const HatchPatternLine &l) {
    const double a = l.angle * std::numbers::pi / 180.0;
    Family f{};
    f.base = {l.baseX, l.baseY};
    f.offset = {l.offsetX, l.offsetY};
    f.d = {std::cos(a), std::sin(a)};
    f.n = {-f.d.y, f.d.x};
    f.spacing = f.offset.x * f.n.x + f.offset.y * f.n.y;
    const bool dashesInRange = l.firstDash >= 0 && l.dashCount >= 0 && l.firstDash <= h.dashCount &&
                               l.dashCount <= h.dashCount - l.firstDash;
    f.dashes = dashesInRange ? h.dashes + l.firstDash : nullptr;
    f.dashCount = dashesInRange ? l.dashCount : 0;
    for (int32_t i = 0; i < f.dashCount; ++i) f.patternLength += std::fabs(f.dashes[i]);
    return f;
}

double LineIndex(const Family &f, Point2 p) {
    return ((p.x - f.base.x) * f.n.x + (p.y - f.base.y) * f.n.y) / f.spacing;
}

// Calls visit(k, u) for every crossing of the rings' edges with the lines.
template <class Visit>
void ForEachCrossing(const Family &f, const HatchRings &rings, Visit visit) {
    size_t at = 0;
    for (size_t size : rings.sizes) {
        for (size_t i = 0; i < size; ++i) {
            const Point2 p = rings.points[at + i], q = rings.points[at + (i + 1) % size];
            const double vp = LineIndex(f, p), vq = LineIndex(f, q);
            if (vp == vq) continue;
            const double lo = std::fmin(vp, vq), hi = std::fmax(vp, vq);
            visit(p, q, vp, vq, std::ceil(lo), std::ceil(hi));
        }
        at += size;
    }
}

class FamilyCutter {
public:
    FamilyCutter(const Family &f, double minDashRun, PatternSink &sink, size_t &steps, size_t limit)
        : f_(f), minDashRun_(minDashRun), sink_(sink), steps_(steps), limit_(limit) {}

    Point2 At(double k, double u) const {
        return {f_.base.x + k * f_.offset.x + u * f_.d.x, f_.base.y + k * f_.offset.y + u * f_.d.y};
    }

    // Draws line k's inside piece from u0 to u1 (both measured from the
    // line's own origin).
    void Inside(double k, double u0, double u1) {
        if (steps_ >= limit_) return;
        // Positions beyond 2^50 patterns cannot step by one pattern in doubles.
        const double reach = std::fmax(std::fabs(u0), std::fabs(u1));
        const bool dashed = f_.dashCount > 0 && f_.patternLength >= minDashRun_ &&
                            std::isfinite(f_.patternLength) && reach / f_.patternLength < 0x1p50;
        const double repeats = dashed ? (u1 - u0) / f_.patternLength * f_.dashCount : 0.0;
        if (!dashed || !(repeats < double(limit_ - steps_))) {
            ++steps_;
            sink_.Piece(At(k, u0), At(k, u1));
            return;
        }
        double pos = std::floor(u0 / f_.patternLength) * f_.patternLength;
        for (int32_t i = 0; pos <= u1 && steps_ < limit_; i = (i + 1) % f_.dashCount) {
            ++steps_;
            const double element = f_.dashes[i], end = pos + std::fabs(element);
            if (element >= 0.0) {
                const double from = std::fmax(pos, u0), to = std::fmin(end, u1);
                if (from < to || (element == 0.0 && pos >= u0 && pos <= u1)) sink_.Piece(At(k, from), At(k, to));
            }
            pos = end;
        }
    }

private:
    const Family &f_;
    double minDashRun_;
    PatternSink &sink_;
    size_t &steps_;
    size_t limit_;
};

}  // namespace

PatternOutcome DrawPatternLines(const HatchData &h, const HatchRings &rings, double minSpacing,
                                double minDashRun, size_t stepLimit, PatternSink &sink, size_t &steps) {
    if (stepLimit > kMaxPatternSteps) stepLimit = kMaxPatternSteps;
    // Every family is checked before any is drawn, so a fill never lands
    // on half a pattern.
    for (int32_t i = 0; i < h.lineCount; ++i) {
        const Family f = FamilyOf(h, h.lines[i]);
        if (!(std::fabs(f.spacing) >= minSpacing) || !std::isfinite(f.spacing)) return PatternOutcome::kFillInstead;
        double count = 0.0;
        ForEachCrossing(f, rings, [&](Point2, Point2, double, double, double lo, double hi) { count += hi - lo; });
        if (!(count <= double(kMaxPatternCrossings))) return PatternOutcome::kFillInstead;
    }
    try {
        std::vector<Crossing> crossings;
        for (int32_t i = 0; i < h.lineCount; ++i) {
            const Family f = FamilyOf(h, h.lines[i]);
            crossings.clear();
            ForEachCrossing(f, rings, [&](Point2 p, Point2 q, double vp, double vq, double lo, double hi) {
                for (double k = lo; k < hi; k += 1.0) {
                    const double t = (k - vp) / (vq - vp);
                    const Point2 x{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
                    const double u = (x.x - f.base.x) * f.d.x + (x.y - f.base.y) * f.d.y -
                                     k * (f.offset.x * f.d.x + f.offset.y * f.d.y);
                    crossings.push_back({k, u});
                }
            });
            std::sort(crossings.begin(), crossings.end(), [](const Crossing &a, const Crossing &b) {
                return a.k < b.k || (a.k == b.k && a.u < b.u);
            });
            steps += crossings.size();
            FamilyCutter cutter(f, minDashRun, sink, steps, stepLimit);
            for (size_t c = 0; c + 1 < crossings.size();) {
                if (crossings[c].k != crossings[c + 1].k) {  // an odd crossing left over
                    ++c;
                    continue;
                }
                cutter.Inside(crossings[c].k, crossings[c].u, crossings[c + 1].u);
                c += 2;
            }
        }
    } catch (const std::bad_alloc &) {
        // What was drawn stays; the rest of the pattern is left out.
    }
    return PatternOutcome::kDrawn;
}

}  // namespace qz
