// The modern set's model and its drawing: each entity kind read from a small
// drawing and drawn through a backend that records the figures it is handed
// (in drawing units: the pass is given the identity map), so that geometry
// can be checked exactly; hostile values answered in bounded time.
#include <algorithm>
#include <chrono>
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
    enum Kind { kPoint, kLine, kPolyline, kPolygon, kFilled, kEllipse, kText } kind;
    std::vector<Point2> points;
    qz::StrokeStyle stroke;
    std::vector<double> dashes;
    qz::EllipseArc arc;
};

class RecordingBackend : public qz::DrawBackend {
public:
    std::vector<Figure> figures;

    bool SetStroke(const qz::StrokeStyle &style) override {
        stroke_ = style;
        dashes_.assign(style.dashes, style.dashes + style.dashCount);
        return true;
    }
    void DrawPoint(Point2 p) override { Add(Figure::kPoint, {p}); }
    void DrawLine(Point2 a, Point2 b) override { Add(Figure::kLine, {a, b}); }
    void DrawPolyline(Point2 *points, size_t count) override {
        Add(Figure::kPolyline, std::vector<Point2>(points, points + count));
    }
    void DrawPolygon(const qz::RingSet &rings, bool filled) override {
        size_t total = 0;
        for (size_t r = 0; r < rings.ringCount; ++r) total += rings.ringSizes[r];
        Add(filled ? Figure::kFilled : Figure::kPolygon,
            std::vector<Point2>(rings.points, rings.points + total));
    }
    void DrawEllipse(const qz::EllipseArc &arc) override {
        Add(Figure::kEllipse, {arc.centre});
        figures.back().arc = arc;
    }
    void DrawTextRun(const qz::TextRun &run) override {
        Add(Figure::kText, {{run.cell.e, run.cell.f}});
    }
    void PushClip(const qz::Box &) override {}
    void PopClip() override {}

private:
    void Add(Figure::Kind kind, std::vector<Point2> points) {
        figures.push_back(Figure{kind, std::move(points), stroke_, dashes_, {}});
    }
    qz::StrokeStyle stroke_;
    std::vector<double> dashes_;
};

std::string N(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// A modern drawing of these sections (any may be empty).
std::string Drawing(const Groups &header, const Groups &tables, const Groups &blocks,
                    const Groups &entities) {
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
    ParsedDrawing p(bytes, qz::EntitySet::kModern);
    EXPECT_EQ(p.result, 0);
    if (p.result != 0) return {};
    RecordingBackend out;
    qz::PlaneTransform identity;
    qz::TranslationTransform(identity, 0, 0);
    qz::DrawEntities(p.job, out, *p.drawing, device ? *device : identity, qz::DrawLimits{}, style);
    return out.figures;
}

Groups LwPolyline(const std::vector<std::vector<double>> &vertices, int flags = 0,
                  const Groups &more = {}) {
    Groups g = Concat({{{0, "LWPOLYLINE"}, {8, "0"}, {90, std::to_string(vertices.size())},
                        {70, std::to_string(flags)}},
                       more});
    for (const auto &v : vertices) {
        g.push_back({10, N(v[0])});
        g.push_back({20, N(v[1])});
        if (v.size() > 2 && v[2] != 0) g.push_back({42, N(v[2])});
        if (v.size() > 4) {
            g.push_back({40, N(v[3])});
            g.push_back({41, N(v[4])});
        }
    }
    return g;
}

double Distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(ModernModel, LwPolylineIsReadAsAPath) {
    ParsedDrawing p(EntitiesDrawing(LwPolyline({{0, 0}, {10, 0, 1}, {10, 10}}, 1)),
                    qz::EntitySet::kModern);
    ASSERT_EQ(p.result, 0);
    const auto nodes = p.Entities();
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->kind, qz::kPath);
    EXPECT_EQ(nodes[0]->body.path.count, 3);
    EXPECT_EQ(nodes[0]->body.path.flags, qz::kPathClosed);
    EXPECT_EQ(nodes[0]->body.path.vertices[1].bulge, 1.0);
}

}  // namespace
