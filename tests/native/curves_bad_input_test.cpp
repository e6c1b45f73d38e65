// Hostile SPLINE and HATCH entities in the modern set: each drawing is read
// and drawn onto a small cairo image; the reader keeps or drops the entity
// as the table says, and nothing is leaked (the sanitizer builds check).
// Time is bounded by construction (caps on points, crossings and dash
// steps), not measured here.
#ifdef QZDXF_HAVE_CAIRO

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>
#include <string>

#include "drawing_fixture.h"
#include "render/picture.h"

namespace {

using qztest::Concat;
using qztest::Groups;

std::string N(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Builds SPLINE groups whose knots are clamped at the start: the first `degree` knots are 0, then
// knot i is i - degree. Group 70 is 4 when a weight function is given and 0 otherwise. Group 72
// may declare a count other than the knots actually written.
Groups Spline(int degree, int controls, int knots, const std::function<std::string(int)> &weight = nullptr,
              const char *declaredKnots = nullptr) {
    Groups g = {{0, "SPLINE"}, {70, weight ? "4" : "0"}, {71, std::to_string(degree)},
                {72, declaredKnots ? declaredKnots : std::to_string(knots)}, {73, std::to_string(controls)}};
    // Example, degree 3 with 12 knots: i = 0, 1, 2 give 0, then i = 3 gives 0 and i = 11 gives 8,
    // so the knots are 0,0,0,0,1,…,8. That matches 8 controls + 3 + 1; the "knot missing" case
    // writes 11.
    for (int i = 0; i < knots; ++i) g.push_back({40, std::to_string(i < degree ? 0 : i - degree)});
    // Weights (group 41) come before the control points, one per control point, as text so that
    // "nan" and "1e300" pass through unparsed.
    if (weight)
        for (int i = 0; i < controls; ++i) g.push_back({41, weight(i)});
    // Control point i lies at (i, i % 2), a zigzag along x.
    for (int i = 0; i < controls; ++i) g.insert(g.end(), {{10, std::to_string(i)}, {20, std::to_string(i % 2)}});
    return g;
}

// Header of a hatch at the origin with extrusion (0, 0, 1); the "extrusion of length 0" case later
// rewrites the 230 group.
Groups HatchHead(bool solid) {
    return {{0, "HATCH"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"},
            {2, solid ? "SOLID" : "USER"}, {70, solid ? "1" : "0"}, {71, "0"}};
}

// One closed polyline path: group 93 takes its vertex count from the vector, and each vertex
// carries x, y and a bulge (42). Group 97 is 0.
Groups PolylinePath(const std::vector<std::array<double, 3>> &vertices) {
    Groups g = {{92, "3"}, {72, "1"}, {73, "1"}, {93, std::to_string(vertices.size())}};
    for (const auto &v : vertices) g.insert(g.end(), {{10, N(v[0])}, {20, N(v[1])}, {42, N(v[2])}});
    g.push_back({97, "0"});
    return g;
}

// A single pattern line at `angle`, based at (baseX, 0), with the line offset (offsetX, offsetY)
// and a 79 count equal to the dashes given. The seed count 98 is 0.
Groups Pattern(double angle, double offsetX, double offsetY, const std::vector<double> &dashes = {},
               double baseX = 0) {
    Groups g = {{75, "0"}, {76, "1"}, {52, "0"}, {41, "1"}, {77, "0"}, {78, "1"}, {53, N(angle)},
                {43, N(baseX)}, {44, "0"}, {45, N(offsetX)}, {46, N(offsetY)}, {79, std::to_string(dashes.size())}};
    for (double d : dashes) g.push_back({49, N(d)});
    g.push_back({98, "0"});
    return g;
}

// `pathCount` is written as given and is not checked against `paths`, so a case can declare more
// paths than it supplies.
Groups Hatch(bool solid, const Groups &paths, int pathCount, const Groups &tail) {
    return Concat({HatchHead(solid), {{91, std::to_string(pathCount)}}, paths, tail});
}

// Counter-clockwise square from (0, 0) to (100, 100).
Groups Square() { return PolylinePath({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}); }

// A closed zigzag of n vertices across the square.
Groups Zigzag(int n) {
    // Vertex i is at x = 100 i / n, and y alternates between 90 and 100. Two closing corners
    // follow, so there are n + 2 vertices. Example, n = 4: (0,90), (25,100), (50,90), (75,100),
    // (100,0), (0,0).
    std::vector<std::array<double, 3>> v;
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i) v.push_back({100.0 * i / n, i % 2 ? 100.0 : 90.0, 0});
    v.push_back({100, 0, 0});
    v.push_back({0, 0, 0});
    return PolylinePath(v);
}

// Edge path with flag 1; `count` is declared as given, whatever the number of edges in `edges`.
Groups EdgePath(const Groups &edges, int count) {
    return Concat({{{92, "1"}, {93, std::to_string(count)}}, edges, {{97, "0"}}});
}

// One hostile input: a label for messages, a builder that is called once per run, and the SPLINE
// and HATCH nodes expected after reading.
struct Case {
    const char *what;
    std::function<Groups()> entities;
    int splines, hatches;  // nodes the reader keeps
};

// Each case must parse with result 0, keep the expected number of nodes and draw onto a 200×200
// image without putting the surface into an error status.
TEST(CurvesBadInput, HostileCurvesAreReadAndDrawnInBoundedWork) {
    // The degree 50 and degree 12 splines are dropped. So are a missing knot, NaN or zero weights,
    // and a spline with no points. A 10^7 declared knot count is kept, as are overflowing weights.
    // A billion declared paths with none present drops the hatch.
    const Case cases[] = {
        {"spline of degree 50", [] { return Spline(50, 60, 111); }, 0, 0},
        {"spline of degree 12", [] { return Spline(12, 20, 33); }, 0, 0},
        {"spline declaring 10^7 knots", [] { return Spline(3, 8, 12, nullptr, "10000000"); }, 1, 0},
        {"spline with a knot missing", [] { return Spline(3, 8, 11); }, 0, 0},
        {"spline with NaN weights", [] { return Spline(3, 8, 12, [](int) { return std::string("nan"); }); }, 0, 0},
        {"spline with zero weights", [] { return Spline(3, 8, 12, [](int i) { return std::string(i == 3 ? "0" : "1"); }); }, 0, 0},
        {"spline whose weights overflow", [] { return Spline(3, 8, 12, [](int i) { return std::string(i % 2 ? "1e300" : "1e-300"); }); }, 1, 0},
        {"spline of 100,000 control points", [] { return Spline(3, 100000, 100004); }, 1, 0},
        {"spline with neither controls nor fit points", [] { return Groups{{0, "SPLINE"}, {71, "3"}}; }, 0, 0},
        {"hatch of 10^6 boundary edges, solid", [] { return Hatch(true, Zigzag(1000000), 1, {{75, "0"}, {76, "1"}, {98, "0"}}); }, 0, 1},
        {"hatch of 10^5 boundary edges, pattern", [] { return Hatch(false, Zigzag(100000), 1, Pattern(90, -1, 0, {0.5, -0.5})); }, 0, 1},
        {"pattern spacing 0", [] { return Hatch(false, Square(), 1, Pattern(45, 0, 0)); }, 0, 1},
        {"pattern spacing 1e-300", [] { return Hatch(false, Square(), 1, Pattern(45, -1e-300, 1e-300)); }, 0, 1},
        {"pattern spacing NaN", [] { return Hatch(false, Square(), 1, Pattern(45, 0, std::nan(""))); }, 0, 1},
        {"dashes of 1e-300", [] { return Hatch(false, Square(), 1, Pattern(0, 0, 1, {1e-300, -1e-300})); }, 0, 1},
        {"dashes far from their base point", [] { return Hatch(false, Square(), 1, Pattern(0, 0, 1, {1, -1}, 1e18)); }, 0, 1},
        {"100,000 dash elements", [] { return Hatch(false, Square(), 1, Pattern(0, 0, 10, std::vector<double>(100000, 0.001))); }, 0, 1},
        {"bulges of +-1e308", [] { return Hatch(true, PolylinePath({{0, 0, 1e308}, {100, 0, -1e308}, {100, 100, 1e308}, {0, 100, 0}}), 1, {}); }, 0, 1},
        {"self-intersecting boundary", [] { return Hatch(false, PolylinePath({{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}}), 1, Pattern(30, 0, 3)); }, 0, 1},
        {"coordinates of 1e300", [] { return Hatch(false, PolylinePath({{-1e300, -1e300, 0}, {1e300, 0, 0}, {0, 1e300, 0}}), 1, Pattern(30, 0, 3)); }, 0, 1},
        {"edges of every kind gone wrong", [] {
             // Five edges, each with a value out of range: an unknown type 99, an arc of radius
             // 1e300, an ellipse with a NaN axis component, a type 4 edge declaring 1000000000 in
             // group 95, and one ordinary line edge.
             return Hatch(true, EdgePath(Concat({
                 {{72, "99"}, {10, "1"}, {20, "1"}},
                 {{72, "2"}, {10, "0"}, {20, "0"}, {40, "1e300"}, {50, "0"}, {51, "1e300"}, {73, "1"}},
                 {{72, "3"}, {10, "0"}, {20, "0"}, {11, "nan"}, {21, "1e308"}, {40, "1e308"}, {50, "0"}, {51, "360"}, {73, "0"}},
                 {{72, "4"}, {94, "50"}, {73, "0"}, {74, "0"}, {95, "1000000000"}, {96, "4"}, {40, "0"}, {10, "0"}, {20, "0"}},
                 {{72, "1"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "100"}},
             }), 5), 1, {});
         }, 0, 1},
        {"a billion paths declared, none given", [] { return Hatch(true, {}, 1000000000, {}); }, 0, 0},
        {"extrusion of length 0", [] {
             // Square solid hatch whose 230 group is set to 0, so the extrusion vector is (0, 0,
             // 0).
             Groups h = Hatch(true, Square(), 1, {});
             for (auto &g : h) if (g.first == 230) g.second = "0";
             return h;
         }, 0, 1},
    };
    // Every drawing starts with a plain LINE from (0, 0) to (100, 100). This means it holds at
    // least one ordinary entity even when the case's own entity is dropped.
    for (const Case &c : cases) {
        qztest::ParsedDrawing p(qztest::EntitiesDrawing(Concat({{{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "100"}}, c.entities()})),
                                qz::EntitySet::kModern);
        // ASSERT ends the whole test at the first case that fails to parse; later cases are not
        // run.
        ASSERT_EQ(p.result, 0) << c.what;
        int splines = 0, hatches = 0;
        // Only SPLINE and HATCH nodes are counted, so the leading LINE does not affect either
        // total.
        for (const qz::EntityNode *n : p.Entities()) {
            splines += n->kind == qz::kSpline;
            hatches += n->kind == qz::kHatch;
        }
        EXPECT_EQ(splines, c.splines) << c.what;
        EXPECT_EQ(hatches, c.hatches) << c.what;
        int32_t rect[4];
        // The rectangle is filled by Raster and is not read afterwards.
        p.Raster(rect);
        qz::PictureRequest request;
        request.pageWidth = request.pageHeight = 200;
        // A fresh surface is made and destroyed for each case, so no ink or error status carries
        // over.
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
        EXPECT_TRUE(qz::DrawPicture(p.job, *p.drawing, request, s)) << c.what;
        EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << c.what;
        cairo_surface_destroy(s);
    }
}

// A pattern hatch in a block that 30 levels of blocks each insert twice:
// 2^30 hatches. The pass's insert budget stops at 2^22 block nodes and its
// curve budget at 2^24 units of curve work, whichever comes first.
TEST(CurvesBadInput, CurvesInsertedAMillionTimesSpendABoundedBudget) {
    // B0 holds a dashed pattern hatch and a degree 1 spline with knots 0,0,1,1 from (0, 0) to
    // (100, 100).
    Groups blocks = Concat({{{0, "BLOCK"}, {2, "B0"}, {10, "0"}, {20, "0"}},
                            Hatch(false, Square(), 1, Pattern(45, -0.7, 0.7, {0.5, -0.5})),
                            {{0, "SPLINE"}, {71, "1"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"},
                             {10, "0"}, {20, "0"}, {10, "100"}, {20, "100"}},
                            {{0, "ENDBLK"}}});
    // Block B(level) inserts B(level−1) twice, at (0, 0) and (1, 1). B1 therefore expands to 2
    // copies of B0, B2 to 4, and B30 to 2^30.
    for (int level = 1; level <= 30; ++level) {
        const std::string inner = "B" + std::to_string(level - 1);
        blocks = Concat({blocks, {{0, "BLOCK"}, {2, "B" + std::to_string(level)}, {10, "0"}, {20, "0"},
                                  {0, "INSERT"}, {2, inner}, {10, "0"}, {20, "0"},
                                  {0, "INSERT"}, {2, inner}, {10, "1"}, {20, "1"}, {0, "ENDBLK"}}});
    }
    // The single top-level entity inserts B30 once; all of the expansion happens inside the
    // blocks.
    const Groups entities = {{0, "INSERT"}, {2, "B30"}, {10, "0"}, {20, "0"}};
    // The file holds only BLOCKS, ENTITIES and EOF, with no HEADER section.
    qztest::ParsedDrawing p(qztest::Dxf(Concat({qztest::Section("BLOCKS", blocks), qztest::Section("ENTITIES", entities),
                                                {{0, "EOF"}}})),
                            qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    int32_t rect[4];
    p.Raster(rect);
    qz::PictureRequest request;
    request.pageWidth = request.pageHeight = 200;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 200);
    // Drawing must still succeed, and the surface stay in a good status, once the budgets stop the
    // expansion.
    EXPECT_TRUE(qz::DrawPicture(p.job, *p.drawing, request, s));
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

}  // namespace

#endif  // QZDXF_HAVE_CAIRO
