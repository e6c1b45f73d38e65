// The modern set's model and its drawing: each entity kind read from a small
// drawing and drawn through a backend that records the figures it is handed
// (in drawing units: the pass is given the identity map), so that geometry
// can be checked exactly; hostile values answered in bounded time.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing_fixture.h"
#include "render/draw_backend.h"
#include "render/render.h"

namespace {

using qz::Point2;
using qztest::Concat;
using qztest::Dxf;
using qztest::EntitiesDrawing;
using qztest::Groups;
using qztest::ParsedDrawing;
using qztest::Section;

// One figure as the backend received it.
struct Figure {
    // Says which backend call made the figure. DrawPolygon gives kFilled or kPolygon according to
    // its filled flag. An ellipse keeps only its centre in points; the rest of it goes in arc.
    enum Kind { kPoint, kLine, kPolyline, kPolygon, kFilled, kEllipse, kText } kind;
    // Holds the figure's points in the order the backend received them. For kText it is the single
    // point (cell.e, cell.f), the translation part of the run's cell. For a polygon it is every
    // ring's points laid end to end.
    std::vector<Point2> points;
    // A copy of the stroke last set before the figure was added, so each figure carries the style
    // in force when it was drawn.
    qz::StrokeStyle stroke;
    // The dash lengths, held by value. A later SetStroke cannot change the ones an earlier figure
    // recorded.
    std::vector<double> dashes;
    // Filled in only for kEllipse. Every other kind leaves it value-initialised by Add.
    qz::EllipseArc arc;
};

// A backend that stores each figure it is handed, in call order, so tests can compare exact
// coordinates. SetStroke changes the state that later figures copy. Clips are accepted and
// ignored.
class RecordingBackend : public qz::DrawBackend {
public:
    std::vector<Figure> figures;

    // Always accepts the style. It copies the dashCount lengths starting at style.dashes, so a
    // count of 0 leaves no dashes.
    bool SetStroke(const qz::StrokeStyle &style) override {
        stroke_ = style;
        dashes_.assign(style.dashes, style.dashes + style.dashCount);
        return true;
    }
    void DrawPoint(Point2 p) override { Add(Figure::kPoint, {p}); }
    void DrawLine(Point2 a, Point2 b) override { Add(Figure::kLine, {a, b}); }
    // Copies count points from the caller's array into the figure.
    void DrawPolyline(Point2 *points, size_t count) override {
        Add(Figure::kPolyline, std::vector<Point2>(points, points + count));
    }
    // Adds up the sizes of all the rings and keeps that many points from rings.points as one list.
    // Ring boundaries are lost: rings of 4 and 3 points give 7 points. The tests here only look at
    // outlines of a single ring.
    void DrawPolygon(const qz::RingSet &rings, bool filled) override {
        size_t total = 0;
        for (size_t r = 0; r < rings.ringCount; ++r) total += rings.ringSizes[r];
        Add(filled ? Figure::kFilled : Figure::kPolygon,
            std::vector<Point2>(rings.points, rings.points + total));
    }
    // Puts the centre in points so Only and Distance work the same way as for other kinds, then
    // keeps the whole arc so tests can read from, to and the axes.
    void DrawEllipse(const qz::EllipseArc &arc) override {
        Add(Figure::kEllipse, {arc.centre});
        figures.back().arc = arc;
    }
    // Records only where the text cell is placed, not its characters.
    void DrawTextRun(const qz::TextRun &run) override {
        Add(Figure::kText, {{run.cell.e, run.cell.f}});
    }
    // Clipping is not recorded. The tests check geometry as drawn, before any clip.
    void PushClip(const qz::Box &) override {}
    void PopClip() override {}

private:
    // Every recorded figure goes through here, paired with the current stroke and dashes; arc is
    // left empty until DrawEllipse sets it.
    void Add(Figure::Kind kind, std::vector<Point2> points) {
        figures.push_back(Figure{kind, std::move(points), stroke_, dashes_, {}});
    }
    qz::StrokeStyle stroke_;
    std::vector<double> dashes_;
};

// Formats a double with 17 significant digits, which is enough for the parser to read back the
// same double. For example, 0.1 becomes "0.10000000000000001". This keeps the exact-geometry
// checks free of rounding introduced by the text.
std::string N(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// A modern drawing of these sections (any may be empty).
std::string Drawing(const Groups &header, const Groups &tables, const Groups &blocks,
                    const Groups &entities) {
    // Adds the sections in the order HEADER, TABLES, BLOCKS and leaves out any that is empty.
    // ENTITIES is always written, even when empty, followed by EOF.
    Groups all;
    if (!header.empty()) all = Concat({all, Section("HEADER", header)});
    if (!tables.empty()) all = Concat({all, Section("TABLES", tables)});
    if (!blocks.empty()) all = Concat({all, Section("BLOCKS", blocks)});
    return Dxf(Concat({all, Section("ENTITIES", entities), {{0, "EOF"}}}));
}

// The figures of a drawing read in the modern set and drawn through the
// identity map (or the given one).
std::vector<Figure> Draw(const std::string &bytes, qz::PassStyle style = {},
                         const qz::PlaneTransform *device = nullptr) {
    // On a failed parse the EXPECT records the failure and an empty list comes back, so a caller's
    // size ASSERT then fails too instead of reading a missing drawing.
    ParsedDrawing p(bytes, qz::EntitySet::kModern);
    EXPECT_EQ(p.result, 0);
    if (p.result != 0) return {};
    RecordingBackend out;
    // A translation by (0, 0) serves as the identity map, so the recorded figures stay in drawing
    // units unless a device map is given.
    qz::PlaneTransform identity;
    qz::TranslationTransform(identity, 0, 0);
    // Uses default DrawLimits, so block work is bounded only by the defaults.
    qz::DrawEntities(p.job, out, *p.drawing, device ? *device : identity, qz::DrawLimits{}, style);
    return out.figures;
}

// Each vertex is written as {x, y, bulge, start width, end width}. Group 90 gives the vertex count
// and 70 the flags. The groups in more come before the vertices, for example 43 for a constant
// width or 210–230 for extrusion.
Groups LwPolyline(const std::vector<std::vector<double>> &vertices, int flags = 0,
                  const Groups &more = {}) {
    Groups g = Concat({{{0, "LWPOLYLINE"}, {8, "0"}, {90, std::to_string(vertices.size())},
                        {70, std::to_string(flags)}},
                       more});
    for (const auto &v : vertices) {
        g.push_back({10, N(v[0])});
        g.push_back({20, N(v[1])});
        // A zero bulge is not written, so {x, y, 0, ...} yields a straight segment with no 42
        // group.
        if (v.size() > 2 && v[2] != 0) g.push_back({42, N(v[2])});
        // Widths are written only when both are given. {0, 0, 0, 4, 0} writes 40 = 4 and 41 = 0
        // and no 42; a vertex of four values writes neither width.
        if (v.size() > 4) {
            g.push_back({40, N(v[3])});
            g.push_back({41, N(v[4])});
        }
    }
    return g;
}

double Distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Flag 1 closes the path. The bulge of 1 on vertex 1 must set the arcs flag and stay on that same
// vertex.
TEST(ModernModel, LwPolylineIsReadAsAPath) {
    ParsedDrawing p(EntitiesDrawing(LwPolyline({{0, 0}, {10, 0, 1}, {10, 10}}, 1)),
                    qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    const auto nodes = p.Entities();
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->kind, qz::kPath);
    EXPECT_EQ(nodes[0]->body.path.count, 3);
    EXPECT_EQ(nodes[0]->body.path.flags, qz::kPathClosed | qz::kPathArcs);
    EXPECT_EQ(qz::PathVertexAt(nodes[0]->body.path, 1).bulge, 1.0);
}


// Returns its groups unchanged.
Groups Header(const Groups &g) { return g; }

// Starts an entity with its type in group 0 and layer "0" in group 8, followed by the given
// groups.
Groups Entity(const char *name, const Groups &groups) {
    return Concat({{{0, name}, {8, "0"}}, groups});
}

// True when every point lies within tol of radius r about c. An empty list passes.
bool OnCircle(const std::vector<Point2> &pts, Point2 c, double r, double tol) {
    for (const Point2 &p : pts)
        if (std::fabs(Distance(p, c) - r) > tol) return false;
    return true;
}

// Keeps the figures of one kind, in the order they were drawn.
std::vector<Figure> Only(const std::vector<Figure> &figures, Figure::Kind kind) {
    std::vector<Figure> out;
    for (const auto &f : figures)
        if (f.kind == kind) out.push_back(f);
    return out;
}

TEST(ModernModel, PathsFollowTheirBulgesAndClose) {
    struct Case {
        const char *name;
        Groups entity;
        Point2 first, last;
        // A bulge of ±1 is a half circle. The chord from (10, 0) to (10, 10) is 10 long, so the
        // radius is 5 about its midpoint (10, 5). Bulge +1 runs counter-clockwise through (15, 5);
        // bulge −1 runs clockwise through (5, 5).
        Point2 centre;  // of the one arc, from vertex 1 to vertex 2
        double radius;
        Point2 arcMiddle;
    } cases[] = {
        {"LWPOLYLINE closed, half circle to the right",
         LwPolyline({{0, 0}, {10, 0, 1}, {10, 10}}, 1), {0, 0}, {0, 0}, {10, 5}, 5, {15, 5}},
        {"LWPOLYLINE open, clockwise half circle",
         LwPolyline({{0, 0}, {10, 0, -1}, {10, 10}}), {0, 0}, {10, 10}, {10, 5}, 5, {5, 5}},
        {"POLYLINE 2-D with a bulged vertex",
         Concat({Entity("POLYLINE", {{66, "1"}, {70, "1"}}),
                 {{0, "VERTEX"}, {10, "0"}, {20, "0"}},
                 {{0, "VERTEX"}, {10, "10"}, {20, "0"}, {42, "1"}},
                 {{0, "VERTEX"}, {10, "10"}, {20, "10"}},
                 {{0, "SEQEND"}}}),
         {0, 0}, {0, 0}, {10, 5}, 5, {15, 5}},
        {"LWPOLYLINE under extrusion (0, 0, -1): mirrored, the arc still outward",
         LwPolyline({{0, 0}, {10, 0, 1}, {10, 10}}, 1, {{210, "0"}, {220, "0"}, {230, "-1"}}),
         {0, 0}, {0, 0}, {-10, 5}, 5, {-15, 5}},
    };
    // With flatness 1e-3 the half circle is cut into many chords, so more than 10 points lie on
    // it.
    qz::PassStyle fine;
    fine.flatness = 1e-3;
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const auto lines = Only(Draw(EntitiesDrawing(c.entity), fine), Figure::kPolyline);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const auto &pts = lines[0].points;
        // A closed path is expected to end back at its first vertex, (0, 0), and an open one at
        // its last.
        EXPECT_NEAR(Distance(pts.front(), c.first), 0, 1e-9) << c.name;
        EXPECT_NEAR(Distance(pts.back(), c.last), 0, 1e-9) << c.name;
        std::vector<Point2> arc;
        for (const Point2 &p : pts)
            if (std::fabs(Distance(p, c.centre) - c.radius) < 1e-9) arc.push_back(p);
        EXPECT_GT(arc.size(), 10u) << c.name << ": the arc is flattened finely";
        double nearest = 1e9;
        for (const Point2 &p : arc) nearest = std::min(nearest, Distance(p, c.arcMiddle));
        EXPECT_LT(nearest, 0.2) << c.name << ": the arc passes its middle on the bulge's side";
    }
}

// Two vertices with bulge 1 and the closed flag make a full circle of radius 10 about the origin.
// At scale 100 its radius on the output is 1000.
TEST(ModernModel, ArcsAreFlattenedToTheOutputResolution) {
    // The same circle (radius 10) drawn at 1 and at 100 output units per
    // drawing unit: chords stray under the flatness at both scales.
    for (double scale : {1.0, 100.0}) {
        qz::PlaneTransform device;
        qz::ScaleTransform(device, scale, scale);
        qz::PassStyle style;
        const auto lines = Only(Draw(EntitiesDrawing(LwPolyline({{-10, 0, 1}, {10, 0, 1}}, 1)),
                                     style, &device),
                                Figure::kPolyline);
        ASSERT_EQ(lines.size(), 1u);
        const auto &pts = lines[0].points;
        for (size_t i = 1; i < pts.size(); ++i) {
            // The distance by which a chord's midpoint falls inside the circle is its sagitta, the
            // largest gap between chord and arc. It must stay within the flatness, with a 0.1%
            // allowance.
            const Point2 mid{(pts[i].x + pts[i - 1].x) / 2, (pts[i].y + pts[i - 1].y) / 2};
            EXPECT_LE(10 * scale - Distance(mid, {0, 0}), style.flatness * 1.001) << scale;
        }
        // The point count has to grow with the scale but stay below 40 per output radius unit, so
        // a larger picture does not flatten more finely than needed.
        EXPECT_LT(pts.size(), 40 * scale) << "no more points than the flatness needs";
    }
}

// The filled outline of a wide segment from (0, 0) to (10, 0): its left
// side above the centre line by half the width, running from the start
// width to the end width.
TEST(ModernModel, WidthsAreFilledOutlines) {
    struct Case {
        const char *name;
        Groups entity;
        // The constant-width case has two segments and so two outlines. The others have one, or
        // none when the width is not used.
        size_t filled;     // outlines drawn
        double startHalf;  // half widths at the first segment's ends
        double endHalf;
    } cases[] = {
        {"constant width 43", LwPolyline({{0, 0}, {10, 0}, {10, 10}}, 0, {{43, "2"}}), 2, 1, 1},
        {"tapering 40/41", LwPolyline({{0, 0, 0, 4, 0}, {10, 0}}), 1, 2, 0},
        {"POLYLINE default widths", Concat({Entity("POLYLINE", {{66, "1"}, {40, "1"}, {41, "3"}}),
                                            {{0, "VERTEX"}, {10, "0"}, {20, "0"}},
                                            {{0, "VERTEX"}, {10, "10"}, {20, "0"}},
                                            {{0, "SEQEND"}}}),
         1, 0.5, 1.5},
        {"negative width draws a line", LwPolyline({{0, 0, 0, -4, -4}, {10, 0}}), 0, 0, 0},
        {"NaN width draws a line", LwPolyline({{0, 0}, {10, 0}}, 0, {{43, "nan"}}), 0, 0, 0},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const auto figures = Draw(EntitiesDrawing(c.entity));
        const auto filled = Only(figures, Figure::kFilled);
        ASSERT_EQ(filled.size(), c.filled) << c.name;
        if (c.filled == 0) {
            EXPECT_EQ(Only(figures, Figure::kPolyline).size(), 1u) << c.name;
            continue;
        }
        // For a segment running along +x the left side has positive y. The outline goes up the
        // left side from start to end and back down the right side, which fixes the order of the y
        // values checked below.
        const auto &ring = filled[0].points;  // left side forward, right side back
        ASSERT_EQ(ring.size(), 4u) << c.name;
        EXPECT_NEAR(ring[0].y, c.startHalf, 1e-9) << c.name;
        EXPECT_NEAR(ring[1].y, c.endHalf, 1e-9) << c.name;
        EXPECT_NEAR(ring[2].y, -c.endHalf, 1e-9) << c.name;
        EXPECT_NEAR(ring[3].y, -c.startHalf, 1e-9) << c.name;
    }
}

// The corner outlines are expected to share their inner and outer corner points exactly. That
// means each side is carried to where it meets the next segment's side, rather than stopping
// square at the vertex.
TEST(ModernModel, WideCornersAreClosed) {
    // Width 2 along (0, 0) - (10, 0) - (10, 10): the sides of the two
    // segments meet at (9, 1) inside the corner and (11, -1) outside it.
    const auto filled = Only(Draw(EntitiesDrawing(LwPolyline({{0, 0}, {10, 0}, {10, 10}}, 0, {{43, "2"}}))),
                             Figure::kFilled);
    ASSERT_EQ(filled.size(), 2u);
    const auto &first = filled[0].points, &second = filled[1].points;
    EXPECT_NEAR(Distance(first[1], {9, 1}), 0, 1e-9);
    EXPECT_NEAR(Distance(first[2], {11, -1}), 0, 1e-9);
    EXPECT_NEAR(Distance(second[0], {9, 1}), 0, 1e-9);
    EXPECT_NEAR(Distance(second[3], {11, -1}), 0, 1e-9);
}

TEST(ModernModel, MeshesAreDrawnAsTheirEdgesAnd3dPolylinesFromAbove) {
    // Flag 16 marks a polygon mesh with 71 × 72 = 3 × 3 vertices. Flag 64 marks each vertex as a
    // mesh vertex, and z = i·j is dropped in the view from above.
    Groups mesh = Entity("POLYLINE", {{66, "1"}, {70, "16"}, {71, "3"}, {72, "3"}});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mesh = Concat({mesh, {{0, "VERTEX"}, {10, N(i)}, {20, N(j)}, {30, N(i * j)}, {70, "64"}}});
    mesh.push_back({0, "SEQEND"});
    // Flag 128 marks a face record; groups 71–74 are 1-based indices into the position vertices.
    auto face = [](const char *a, const char *b, const char *c, const char *d) {
        return Groups{{0, "VERTEX"}, {10, "0"}, {20, "0"}, {70, "128"},
                      {71, a}, {72, b}, {73, c}, {74, d}};
    };
    // Flag 192 marks a position vertex of a polyface.
    auto position = [](double x, double y) {
        return Groups{{0, "VERTEX"}, {10, N(x)}, {20, N(y)}, {70, "192"}};
    };
    // In the first face, index 3 is negative, which hides the edge from vertex 3 to 4. That leaves
    // 1–2, 2–3 and 4–1, three lines. The second face names vertex 9 of only 4 positions and adds
    // no line.
    const Groups polyface = Concat({Entity("POLYLINE", {{66, "1"}, {70, "64"}}), position(0, 0),
                                    position(4, 0), position(4, 4), position(0, 4),
                                    face("1", "2", "-3", "4"), face("1", "9", "0", "0"),
                                    {{0, "SEQEND"}}});
    // Flag 8 marks a 3-D polyline. It is drawn from its x and y only, and its 42 bulge is not
    // followed, so one straight polyline of 2 points results.
    const Groups polyline3d = Concat({Entity("POLYLINE", {{66, "1"}, {70, "8"}}),
                                      {{0, "VERTEX"}, {10, "1"}, {20, "2"}, {30, "50"}, {42, "1"}},
                                      {{0, "VERTEX"}, {10, "3"}, {20, "4"}, {30, "-9"}},
                                      {{0, "SEQEND"}}});
    struct Case {
        const char *name;
        Groups entity;
        size_t lines, polylinePoints;
    } cases[] = {
        {"3 by 3 polygon mesh: 6 rows and columns of 2 lines", mesh, 12, 0},
        {"polyface: 4 edges but the hidden one, a face beyond the positions adds none", polyface, 3, 0},
        {"3-D polyline: its vertices seen from above, no bulge", polyline3d, 0, 2},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const auto figures = Draw(EntitiesDrawing(c.entity));
        EXPECT_EQ(Only(figures, Figure::kLine).size(), c.lines) << c.name;
        const auto lines = Only(figures, Figure::kPolyline);
        EXPECT_EQ(lines.empty() ? 0 : lines[0].points.size(), c.polylinePoints) << c.name;
    }
}

TEST(ModernModel, EllipsesAndSlantedCircles) {
    const double pi = 3.14159265358979323846;
    struct Case {
        const char *name;
        Groups entity;
        // The curve is centre + u·cos t + v·sin t. u is the major axis from groups 11/21, and v is
        // u turned a quarter counter-clockwise and scaled by the ratio in group 40.
        Point2 centre, u, v;  // the expected conic
        double start, end;
    } cases[] = {
        {"whole ellipse", Entity("ELLIPSE", {{10, "5"}, {20, "5"}, {11, "4"}, {21, "0"}, {40, "0.5"}}),
         {5, 5}, {4, 0}, {0, 2}, 0, 2 * pi},
        {"half, turned a quarter", Entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "0"}, {21, "3"},
                                                      {40, "0.5"}, {41, "0"}, {42, N(pi)}}),
         {0, 0}, {0, 3}, {-1.5, 0}, 0, pi},
        {"under (0, 0, -1) the minor axis turns over",
         Entity("ELLIPSE", {{10, "0"}, {20, "0"}, {11, "4"}, {21, "0"}, {40, "0.5"},
                            {210, "0"}, {220, "0"}, {230, "-1"}}),
         {0, 0}, {4, 0}, {0, -2}, 0, 2 * pi},
        {"circle of a plane turned about x: an ellipse",
         Entity("CIRCLE", {{10, "0"}, {20, "0"}, {40, "2"}, {210, "0"}, {220, N(-std::sqrt(0.5))},
                           {230, N(std::sqrt(0.5))}}),
         {0, 0}, {2, 0}, {0, std::sqrt(2.0)}, 0, 2 * pi},
    };
    qz::PassStyle fine;
    fine.flatness = 1e-3;
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const auto lines = Only(Draw(EntitiesDrawing(c.entity), fine), Figure::kPolyline);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const auto &pts = lines[0].points;
        ASSERT_GT(pts.size(), 16u) << c.name;
        // Evaluates the expected conic at parameter t, the same way the ellipse is stated in the
        // cases.
        auto at = [&](double t) {
            return Point2{c.centre.x + c.u.x * std::cos(t) + c.v.x * std::sin(t),
                          c.centre.y + c.u.y * std::cos(t) + c.v.y * std::sin(t)};
        };
        EXPECT_NEAR(Distance(pts.front(), at(c.start)), 0, 1e-9) << c.name;
        EXPECT_NEAR(Distance(pts.back(), at(c.end)), 0, 1e-9) << c.name;
        double nearest = 1e9;
        // The middle parameter of the arc, for example π/2 for 0 to π, has to be passed within 0.1
        // by some point.
        for (const Point2 &p : pts) nearest = std::min(nearest, Distance(p, at((c.start + c.end) / 2)));
        EXPECT_LT(nearest, 0.1) << c.name << ": the curve passes its middle";
    }
}

TEST(ModernModel, MirroredPlanesPutEntitiesWhereTheyAreSeen) {
    // The extrusion (0, 0, −1) looks at the plane from below, so x is negated and y is kept.
    const Groups minusZ{{210, "0"}, {220, "0"}, {230, "-1"}};
    {
        const auto f = Draw(EntitiesDrawing(Entity("CIRCLE", Concat({{{10, "5"}, {20, "1"}, {40, "1"}}, minusZ}))));
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].arc.centre.x, -5);
        EXPECT_EQ(f[0].arc.centre.y, 1);
    }
    {
        // Arc 0..90 about (5, 0) in the mirrored plane: from (-6, 0) round
        // to (-5, 1), clockwise as seen, so it is stated from (-5, 1).
        const auto f = Draw(EntitiesDrawing(Entity("ARC", Concat({{{10, "5"}, {20, "0"}, {40, "1"},
                                                                    {50, "0"}, {51, "90"}}, minusZ}))));
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].arc.centre.x, -5);
        // The identity map mirrors nothing, so the arc goes over exchanged
        // (counter-clockwise in the drawing is clockwise on a y-down output).
        EXPECT_NEAR(Distance(f[0].arc.from, {-6, 0}), 0, 1e-9);
        EXPECT_NEAR(Distance(f[0].arc.to, {-5, 1}), 0, 1e-9);
    }
    {
        const auto f = Draw(EntitiesDrawing(Entity("SOLID", Concat({{{10, "1"}, {20, "0"}, {11, "2"}, {21, "0"},
                                                                     {12, "1"}, {22, "1"}}, minusZ}))));
        ASSERT_EQ(f.size(), 1u);
        // The SOLID's x values 1 and 2 come out as −1 and −2, and its corners keep their order.
        EXPECT_EQ(f[0].points[0].x, -1);
        EXPECT_EQ(f[0].points[1].x, -2);
    }
}

// The block is based at the origin, so its entities appear at their own coordinates shifted by
// each insert's position.
std::string WithBlock(const Groups &blockEntities, const Groups &entities, const char *name = "B") {
    return Drawing({}, {},
                   Concat({{{0, "BLOCK"}, {2, name}, {10, "0"}, {20, "0"}}, blockEntities,
                           {{0, "ENDBLK"}}}),
                   entities);
}

// Groups 70 and 71 give the column and row counts, and 44 and 45 the column and row spacing.
// Copies come row by row: x = 1, 11, 21 at y = 1, then again at y = 6.
TEST(ModernModel, ArrayInsertsDrawEveryCopyAndDimensionsTheirBlock) {
    const Groups point = Entity("POINT", {{10, "0"}, {20, "0"}});
    struct Case {
        const char *name;
        Groups entities;
        std::vector<Point2> points;
    } cases[] = {
        {"3 columns by 2 rows",
         Entity("INSERT", {{2, "B"}, {10, "1"}, {20, "1"}, {70, "3"}, {71, "2"}, {44, "10"}, {45, "5"}}),
         {{1, 1}, {11, 1}, {21, 1}, {1, 6}, {11, 6}, {21, 6}}},
        {"turned a quarter, the array turns with it",
         Entity("INSERT", {{2, "B"}, {10, "0"}, {20, "0"}, {50, "90"}, {70, "2"}, {44, "10"}}),
         {{0, 0}, {0, 10}}},
        {"a DIMENSION draws its block where the block puts it",
         Entity("DIMENSION", {{2, "B"}, {10, "40"}, {20, "40"}}), {{0, 0}}},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        const auto f = Only(Draw(WithBlock(point, c.entities)), Figure::kPoint);
        ASSERT_EQ(f.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < f.size(); ++i)
            EXPECT_NEAR(Distance(f[i].points[0], c.points[i]), 0, 1e-9) << c.name << " copy " << i;
    }
}

// An array of 10^6 by 10^6 copies. The extents still cover it all, since the last column sits at x
// = 999999.
TEST(ModernModel, HugeArraysStopOnceTheBlockWorkIsSpent) {
    qztest::LeakCheck leaks;
    ParsedDrawing p(WithBlock(Entity("POINT", {{10, "0"}, {20, "0"}}),
                              Entity("INSERT", {{2, "B"}, {70, "1000000"}, {71, "1000000"},
                                                {44, "1"}, {45, "1"}})),
                    qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    EXPECT_GT(p.drawing->tightBox.xmax, 999998) << "the extents hold the whole array";
    RecordingBackend out;
    qz::PlaneTransform identity;
    qz::TranslationTransform(identity, 0, 0);
    qz::DrawLimits limits;
    // Caps the block work at 1000 copies. The check below allows one figure beyond the cap.
    limits.blockWork = 1000;
    qz::DrawEntities(p.job, out, *p.drawing, identity, limits, qz::PassStyle{});
    EXPECT_LE(out.figures.size(), 1001u);
    EXPECT_GE(out.figures.size(), 1000u);
}

// Layers off (negative colour) or frozen (70 & 1), entities of paper
// space (67 = 1) and the blocks of paper space layouts: out of the modern
// picture and its extents; the classic set draws them all.
TEST(ModernModel, HiddenLayersAndPaperSpaceAreLeftOut) {
    // Group 62 negative means the layer is off, and 70 bit 1 means frozen. The lines are at y = 1
    // on OFF, 2 on FROZEN, 3 on ON, and 400 on ON but in paper space (67 = 1).
    const Groups tables = Concat({{{0, "TABLE"}, {2, "LAYER"}, {70, "0"}},  // a count of 0, as some writers put
                                  {{0, "LAYER"}, {2, "OFF"}, {62, "-3"}, {70, "0"}},
                                  {{0, "LAYER"}, {2, "FROZEN"}, {62, "3"}, {70, "1"}},
                                  {{0, "LAYER"}, {2, "ON"}, {62, "3"}, {70, "0"}},
                                  {{0, "ENDTAB"}}});
    auto line = [](const char *layer, double y, Groups more = {}) {
        return Concat({{{0, "LINE"}, {8, layer}, {10, "0"}, {20, N(y)}, {11, "10"}, {21, N(y)}}, more});
    };
    const std::string bytes = Drawing({}, tables, {},
                                      Concat({line("OFF", 1), line("FROZEN", 2), line("ON", 3),
                                              line("ON", 400, {{67, "1"}})}));
    {
        ParsedDrawing modern(bytes, qz::EntitySet::kModern);
        ASSERT_EQ(modern.result, 0);
        ASSERT_EQ(modern.Entities().size(), 1u);
        // All three layers are read even though two of them hide their entities.
        EXPECT_EQ(modern.drawing->layerCount, 3);
        // Only the line at y = 3 counts toward the extents, so ymin and ymax are both 3.
        EXPECT_EQ(modern.drawing->tightBox.ymin, 3);
        EXPECT_EQ(modern.drawing->tightBox.ymax, 3);
    }
    {
        ParsedDrawing classic(bytes);
        ASSERT_EQ(classic.result, 0);
        EXPECT_EQ(classic.Entities().size(), 4u);
    }
    {
        qztest::LeakCheck leaks;
        // A block named *Paper_Space0 is a paper space layout and is not kept. The parse result is
        // not checked here.
        ParsedDrawing paper(WithBlock(line("0", 9), line("0", 1), "*Paper_Space0"),
                            qz::EntitySet::kModern);
        EXPECT_EQ(paper.drawing->blockCount, 0) << "the layout's block is not kept";
    }
}

// Group 420 holds a true colour as 0xRRGGBB. The stroke carries it as 0x00BBGGRR, with colourIndex
// −1 whenever the true colour is used.
TEST(ModernModel, TrueColoursLineTypesAndLineweightsStyleTheStroke) {
    const Groups tables = Concat({
        {{0, "TABLE"}, {2, "LTYPE"}, {70, "1"}},
        {{0, "LTYPE"}, {2, "DASHDOT"}, {73, "4"}, {40, "4"}, {49, "2"}, {49, "-1"}, {49, "0"}, {49, "-1"}},
        {{0, "LTYPE"}, {2, "GAPFIRST"}, {73, "2"}, {40, "3"}, {49, "-1"}, {49, "2"}},
        {{0, "ENDTAB"}},
        {{0, "TABLE"}, {2, "LAYER"}, {70, "1"}},
        {{0, "LAYER"}, {2, "TC"}, {62, "1"}, {420, "65280"}, {370, "50"}},
        {{0, "LAYER"}, {2, "WHITE7"}, {62, "7"}, {420, "16777215"}},
        {{0, "ENDTAB"}},
    });
    auto line = [](Groups more) {
        return Concat({{{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "10"}, {21, "0"}}, more});
    };
    const std::string bytes = Drawing({{9, "$LTSCALE"}, {40, "2"}}, tables, {},
                                      Concat({line({{8, "0"}, {62, "1"}, {420, "16711808"}}),
                                              line({{8, "TC"}}),
                                              line({{8, "0"}, {6, "DASHDOT"}, {48, "0.5"}}),
                                              line({{8, "0"}, {6, "GAPFIRST"}}),
                                              line({{8, "0"}, {370, "100"}}),
                                              line({{8, "WHITE7"}}),
                                              line({{8, "0"}, {62, "1"}, {420, "16777215"}})}));
    qz::PlaneTransform device;
    qz::ScaleTransform(device, 3, 3);
    qz::PassStyle style;
    // With line weights on at 10 units per millimetre, 0.5 mm becomes a width of 5 and 370 = 100 a
    // width of 10.
    style.lineWeights = true;
    style.unitsPerMillimetre = 10;
    const auto f = Draw(bytes, style, &device);
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0].stroke.rgb, 0x8000FFu) << "420 0xFF0080 in 0x00BBGGRR";
    EXPECT_EQ(f[0].stroke.colourIndex, -1);
    EXPECT_EQ(f[1].stroke.rgb, 0x00FF00u) << "the layer's true colour";
    EXPECT_EQ(f[1].stroke.width, 5.0) << "the layer's 0.5 mm";
    // DASHDOT at $LTSCALE 2, 48 0.5 and 3 output units per drawing unit:
    // a dash of 6, a gap of 3, a dot as wide as the pen (0.25 mm), a gap of 3.
    EXPECT_EQ(f[2].dashes, (std::vector<double>{6, 3, 2.5, 3}));
    // GAPFIRST at $LTSCALE 2 and 3 output units per unit scales by 6: a gap of 6 then a dash of
    // 12. It is handed over as a zero-length dash, gap 6, dash 12 and a zero gap, so the pattern
    // still begins with a dash.
    EXPECT_EQ(f[3].dashes, (std::vector<double>{0, 6, 12, 0}));
    EXPECT_EQ(f[4].stroke.width, 10.0);
    EXPECT_EQ(f[5].stroke.colourIndex, 7) << "white beside index 7 is colour 7, black on a light picture";
    EXPECT_EQ(f[6].stroke.colourIndex, -1) << "white beside another index stays white";
    EXPECT_EQ(f[6].stroke.rgb, 0xFFFFFFu);
}

TEST(ModernModel, LeadersRaysWipeoutsAndFrames) {
    // A 20 by 10 box drawn first sets the extents that XLINE and RAY are cut to.
    const Groups box = LwPolyline({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, 1);
    struct Case {
        const char *name;
        Groups entity;
        Figure::Kind kind;
        std::vector<Point2> points;
    } cases[] = {
        {"LEADER: its vertices", Entity("LEADER", {{71, "1"}, {10, "2"}, {20, "2"}, {10, "5"}, {20, "2"}}),
         Figure::kPolyline, {{2, 2}, {5, 2}}},
        {"LEADER: the arrowhead at its first vertex",
         Entity("LEADER", {{71, "1"}, {10, "2"}, {20, "2"}, {10, "5"}, {20, "2"}}), Figure::kFilled,
         {{2, 2}, {2.18, 2.03}, {2.18, 1.97}, {2.18, 1.97}}},
        {"XLINE: across the extents", Entity("XLINE", {{10, "5"}, {20, "5"}, {11, "1"}, {21, "1"}}),
         Figure::kLine, {{0, 0}, {10, 10}}},
        {"RAY: from its start to the extents", Entity("RAY", {{10, "5"}, {20, "5"}, {11, "-1"}, {21, "0"}}),
         Figure::kLine, {{5, 5}, {0, 5}}},
        {"WIPEOUT: its clip rectangle", Entity("WIPEOUT", {{10, "2"}, {20, "2"}, {11, "4"}, {21, "0"},
                                                           {12, "0"}, {22, "4"}, {13, "1"}, {23, "1"},
                                                           {14, "-0.5"}, {24, "-0.5"}, {14, "0.5"}, {24, "0.5"}}),
         Figure::kFilled, {{2, 6}, {6, 6}, {6, 2}, {2, 2}}},
        {"IMAGE: its frame", Entity("IMAGE", {{10, "1"}, {20, "1"}, {11, "0.5"}, {21, "0"},
                                              {12, "0"}, {22, "0.5"}, {13, "4"}, {23, "2"}}),
         Figure::kPolyline, {{1, 2}, {3, 2}, {3, 1}, {1, 1}, {1, 2}}},
        {"OLE2FRAME: its frame", Entity("OLE2FRAME", {{10, "1"}, {20, "3"}, {11, "4"}, {21, "1"}}),
         Figure::kPolyline, {{1, 3}, {4, 3}, {4, 1}, {1, 1}, {1, 3}}},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        qz::PassStyle style;
        // A background colour that is easy to spot, which the WIPEOUT's fill has to take.
        style.background = 0x123456;
        auto figures = Draw(EntitiesDrawing(Concat({box, c.entity})), style);
        ASSERT_GE(figures.size(), 1u) << c.name;
        // Drops the box so the case's own figures remain.
        figures.erase(figures.begin());  // the box that sets the extents
        const auto f = Only(figures, c.kind);
        ASSERT_EQ(f.size(), 1u) << c.name;
        ASSERT_EQ(f[0].points.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_NEAR(Distance(f[0].points[i], c.points[i]), 0, 1e-9) << c.name << " point " << i;
        // rfind(..., 0) == 0 tests whether the name starts with "WIPEOUT". Only that case fills
        // with the background.
        if (std::string(c.name).rfind("WIPEOUT", 0) == 0) EXPECT_EQ(f[0].stroke.rgb, 0x123456u);
    }
}

TEST(ModernModel, AcisBodiesViewportsAndProxiesAreSkippedAndCounted) {
    qztest::LeakCheck leaks;
    // A solid body, a viewport and a proxy are not drawn; each adds one to skippedEntities. Only
    // the LINE becomes a node.
    ParsedDrawing p(EntitiesDrawing(Concat({Entity("3DSOLID", {{1, "acis data"}}), Entity("VIEWPORT", {{10, "0"}}),
                                            Entity("ACAD_PROXY_ENTITY", {{90, "1"}}),
                                            Entity("LINE", {{10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}})})),
                    qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.drawing->skippedEntities, 3);
    EXPECT_EQ(p.Entities().size(), 1u);
}

// An entity whose type name is empty names no kind, whatever the group
// before it held: here an integer whose bits, taken for a name, overflowed
// the lookup of the modern kinds. It is passed over, and the entities
// around it are read.
TEST(ModernModel, AnEntityOfAnEmptyTypeNameIsPassedOver) {
    qztest::LeakCheck leaks;
    // Group 90 holds the lowest 32-bit integer just before an entity whose type name is empty.
    ParsedDrawing p(EntitiesDrawing(Concat({Entity("LINE", {{10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}, {90, "-2147483648"}}),
                                            {{0, ""}, {8, "0"}, {10, "5"}, {20, "5"}},
                                            Entity("LINE", {{10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}})})),
                    qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.Entities().size(), 2u);
}

// Hostile values: every one read and drawn in bounded time and memory.
TEST(ModernModel, HostileValuesStayBounded) {
    // The million vertices are written as raw group text rather than through Groups, one 10/20
    // pair each on a 1000-wide grid. The bulges alternate between 1e308 and −0.9, and no 90 count
    // is given.
    std::string many = Dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LWPOLYLINE"}, {8, "0"}, {70, "1"}});
    for (int i = 0; i < 1000000; ++i) {
        many += " 10\n" + std::to_string(i % 1000) + "\n 20\n" + std::to_string(i / 1000) +
                (i % 2 ? "\n 42\n1e308\n" : "\n 42\n-0.9\n");
    }
    many += Dxf({{0, "ENDSEC"}, {0, "EOF"}});
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"10^6 vertices with bulges", many},
        {"bulges of +-1e308 and NaN widths",
         EntitiesDrawing(LwPolyline({{0, 0, 1e308, NAN, NAN}, {1, 0, -1e308}, {1, 1}}, 1))},
        {"a mesh that claims 10^9 vertices",
         EntitiesDrawing(Concat({Entity("POLYLINE", {{66, "1"}, {70, "16"}, {71, "100000"}, {72, "10000"}}),
                                 {{0, "VERTEX"}, {10, "0"}, {20, "0"}}, {{0, "SEQEND"}}}))},
        {"a polyface with faces of huge numbers",
         EntitiesDrawing(Concat({Entity("POLYLINE", {{66, "1"}, {70, "64"}}),
                                 {{0, "VERTEX"}, {10, "0"}, {20, "0"}, {70, "192"}},
                                 {{0, "VERTEX"}, {70, "128"}, {71, "-2147483647"}, {72, "2147483647"}},
                                 {{0, "SEQEND"}}}))},
        {"an ellipse of huge axes and parameters",
         EntitiesDrawing(Entity("ELLIPSE", {{11, "1e300"}, {21, "1e300"}, {40, "1e300"}, {41, "-1e300"}, {42, "1e300"}}))},
        {"true colour, lineweight and count groups that hold no integer",
         EntitiesDrawing(Concat({Entity("LINE", {{420, "1.5"}, {370, "thick"}, {11, "1"}}),
                                 LwPolyline({{0, 0}, {1, 1}}, 0, {{90, "two"}})}))},
    };
    for (const Case &c : cases) {
        qztest::LeakCheck leaks;
        ParsedDrawing p(c.bytes, qz::EntitySet::kModern);
        // A drawing with nothing left to draw reads as empty (1).
        EXPECT_TRUE(p.result == 0 || p.result == 1) << c.name;
        // The drawing with non-integer groups still has entities to draw, so it must read fully
        // rather than as empty.
        if (c.name == std::string("true colour, lineweight and count groups that hold no integer"))
            EXPECT_EQ(p.result, 0) << c.name;
        if (p.result == 0) {
            RecordingBackend out;
            qz::PlaneTransform device;
            // A scale of 1000 makes each arc need many chords, which puts the point budget to the
            // test.
            qz::ScaleTransform(device, 1000, 1000);
            qz::DrawEntities(p.job, out, *p.drawing, device, qz::DrawLimits{}, qz::PassStyle{});
            size_t points = 0;
            for (const auto &f : out.figures) points += f.points.size();
            // The budget of one path, the last arc begun within it, and a
            // chord for every vertex after.
            EXPECT_LE(points, (size_t(1) << 22) + 4096 + 1000001) << c.name;
        }
    }
}
}  // namespace
