// Outlines on a cairo raster: the figures the backend draws into the image
// itself (a pixel wide, solid or dashed) lie where cairo's own strokes of
// the same figures lie, with about as much ink, and keep to every clip in
// force.
#ifdef QZDXF_HAVE_CAIRO

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render/cairo_backend.h"

namespace qz {
namespace {

constexpr int kSize = 120;

struct Ink {
    std::vector<double> cover = std::vector<double>(kSize * kSize, 0.0);
    double Total() const {
        double t = 0;
        for (double c : cover) t += c;
        return t;
    }
    double At(int x, int y) const { return cover[size_t(y) * kSize + size_t(x)]; }
};

// Draws on a white image through the backend as a picture does and gives
// how dark each pixel came out. `prepare` may clip or otherwise set up the
// context first.
Ink Draw(const std::function<void(CairoBackend &)> &figures,
         const std::function<void(cairo_t *)> &prepare = nullptr) {
    cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t *cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (prepare) prepare(cr);
    {
        CairoOptions options;
        options.detail = 0.25;  // a raster
        CairoBackend backend(cr, options);
        figures(backend);
        backend.Finish();
    }
    cairo_destroy(cr);
    cairo_surface_flush(image);
    Ink ink;
    const unsigned char *data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const auto *p = reinterpret_cast<const uint32_t *>(data + size_t(y) * stride) + x;
            ink.cover[size_t(y) * kSize + size_t(x)] = 1.0 - ((*p >> 8) & 0xFF) / 255.0;  // green: black ink
        }
    cairo_surface_destroy(image);
    return ink;
}

// Whether every pixel inked in `a` lies within `reach` of one inked in `b`.
bool InkedNear(const Ink &a, const Ink &b, int reach) {
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            if (a.At(x, y) < 0.25) continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < kSize && v < kSize && b.At(u, v) > 0.05;
                }
            if (!near) return false;
        }
    return true;
}

StrokeStyle Black(double width) {
    StrokeStyle s;
    s.colourIndex = 7;
    s.width = width;
    return s;
}

TEST(CairoOutlines, HairlinesLieWhereCairoStrokesThem) {
    const std::vector<Point2> ring = {{70, 70}, {110, 75}, {100, 110}, {75, 100}};
    const struct {
        const char *what;
        std::function<void(CairoBackend &)> draw;
    } cases[] = {
        {"lines", [](CairoBackend &b) { b.DrawLine({5, 5}, {115, 60}); b.DrawLine({10, 110}, {30, 12.5}); }},
        {"polyline", [](CairoBackend &b) {
             Point2 pts[] = {{10, 10}, {50, 15}, {20, 60}, {100, 100}, {100.1, 100.1}, {110, 20}};
             b.DrawPolyline(pts, 6);
         }},
        // Out of the image and back: dashes keep their place along the way.
        {"polyline leaving the image", [](CairoBackend &b) {
             Point2 pts[] = {{10, 20}, {-41.3, 45}, {307.5, 71}, {10, 100}, {118, 113}};
             b.DrawPolyline(pts, 5);
         }},
        {"whole ellipse", [](CairoBackend &b) { b.DrawEllipse(EllipseArc{{60, 60}, 50, 20, 0.5, true, {}, {}}); }},
        {"tiny circle", [](CairoBackend &b) { b.DrawEllipse(EllipseArc{{60, 60}, 0.7, 0.7, 0, true, {}, {}}); }},
        // From the ray through `from` counter-clockwise as seen to the ray through `to`: the upper half.
        {"arc", [](CairoBackend &b) { b.DrawEllipse(EllipseArc{{60, 70}, 40, 40, 0, false, {100, 70}, {20, 70}}); }},
        {"arc across the start", [](CairoBackend &b) {
             b.DrawEllipse(EllipseArc{{60, 60}, 45, 30, -0.3, false, {60, 100}, {60, 10}});
         }},
        {"ring outline", [&ring](CairoBackend &b) {
             const size_t sizes[] = {ring.size()};
             b.DrawPolygon(RingSet{ring.data(), sizes, 1}, false);
         }},
        {"filled ring", [&ring](CairoBackend &b) {
             const size_t sizes[] = {ring.size()};
             b.DrawPolygon(RingSet{ring.data(), sizes, 1}, true);
         }},
    };
    // Solid, and dashed as linetypes and the dotted pen dash: lengths of
    // no length (dots, drawing nothing at butt caps), an odd count that
    // runs twice over.
    const std::vector<double> dash = {6, 3}, dots = {0, 4, 5, 3}, odd = {5};
    const struct {
        const char *what;
        const std::vector<double> *lengths;
        bool dotted;
    } patterns[] = {{"solid", nullptr, false}, {"dashed", &dash, false}, {"dots and dashes", &dots, false},
                    {"odd count", &odd, false}, {"dotted pen", nullptr, true}};
    for (const auto &pattern : patterns) {
        const auto styled = [&pattern](double width) {
            StrokeStyle style = Black(width);
            style.dotted = pattern.dotted;
            if (pattern.lengths) {
                style.dashes = pattern.lengths->data();
                style.dashCount = pattern.lengths->size();
            }
            return style;
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(pattern.what) + ", " + c.what);
            // A pixel wide: drawn into the image; a hair wider: stroked by cairo.
            const Ink direct = Draw([&](CairoBackend &b) { b.SetStroke(styled(1.0)); c.draw(b); });
            const Ink stroked = Draw([&](CairoBackend &b) { b.SetStroke(styled(1.001)); c.draw(b); });
            if (stroked.Total() > 1.0) EXPECT_GT(direct.Total(), 0.5);  // a dash may fall off a tiny circle
            EXPECT_NEAR(direct.Total(), stroked.Total(), 0.1 * stroked.Total() + 0.5);
            EXPECT_TRUE(InkedNear(direct, stroked, 1));
            EXPECT_TRUE(InkedNear(stroked, direct, 1));
        }
    }
}

TEST(CairoOutlines, HairlinesKeepToClips) {
    const auto across = [](CairoBackend &b) {
        b.SetStroke(Black(0));
        b.DrawLine({0, 30.5}, {120, 30.5});
        b.DrawEllipse(EllipseArc{{60, 60}, 50, 50, 0, true, {}, {}});
    };
    const struct {
        const char *what;
        std::function<void(CairoBackend &)> draw;
        std::function<void(cairo_t *)> prepare;
    } cases[] = {
        {"the caller's clip", across, [](cairo_t *cr) {
             cairo_rectangle(cr, 0, 0, 60, kSize);
             cairo_clip(cr);
         }},
        {"a clip of the drawing", [&across](CairoBackend &b) {
             b.PushClip(Box{0, 0, 60, kSize});
             across(b);
             b.PopClip();
         }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Ink ink = Draw(c.draw, c.prepare);
        double left = 0, right = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) (x < 60 ? left : right) += ink.At(x, y);
        EXPECT_GT(left, 50);
        EXPECT_EQ(right, 0);
    }
}

}  // namespace
}  // namespace qz

#endif  // QZDXF_HAVE_CAIRO
