// SPLINE and HATCH drawn in the modern set onto a cairo image: fills with
// islands, edge paths of lines, arcs and ellipses (both ways round), the
// plane of a hatch seen from below, pattern lines cut to the region and
// dashed, dense patterns filled, and splines through their points; the
// pixels are compared with the geometry the fitted map predicts.
#ifdef QZDXF_HAVE_CAIRO

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#include "drawing_fixture.h"
#include "qzdxf/picture.h"
#include "render/picture.h"

namespace {

using qztest::Concat;
using qztest::Groups;

// %.17g gives enough significant digits for any double to read back as the same value.
std::string N(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// --- fixture builders -----------------------------------------------------

Groups Line(double x1, double y1, double x2, double y2) {
    // Line in colour 5, so its ink is excluded by Red's test on the red channel.
    return {{0, "LINE"}, {62, "5"}, {10, N(x1)}, {20, N(y1)}, {11, N(x2)}, {21, N(y2)}};
}

// A blue frame from (0, 0) to (100, 100) that fixes the extents.
Groups Frame() {
    // The four sides fix the drawing's extents at 0..100 in both axes, so the fitted map is the
    // same for every case whose hatch stays inside.
    return Concat({Line(0, 0, 100, 0), Line(100, 0, 100, 100), Line(100, 100, 0, 100), Line(0, 100, 0, 0)});
}

// Hatch header on layer 0 in colour 1 (the red that Red measures), with extrusion (0, 0, nz); nz =
// −1 puts the plane upside down.
Groups HatchHead(bool solid, double nz = 1) {
    return {{0, "HATCH"}, {100, "AcDbEntity"}, {8, "0"}, {62, "1"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"},
            {230, N(nz)}, {2, solid ? "SOLID" : "USER"}, {70, solid ? "1" : "0"}, {71, "0"}};
}

struct Vertex {
    double x, y, bulge = 0;
};

// Group 92 carries `flags` (3 by default); the island cases pass 2, and the style case passes 2 |
// 16. Group 93 comes from the vertex count.
Groups PolylinePath(const std::vector<Vertex> &vertices, int flags = 3) {
    Groups g = {{92, std::to_string(flags)}, {72, "1"}, {73, "1"}, {93, std::to_string(vertices.size())}};
    for (const Vertex &v : vertices) g.insert(g.end(), {{10, N(v.x)}, {20, N(v.y)}, {42, N(v.bulge)}});
    g.push_back({97, "0"});
    return g;
}

// Corners in the order (x0,y0), (x1,y0), (x1,y1), (x0,y1): counter-clockwise when x0 < x1 and y0 <
// y1.
Groups Square(double x0, double y0, double x1, double y1, int flags = 3) {
    return PolylinePath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, flags);
}

// Unlike the builder in the bad-input test, the 93 count here is always the number of edges
// appended.
Groups EdgePath(const std::vector<Groups> &edges, int flags = 1) {
    Groups g = {{92, std::to_string(flags)}, {93, std::to_string(edges.size())}};
    for (const Groups &e : edges) g.insert(g.end(), e.begin(), e.end());
    g.push_back({97, "0"});
    return g;
}

Groups LineEdge(double x1, double y1, double x2, double y2) {
    return {{72, "1"}, {10, N(x1)}, {20, N(y1)}, {11, N(x2)}, {21, N(y2)}};
}

// Angles are in degrees, and group 73 is 1 for counter-clockwise. Example: start 270, end 90, ccw
// gives the right half of the circle, from (50,20) through (80,50) to (50,80).
Groups ArcEdge(double cx, double cy, double r, double start, double end, bool ccw) {
    return {{72, "2"}, {10, N(cx)}, {20, N(cy)}, {40, N(r)}, {50, N(start)}, {51, N(end)}, {73, ccw ? "1" : "0"}};
}

// (mx, my) is the end of the major axis relative to the centre, and the minor axis is ratio times
// its length. Group 73 is always 1.
Groups EllipseEdge(double cx, double cy, double mx, double my, double ratio, double start, double end) {
    return {{72, "3"}, {10, N(cx)}, {20, N(cy)}, {11, N(mx)}, {21, N(my)}, {40, N(ratio)},
            {50, N(start)}, {51, N(end)}, {73, "1"}};
}

struct PatternLine {
    double angle, baseX, baseY, offsetX, offsetY;
    std::vector<double> dashes;
};

// Solid hatches get only the style and group 76; pattern groups are added only when `lines` is
// non-empty. Every tail ends with one seed entry.
Groups HatchTail(const std::vector<PatternLine> &lines = {}, int style = 0) {
    Groups g = {{75, std::to_string(style)}, {76, "1"}};
    if (!lines.empty()) {
        g.insert(g.end(), {{52, "0"}, {41, "1"}, {77, "0"}, {78, std::to_string(lines.size())}});
        for (const PatternLine &l : lines) {
            g.insert(g.end(), {{53, N(l.angle)}, {43, N(l.baseX)}, {44, N(l.baseY)}, {45, N(l.offsetX)},
                               {46, N(l.offsetY)}, {79, std::to_string(l.dashes.size())}});
            for (double d : l.dashes) g.push_back({49, N(d)});
        }
    }
    g.insert(g.end(), {{98, "1"}, {10, "50"}, {20, "50"}});  // a seed point, not a vertex
    return g;
}

// The 91 count is taken from `paths.size()`, and each path's groups are copied in order.
Groups Hatch(bool solid, const std::vector<Groups> &paths, const std::vector<PatternLine> &lines = {},
             double nz = 1, int style = 0) {
    Groups g = Concat({HatchHead(solid, nz), {{91, std::to_string(paths.size())}}});
    for (const Groups &p : paths) g.insert(g.end(), p.begin(), p.end());
    return Concat({g, HatchTail(lines, style)});
}

// Fit-point spline of degree 3 with no knots or control points; each fit point is written at z =
// 0.
Groups FitSpline(const std::vector<qz::Point2> &fits) {
    Groups g = {{0, "SPLINE"}, {100, "AcDbEntity"}, {62, "1"}, {100, "AcDbSpline"}, {70, "8"}, {71, "3"}, {72, "0"}, {73, "0"}, {74, std::to_string(fits.size())}};
    for (const qz::Point2 &p : fits) g.insert(g.end(), {{11, N(p.x)}, {21, N(p.y)}, {31, "0"}});
    return g;
}

// The circle of centre (50, 50) and radius 30 as a rational quadratic.
Groups CircleSpline() {
    // h = √0.5 is the weight of each corner control point. With it, each quadratic segment between
    // two weight-1 points on the circle traces an exact quarter arc.
    const double h = std::sqrt(0.5);
    const double c[9][3] = {{80, 50, 1}, {80, 80, h}, {50, 80, 1}, {20, 80, h}, {20, 50, 1},
                            {20, 20, h}, {50, 20, 1}, {80, 20, h}, {80, 50, 1}};
    Groups g = {{0, "SPLINE"}, {100, "AcDbEntity"}, {62, "1"}, {100, "AcDbSpline"}, {70, "12"}, {71, "2"}, {72, "12"}, {73, "9"}, {74, "0"}};
    // The knots are doubled at 0.25, 0.5 and 0.75, so each quarter is a separate segment: 12 knots
    // = 9 controls + degree 2 + 1.
    for (double k : {0., 0., 0., .25, .25, .5, .5, .75, .75, 1., 1., 1.}) g.push_back({40, N(k)});
    for (const auto &p : c) g.push_back({41, N(p[2])});
    for (const auto &p : c) g.insert(g.end(), {{10, N(p[0])}, {20, N(p[1])}, {30, "0"}});
    return g;
}

// A blue solid hatch (entity colour 5) whose gradient colours follow.
Groups GradientHatch(const Groups &colours) {
    // Only the header has a 62 group, so the rewrite turns the entity colour from 1 to 5. Any red
    // at the probe must therefore come from the gradient colours appended after it.
    Groups g = Hatch(true, {Square(10, 10, 90, 90)});
    for (auto &[code, value] : g)
        if (code == 62) value = "5";
    return Concat({g, {{450, "1"}, {451, "0"}, {452, "0"}, {453, "2"}, {460, "0"}, {461, "0"}}, colours,
                   {{470, "LINEAR"}}});
}

// --- drawing and reading pixels -------------------------------------------

class Drawn {
public:
    // The frame is drawn before the case's entities. If parsing fails, the constructor returns
    // with no surface, and ok() reports false.
    explicit Drawn(const Groups &entities)
        : parsed_(qztest::EntitiesDrawing(Concat({Frame(), entities})), qz::EntitySet::kModern) {
        if (parsed_.result != 0) return;
        int32_t rect[4];
        parsed_.Raster(rect);
        qz::PictureRequest request;
        request.pageWidth = request.pageHeight = 400;
        request.margin = 10;
        // The map is fitted with the same 400×400 page and 10 pixel margin as the request. Map()
        // then predicts where DrawPicture puts a drawing point.
        device_ = qz::FitToPage(*parsed_.drawing, 400, 400, 10);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 400);
        qz::DrawPicture(parsed_.job, *parsed_.drawing, request, surface_);
        // The flush must come before Red reads the pixel memory directly.
        cairo_surface_flush(surface_);
    }
    ~Drawn() {
        if (surface_) cairo_surface_destroy(surface_);
    }
    bool ok() const { return surface_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    // The point is transformed in place, one point, from drawing to device coordinates.
    qz::Point2 Map(double x, double y) const {
        qz::Point2 p{x, y};
        qz::ApplyTransform(&p, &p, device_, 1);
        return p;
    }
    // How red the pixel is: 0 white, 1 pure red (the hatches' and splines' colour 1).
    double Red(int px, int py) const {
        // Points off the image read as 0, so probes near the border never fail by reading out of
        // range.
        if (px < 0 || py < 0 || px >= 400 || py >= 400) return 0;
        const auto *row = cairo_image_surface_get_data(surface_) + size_t(py) * size_t(cairo_image_surface_get_stride(surface_));
        // For CAIRO_FORMAT_ARGB32, each pixel is a native-endian 32-bit word with red in bits
        // 16–23, green in bits 8–15 and blue in bits 0–7.
        const uint32_t p = reinterpret_cast<const uint32_t *>(row)[px];
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (r < 200) return 0;  // not a shade of red
        // Example: (255, 0, 0) gives 1, white gives 0, and (255, 128, 128) gives (255 − 128) / 255
        // ≈ 0.50.
        return (255.0 - (g + b) / 2.0) / 255.0;
    }
    double RedAt(double x, double y) const {
        const qz::Point2 p = Map(x, y);
        // The device coordinates are truncated, not rounded, to pick the pixel.
        return Red(int(p.x), int(p.y));
    }
    // Red ink within r pixels of the drawing point.
    bool RedNear(double x, double y, int r = 1) const {
        // Searches the (2r+1)×(2r+1) pixels around the mapped point for a pixel redder than 0.3,
        // so thin or anti-aliased strokes still count.
        const qz::Point2 p = Map(x, y);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (Red(int(p.x) + dx, int(p.y) + dy) > 0.3) return true;
        return false;
    }
    double Scale() const { return device_.a; }
    const qztest::ParsedDrawing &parsed() const { return parsed_; }

private:
    qztest::ParsedDrawing parsed_;
    // This stays zero until the constructor fits it; it is left zero when parsing fails.
    qz::PlaneTransform device_{};
    cairo_surface_t *surface_ = nullptr;
};

// --- fills ----------------------------------------------------------------

TEST(CurvesPicture, FillsCoverTheirRegionByTheEvenOddRule) {
    struct Probe {
        double x, y;
        bool filled;
    };
    // Each case is checked only at its probes, and a probe counts as filled when its pixel is over
    // 0.9 red.
    struct Case {
        const char *what;
        Groups hatch;
        std::vector<Probe> probes;
    } cases[] = {
        {"square with a square island", Hatch(true, {Square(10, 10, 90, 90), Square(40, 40, 60, 60, 2)}),
         {{25, 25, true}, {75, 75, true}, {50, 50, false}, {5, 50, false}, {95, 50, false}}},
        {"island crossing the outline", Hatch(true, {Square(10, 10, 60, 60), Square(40, 40, 90, 90, 2)}),
         {{25, 25, true}, {50, 50, false}, {75, 75, true}, {25, 75, false}}},
        {"edge path: lines and a counter-clockwise arc",
         Hatch(true, {EdgePath({LineEdge(20, 20, 50, 20), ArcEdge(50, 50, 30, 270, 90, true),
                                LineEdge(50, 80, 20, 80), LineEdge(20, 80, 20, 20)})}),
         {{30, 50, true}, {77, 50, true}, {50 + 30 * std::cos(0.6) - 2, 50 + 30 * std::sin(0.6) - 2, true},
          {84, 50, false}, {74, 74, false}, {50, 85, false}}},
        {"edge path: a clockwise arc, stored as seen from below",
         Hatch(true, {EdgePath({LineEdge(20, 80, 50, 80), ArcEdge(50, 50, 30, 270, 90, false),
                                LineEdge(50, 20, 20, 20), LineEdge(20, 20, 20, 80)})}),
         {{30, 50, true}, {77, 50, true}, {84, 50, false}, {74, 74, false}}},
        {"whole ellipse turned a quarter",
         Hatch(true, {EdgePath({EllipseEdge(50, 50, 0, 40, 0.5, 0, 360)})}),
         {{50, 85, true}, {50, 15, true}, {65, 50, true}, {75, 50, false}, {50, 95, false}}},
        {"polyline path with a bulge: a half disc below the square",
         Hatch(true, {PolylinePath({{30, 50, 0}, {70, 50, 0}, {70, 90, 0}, {30, 90, 0}}),
                      PolylinePath({{30, 40, 1}, {70, 40, 0}}, 2)}),
         {{50, 70, true}, {50, 30, true}, {50, 22, true}, {50, 45, false}, {50, 15, false}, {35, 25, false}}},
        {"plane seen from below: x mirrored",
         Hatch(true, {Square(-90, 10, -60, 40)}, {}, -1),
         {{75, 25, true}, {25, 25, false}}},
        {"gradient: its first true colour",
         GradientHatch({{463, "0"}, {421, "16711680"}, {463, "1"}, {421, "255"}}), {{50, 50, true}}},
        {"gradient: its first index colour", GradientHatch({{463, "0"}, {63, "1"}, {463, "1"}, {63, "5"}}), {{50, 50, true}}},
        {"style 1 leaves inner paths out",
         Hatch(true, {Square(10, 10, 90, 90), Square(40, 40, 60, 60, 2 | 16), Square(45, 45, 55, 55, 2)}, {}, 1, 1),
         {{25, 25, true}, {50, 50, false}, {42, 42, false}}},
    };
    // A fresh Drawn per case, so each hatch is drawn alone with the frame.
    for (const Case &c : cases) {
        const Drawn d(c.hatch);
        ASSERT_EQ(d.parsed().result, 0) << c.what;
        ASSERT_TRUE(d.ok()) << c.what;
        for (const Probe &p : c.probes)
            EXPECT_EQ(d.RedAt(p.x, p.y) > 0.9, p.filled) << c.what << " at (" << p.x << ", " << p.y << ") "
                                                          << d.RedAt(p.x, p.y);
    }
}

// --- patterns -------------------------------------------------------------

TEST(CurvesPicture, PatternLinesLieInsideTheBoundaryOnly) {
    // Lines at 45 degrees, 10 units apart: on the row y = 50 line k
    // crosses at x = 50 - 10 sqrt 2 k (on y = 30, 20 less); halfway between
    // two there is none.
    const double step = 10 * std::sqrt(2.0);
    // For 45 degree lines, an offset of (−5√2, 5√2) is perpendicular to the lines and 10 units
    // long.
    const Drawn d(Hatch(false, {Square(10, 10, 90, 90), Square(40, 40, 60, 60, 2)},
                        {{45, 0, 0, -7.0710678118654755, 7.0710678118654755, {}}}));
    ASSERT_TRUE(d.ok());
    // k = −2..2 gives x ≈ 78.3, 64.1, 50, 35.9, 21.7 on y = 50. Only k = 0 falls inside the island
    // (40, 60). On y = 30, k = 2 gives x − 20 ≈ 1.7, which is outside the square, so no ink is
    // expected there.
    for (int k = -2; k <= 2; ++k) {
        const double x = 50 - step * k;
        const bool inIsland = x > 40 && x < 60;
        EXPECT_EQ(d.RedNear(x - 20, 30, 1), x - 20 > 10) << k;  // below the island (y = 30): all inside
        EXPECT_EQ(d.RedNear(x, 50, 1), !inIsland) << k;  // through the island: none inside it
        // Half a step from a line is 5√2 ≈ 7.07 units away, well beyond the 2 pixel window.
        EXPECT_FALSE(d.RedNear(x - 20 + step / 2, 30, 2)) << "between lines " << k;
    }
    EXPECT_FALSE(d.RedNear(50, 50, 3)) << "inside the island";
    // Four points 5 units outside the square's sides must stay free of pattern ink.
    for (const auto &[x, y] : {std::pair{5.0, 50.0}, {95.0, 50.0}, {50.0, 5.0}, {50.0, 95.0}})
        EXPECT_FALSE(d.RedNear(x, y, 3)) << "outside at " << x << ", " << y;
}

TEST(CurvesPicture, DashesRepeatFromEachLinesOrigin) {
    // Horizontal lines 10 apart, dashes of 5 on and 5 off from x = 0.
    const Drawn d(Hatch(false, {Square(10, 10, 90, 90)}, {{0, 0, 0, 0, 10, {5, -5}}}));
    ASSERT_TRUE(d.ok());
    // The midpoints of the dashes drawn on [10,15], [20,25], [50,55] and [80,85] of the line y =
    // 50.
    for (double x : {12.5, 22.5, 52.5, 82.5}) EXPECT_TRUE(d.RedNear(x, 50, 1)) << x;
    // The midpoints of the gaps at [15,20], [25,30], [55,60] and [85,90].
    for (double x : {17.5, 27.5, 57.5, 87.5}) EXPECT_FALSE(d.RedNear(x, 50, 2)) << x;
    // y = 45 is halfway between the lines at 40 and 50.
    EXPECT_FALSE(d.RedNear(12.5, 45, 2));
}

TEST(CurvesPicture, PatternsTooDenseToShowAreFilled) {
    // Spacings of 0, 1e-300 and 0.01 must all fill the region solid while still leaving the island
    // empty.
    for (double spacing : {0.0, 1e-300, 0.01}) {
        const Drawn d(Hatch(false, {Square(10, 10, 90, 90), Square(40, 40, 60, 60, 2)}, {{45, 0, 0, 0, spacing, {}}}));
        ASSERT_TRUE(d.ok()) << spacing;
        EXPECT_GT(d.RedAt(25, 25), 0.9) << spacing;
        EXPECT_LT(d.RedAt(50, 50), 0.1) << spacing;
    }
}

// --- splines --------------------------------------------------------------

TEST(CurvesPicture, SplinesPassThroughTheirPoints) {
    // Five fit points; the curve must pass within 1 pixel of each of them.
    const std::vector<qz::Point2> fits{{10, 10}, {30, 60}, {50, 30}, {70, 80}, {90, 20}};
    const Drawn through(FitSpline(fits));
    ASSERT_TRUE(through.ok());
    for (const qz::Point2 &p : fits) EXPECT_TRUE(through.RedNear(p.x, p.y, 1)) << p.x << ", " << p.y;
    // A point the curve through these fits is expected not to come near.
    EXPECT_FALSE(through.RedNear(50, 60, 3));

    const Drawn circle(CircleSpline());
    ASSERT_TRUE(circle.ok());
    // The circle is sampled every 0.3 radians, which gives 21 points on the radius-30 circle.
    for (double a = 0; a < 6.28; a += 0.3)
        EXPECT_TRUE(circle.RedNear(50 + 30 * std::cos(a), 50 + 30 * std::sin(a), 1)) << a;
    // Points 3 units inside and outside the circle at angle 0.4 must be clear of ink.
    EXPECT_FALSE(circle.RedNear(50 + 27 * std::cos(0.4), 50 + 27 * std::sin(0.4), 1));
    EXPECT_FALSE(circle.RedNear(50 + 33 * std::cos(0.4), 50 + 33 * std::sin(0.4), 1));
}

// --- against a peer renderer ----------------------------------------------

std::string PeerTool(const char *name) { return std::string(QZDXF_CORPUS_DIR) + "/../../tools/" + name; }

// Needs both helper scripts and a /usr/bin/python3 that can import ezdxf, matplotlib, numpy and
// PIL; otherwise the test is skipped.
bool PeerAvailable() {
    return std::filesystem::exists(PeerTool("peer_render.py")) && std::filesystem::exists(PeerTool("inkscore.py")) &&
           std::system("/usr/bin/python3 -c 'import ezdxf, matplotlib, numpy, PIL' >/dev/null 2>&1") == 0;
}

std::string Scratch(const std::string &name) {
    const char *tmp = std::getenv("TMPDIR");
    // The process id in each name keeps concurrent runs from sharing files.
    return std::string(tmp ? tmp : "/tmp") + "/qzdxf_curves_" + std::to_string(::getpid()) + "_" + name;
}

// One of each: fills with islands, an edge path with an arc, an ellipse,
// two pattern fills, a spline through points and a rational one.
std::string PeerDrawing() {
    const Groups header = qztest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1015"}});
    // Shifts groups 10 and 11 by dx and groups 20 and 21 by dy, and leaves 12, 13, 22, 23 and the
    // z groups alone. Example: at(Square(10,10,90,90), 100, 0) gives x from 110 to 190.
    auto at = [](Groups g, double dx, double dy) {
        for (auto &[code, value] : g)
            if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23))
                if (code != 12 && code != 13 && code != 22 && code != 23)
                    value = N(std::stod(value) + (code < 20 ? dx : dy));
        return g;
    };
    // Six drawings, each in its own 100-unit cell: x offsets 0, 100 and 200, and y offsets 0 and
    // 100.
    const Groups entities = Concat({
        Hatch(true, {Square(10, 10, 90, 90), Square(40, 40, 60, 60, 2)}),
        at(Hatch(true, {EdgePath({LineEdge(20, 20, 50, 20), ArcEdge(50, 50, 30, 270, 90, true),
                                  LineEdge(50, 80, 20, 80), LineEdge(20, 80, 20, 20)})}), 100, 0),
        at(Hatch(false, {Square(10, 10, 90, 90)}, {{45, 0, 0, -3.5355339059327378, 3.5355339059327378, {}},
                                                   {135, 0, 0, -3.5355339059327378, -3.5355339059327378, {}}}), 0, 100),
        at(Hatch(false, {Square(10, 10, 90, 90)}, {{0, 0, 0, 0, 8, {6, -2}}}), 100, 100),
        at(FitSpline({{10, 10}, {30, 60}, {50, 30}, {70, 80}, {90, 20}}), 200, 0),
        at(CircleSpline(), 200, 100),
    });
    // The header sets only $ACADVER to AC1015, ahead of the shifted entities.
    return qztest::Dxf(Concat({header, qztest::Section("ENTITIES", entities), {{0, "EOF"}}}));
}

TEST(CurvesPicture, AgreesWithAPeerRenderer) {
    if (!PeerAvailable()) GTEST_SKIP() << "the peer renderer (ezdxf and matplotlib for /usr/bin/python3, shared/tools) is not available";
    const std::string in = Scratch("peer.dxf"), ours = Scratch("ours.png"), theirs = Scratch("theirs.png");
    std::ofstream(in, std::ios::binary) << PeerDrawing();
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    r.format = QZDXF_PICTURE_PNG;
    r.width = 800;
    r.background = 0xFFFFFF;
    r.entities = QZDXF_ENTITIES_MODERN;
    // The picture is written as an 800-pixel-wide PNG on white, with the modern entity set; 1
    // means success.
    ASSERT_EQ(WriteDxfPicture(in.c_str(), nullptr, 0, &r, ours.c_str(), nullptr), 1);
    // The peer renders the same file to its own PNG, also on white.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + PeerTool("peer_render.py") + " " + in + " " + theirs + " --white >/dev/null 2>&1").c_str()), 0);
    FILE *score = popen(("/usr/bin/python3 " + PeerTool("inkscore.py") + " " + ours + " " + theirs + " 2").c_str(), "r");
    ASSERT_NE(score, nullptr);
    // Recall, precision and F1 with the aspect kept, then stretched.
    double recall = 0, precision = 0, f1 = 0, stretched[3];
    // The six numbers are read in the order in which the script prints them.
    const int got = std::fscanf(score, "%lf %lf %lf %lf %lf %lf", &recall, &precision, &f1, &stretched[0],
                                &stretched[1], &stretched[2]);
    pclose(score);
    // If fewer than six numbers are parsed, the output was not as expected, and the comparison is
    // not trusted.
    ASSERT_EQ(got, 6);
    std::printf("ink agreement with the peer: recall %.3f, precision %.3f\n", recall, precision);
    // Ink of one within 2 pixels (of 256) of the other's, both ways.
    EXPECT_GT(recall, 0.95);
    EXPECT_GT(precision, 0.95);
    for (const std::string &f : {in, ours, theirs}) std::remove(f.c_str());
}

}  // namespace

#endif  // QZDXF_HAVE_CAIRO
