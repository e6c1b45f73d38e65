// NURBS curves: evaluation by de Boor's algorithm, adaptive flattening,
// and cubic interpolation of fit points.
//
// A B-spline of degree p over knots u_0 <= ... <= u_{n+p} and control points
// P_0..P_{n-1} is C(t) = sum N_{i,p}(t) P_i, where the basis functions obey
// the Cox-de Boor recursion
//     N_{i,0}(t) = 1 on [u_i, u_{i+1}), else 0
//     N_{i,k}(t) = (t - u_i)/(u_{i+k} - u_i) N_{i,k-1}(t)
//                + (u_{i+k+1} - t)/(u_{i+k+1} - u_{i+1}) N_{i+1,k-1}(t).
// On one knot span [u_s, u_{s+1}) only P_{s-p}..P_s act. De Boor's
// algorithm evaluates there by p rounds of linear interpolation between
// neighbouring points (a corner-cutting that the recursion above unfolds
// into). A rational curve (weights w_i) is the same algorithm run on the
// homogeneous points (w_i x_i, w_i y_i, w_i), divided by the final weight;
// with positive weights the curve stays inside the convex hull of its
// control points, which is why that hull's box is a safe box for it. The
// curve is defined on [u_p, u_n]; clamped knots (p + 1 equal at each end)
// make it start and end on the end control points, unclamped ones do not.
//
// Flattening walks the knot spans (the curve is a polynomial piece on each)
// cut into degree + 1 pieces, so that no piece hides a loop or inflection
// from the test that follows: a piece is accepted as a chord when its
// points at 1/4, 1/2 and 3/4 of its parameter interval lie within the
// tolerance of the chord, and halved otherwise, to a fixed depth. The
// output is capped at kMaxCurvePoints, so any curve costs bounded time.
//
// Fit points are interpolated by the cubic spline with chord-length
// parameters t_k (0 at the first point, 1 at the last) whose inner knots
// are those parameters: knots {0,0,0,0, t_1..t_{m-1}, 1,1,1,1} and m + 3
// control points. The first two and last two control points follow from
// the end points and end derivatives; at an inner knot only three basis
// functions are non-zero, so requiring C(t_k) = Q_k for the inner points
// gives a tridiagonal system for the rest, solved by forward elimination
// and back substitution (the collocation matrix is totally positive, so
// no pivoting is needed).
#include "drawing/nurbs.h"

#include <cmath>
#include <new>

namespace qz {
namespace {

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct Homogeneous {
    double x, y, w;
};

// The first span index s (p <= s < n) with u_s <= t < u_{s+1}; the last
// non-empty span for t at the end of the range.
int32_t SpanOf(const NurbsCurve &c, double t) {
    const int32_t p = c.degree, n = c.controlCount;
    int32_t lo = p, hi = n;  // knots[lo] <= t < knots[hi] unless t is the end
    if (t >= c.knots[n]) {
        int32_t s = n - 1;
        while (s > p && c.knots[s] >= c.knots[n]) --s;
        return s;
    }
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (t < c.knots[mid])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

Point2 EvaluateInSpan(const NurbsCurve &c, int32_t s, double t) {
    const int32_t p = c.degree;
    Homogeneous d[kMaxNurbsDegree + 1];
    for (int32_t j = 0; j <= p; ++j) {
        const int32_t i = j + s - p;
        const double w = c.weights ? c.weights[i] : 1.0;
        d[j] = Homogeneous{c.controls[i].x * w, c.controls[i].y * w, w};
    }
    for (int32_t r = 1; r <= p; ++r)
        for (int32_t j = p; j >= r; --j) {
            const double lo = c.knots[j + s - p], hi = c.knots[j + 1 + s - r];
            const double a = (t - lo) / (hi - lo);
            d[j].x = (1.0 - a) * d[j - 1].x + a * d[j].x;
            d[j].y = (1.0 - a) * d[j - 1].y + a * d[j].y;
            d[j].w = (1.0 - a) * d[j - 1].w + a * d[j].w;
        }
    return Point2{d[p].x / d[p].w, d[p].y / d[p].w};
}

double DistanceToSegment(Point2 q, Point2 a, Point2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy);
}

// Halvings of one piece of a span; 2^-20 of a span is far below any pixel.
constexpr int kMaxDepth = 20;

class Flattener {
public:
    Flattener(const NurbsCurve &c, double tolerance, std::vector<Point2> &out)
        : c_(c), tolerance_(tolerance), out_(out), first_(out.size()) {}

    bool Full() const { return out_.size() - first_ >= kMaxCurvePoints - 1; }

    // Appends the points after P(a) up to P(b) on span s.
    bool Piece(int32_t s, double a, Point2 pa, double b, Point2 pb, int depth) {
        if (Full()) return true;  // the chord to the curve's end closes it
        const double h = (b - a) * 0.25;
        const Point2 q1 = EvaluateInSpan(c_, s, a + h), q2 = EvaluateInSpan(c_, s, a + 2 * h),
                     q3 = EvaluateInSpan(c_, s, a + 3 * h);
        if (!Finite(q1) || !Finite(q2) || !Finite(q3)) return false;
        const bool flat = DistanceToSegment(q1, pa, pb) <= tolerance_ &&
                          DistanceToSegment(q2, pa, pb) <= tolerance_ &&
                          DistanceToSegment(q3, pa, pb) <= tolerance_;
        if (flat || depth >= kMaxDepth) {
            out_.push_back(pb);
            return true;
        }
        return Piece(s, a, pa, a + 2 * h, q2, depth + 1) && Piece(s, a + 2 * h, q2, b, pb, depth + 1);
    }

private:
    const NurbsCurve &c_;
    double tolerance_;
    std::vector<Point2> &out_;
    size_t first_;
};

// Basis functions N_{s-p..s, p}(t) on span s (the triangular scheme of the
// Cox-de Boor recursion).
void BasisFunctions(const double *knots, int32_t s, int32_t p, double t, double *n) {
    double left[kMaxNurbsDegree + 1], right[kMaxNurbsDegree + 1];
    n[0] = 1.0;
    for (int32_t j = 1; j <= p; ++j) {
        left[j] = t - knots[s + 1 - j];
        right[j] = knots[s + j] - t;
        double saved = 0.0;
        for (int32_t r = 0; r < j; ++r) {
            const double temp = n[r] / (right[r + 1] + left[j - r]);
            n[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        n[j] = saved;
    }
}

Point2 Sub(Point2 a, Point2 b) { return {a.x - b.x, a.y - b.y}; }
Point2 Add(Point2 a, Point2 b) { return {a.x + b.x, a.y + b.y}; }
Point2 Times(Point2 a, double k) { return {a.x * k, a.y * k}; }

// The derivative at the first of three points of the parabola through them.
Point2 ParabolaStartDerivative(const Point2 q[3], const double t[3]) {
    const Point2 d1 = Times(Sub(q[1], q[0]), 1.0 / (t[1] - t[0]));
    const Point2 d2 = Times(Sub(q[2], q[1]), 1.0 / (t[2] - t[1]));
    return Add(d1, Times(Sub(d1, d2), (t[1] - t[0]) / (t[2] - t[0])));
}

// The derivative at the last of three points of the parabola through them.
Point2 ParabolaEndDerivative(const Point2 q[3], const double t[3]) {
    const Point2 d1 = Times(Sub(q[1], q[0]), 1.0 / (t[1] - t[0]));
    const Point2 d2 = Times(Sub(q[2], q[1]), 1.0 / (t[2] - t[1]));
    return Add(d1, Times(Sub(d2, d1), (2 * t[2] - t[0] - t[1]) / (t[2] - t[0])));
}

// A given tangent direction as a derivative over the unit parameter range:
// the curve's chord length long. Null when none is usable.
bool TangentDerivative(const Point2 *tangent, double length, Point2 &out) {
    if (!tangent || !Finite(*tangent)) return false;
    const double norm = std::hypot(tangent->x, tangent->y);
    if (!(norm > 0.0) || !std::isfinite(norm)) return false;
    out = Times(*tangent, length / norm);
    return Finite(out);
}

void LineThrough(Point2 a, Point2 b, FittedCurve &out) {
    out.degree = 1;
    out.knots = {0.0, 0.0, 1.0, 1.0};
    out.controls = {a, b};
}

bool SolveInnerControls(const std::vector<Point2> &q, FittedCurve &out) {
    const size_t m = q.size() - 1;
    if (m < 2) return true;
    // Rows k = 1..m-1: a_k P_k + b_k P_{k+1} + c_k P_{k+2} = Q_k; unknowns P_2..P_m.
    const size_t unknowns = m - 1;
    std::vector<double> lower(unknowns), diag(unknowns), upper(unknowns);
    std::vector<Point2> rhs(unknowns);
    for (size_t k = 1; k <= m - 1; ++k) {
        double n[kMaxNurbsDegree + 1];
        BasisFunctions(out.knots.data(), int32_t(k + 3), 3, out.knots[k + 3], n);
        const size_t row = k - 1;
        lower[row] = n[0];
        diag[row] = n[1];
        upper[row] = n[2];
        rhs[row] = q[k];
        if (k == 1) rhs[row] = Sub(rhs[row], Times(out.controls[1], n[0]));
        if (k == m - 1) rhs[row] = Sub(rhs[row], Times(out.controls[m + 1], n[2]));
    }
    for (size_t i = 1; i < unknowns; ++i) {
        const double f = lower[i] / diag[i - 1];
        diag[i] -= f * upper[i - 1];
        rhs[i] = Sub(rhs[i], Times(rhs[i - 1], f));
    }
    for (size_t i = unknowns; i-- > 0;) {
        Point2 v = rhs[i];
        if (i + 1 < unknowns) v = Sub(v, Times(out.controls[i + 3], upper[i]));
        out.controls[i + 2] = Times(v, 1.0 / diag[i]);
    }
    return true;
}

bool FitCubic(const std::vector<Point2> &q, const Point2 *startTangent, const Point2 *endTangent,
              FittedCurve &out) {
    const size_t m = q.size() - 1;
    std::vector<double> t(m + 1, 0.0);
    for (size_t k = 1; k <= m; ++k) t[k] = t[k - 1] + std::hypot(q[k].x - q[k - 1].x, q[k].y - q[k - 1].y);
    const double length = t[m];
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    for (size_t k = 1; k < m; ++k) t[k] /= length;
    t[m] = 1.0;
    Point2 d0{}, dm{};
    const bool givenStart = TangentDerivative(startTangent, length, d0);
    const bool givenEnd = TangentDerivative(endTangent, length, dm);
    if (!givenStart) d0 = m >= 2 ? ParabolaStartDerivative(&q[0], &t[0]) : Sub(q[1], q[0]);
    if (!givenEnd) dm = m >= 2 ? ParabolaEndDerivative(&q[m - 2], &t[m - 2]) : Sub(q[m], q[m - 1]);
    out.degree = 3;
    out.knots.assign(m + 7, 0.0);
    for (size_t k = 1; k < m; ++k) out.knots[k + 3] = t[k];
    for (size_t k = m + 3; k < m + 7; ++k) out.knots[k] = 1.0;
    out.controls.assign(m + 3, Point2{});
    out.controls[0] = q[0];
    out.controls[1] = Add(q[0], Times(d0, out.knots[4] / 3.0));
    out.controls[m + 1] = Sub(q[m], Times(dm, (1.0 - out.knots[m + 2]) / 3.0));
    out.controls[m + 2] = q[m];
    return SolveInnerControls(q, out);
}

}  // namespace

bool IsDrawableNurbs(const NurbsCurve &c) {
    if (c.degree < 1 || c.degree > kMaxNurbsDegree) return false;
    if (!c.knots || !c.controls || c.controlCount < c.degree + 1) return false;
    if (int64_t(c.knotCount) != int64_t(c.controlCount) + c.degree + 1) return false;
    for (int32_t i = 0; i < c.knotCount; ++i) {
        if (!std::isfinite(c.knots[i])) return false;
        if (i > 0 && c.knots[i] < c.knots[i - 1]) return false;
    }
    if (!(c.knots[c.controlCount] > c.knots[c.degree])) return false;
    for (int32_t i = 0; i < c.controlCount; ++i) {
        if (!Finite(c.controls[i])) return false;
        if (c.weights && !(c.weights[i] > 0.0 && std::isfinite(c.weights[i]))) return false;
    }
    return true;
}

double NurbsStart(const NurbsCurve &c) { return c.knots[c.degree]; }
double NurbsEnd(const NurbsCurve &c) { return c.knots[c.controlCount]; }

Point2 EvaluateNurbs(const NurbsCurve &c, double t) {
    if (t < NurbsStart(c)) t = NurbsStart(c);
    if (t > NurbsEnd(c)) t = NurbsEnd(c);
    return EvaluateInSpan(c, SpanOf(c, t), t);
}

bool FlattenNurbs(const NurbsCurve &c, double tolerance, std::vector<Point2> &out) {
    if (!IsDrawableNurbs(c) || !(tolerance > 0.0) || !std::isfinite(tolerance)) return false;
    const size_t first = out.size();
    try {
        Flattener flattener(c, tolerance, out);
        const Point2 start = EvaluateNurbs(c, NurbsStart(c));
        if (!Finite(start)) return false;
        out.push_back(start);
        Point2 previous = start;
        bool ok = true;
        for (int32_t s = c.degree; s < c.controlCount && ok && !flattener.Full(); ++s) {
            const double a = c.knots[s], b = c.knots[s + 1];
            if (!(b > a)) continue;
            const int32_t pieces = c.degree + 1;
            for (int32_t k = 1; k <= pieces && ok && !flattener.Full(); ++k) {
                const double from = a + (b - a) * (k - 1) / pieces;
                const double to = k == pieces ? b : a + (b - a) * k / pieces;
                const Point2 end = EvaluateInSpan(c, s, to);
                ok = Finite(end) && flattener.Piece(s, from, previous, to, end, 0);
                previous = end;
            }
        }
        if (ok && flattener.Full()) out.push_back(EvaluateNurbs(c, NurbsEnd(c)));
        if (!ok) out.resize(first);
        return ok;
    } catch (const std::bad_alloc &) {
        out.resize(first);
        return false;
    }
}

bool FitCurve(const Point2 *fits, size_t count, const Point2 *startTangent,
              const Point2 *endTangent, FittedCurve &out) {
    try {
        std::vector<Point2> q;
        for (size_t i = 0; i < count; ++i) {
            if (!Finite(fits[i])) continue;
            if (!q.empty() && fits[i].x == q.back().x && fits[i].y == q.back().y) continue;
            q.push_back(fits[i]);
        }
        if (q.empty()) return false;
        const bool tangents = startTangent || endTangent;
        if (q.size() == 1) {
            LineThrough(q[0], q[0], out);
            return true;
        }
        if (q.size() == 2 && !tangents) {
            LineThrough(q[0], q[1], out);
            return true;
        }
        return FitCubic(q, startTangent, endTangent, out);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace qz
