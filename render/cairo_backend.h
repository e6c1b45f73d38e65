// The cairo backend: figures drawn with cairo on any of its surfaces
// (image, SVG, PDF), anti-aliased, with text through FreeType faces that
// fontconfig resolves.
#pragma once

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/draw_backend.h"

namespace qz {

class DashedHairlines;

// A cairo pixel word as straight colour. ARGB32 words carry colour
// premultiplied by alpha, which is divided out again (rounded to nearest);
// RGB24 words (hasAlpha false) leave their top byte undefined and are
// opaque.
struct StraightPixel {
    unsigned char r, g, b, a;
};
inline StraightPixel Straight(uint32_t p, bool hasAlpha) {
    const uint32_t a = hasAlpha ? p >> 24 : 255;
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
    }
    return {static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b),
            static_cast<unsigned char>(a)};
}

// Owns a cairo surface: destroyed at the end of the scope.
class CairoSurface {
public:
    explicit CairoSurface(cairo_surface_t *s) : s_(s) {}
    ~CairoSurface() { cairo_surface_destroy(s_); }
    CairoSurface(const CairoSurface &) = delete;
    CairoSurface &operator=(const CairoSurface &) = delete;
    cairo_surface_t *get() const { return s_; }
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }

private:
    cairo_surface_t *s_;
};

struct CairoOptions {
    // Width of hairlines (StrokeStyle::width 0) in output units.
    double hairline = 1.0;
    // ACI colour 7 is drawn black on a light background, white on a dark one.
    bool lightBackground = true;
    // On a raster, detail finer than this many output units cannot show:
    // polyline vertices closer than it to the last one kept are skipped and
    // text less tall than twice it is left out. 0 keeps everything (vector
    // outputs, which may be zoomed).
    double detail = 0.0;
};

class CairoBackend final : public DrawBackend {
public:
    // Draws on cr, which stays the caller's; the caller's state is kept.
    CairoBackend(cairo_t *cr, const CairoOptions &options);
    ~CairoBackend() override;
    CairoBackend(const CairoBackend &) = delete;
    CairoBackend &operator=(const CairoBackend &) = delete;

    bool SetStroke(const StrokeStyle &style) override;
    void DrawPoint(Point2 p) override;
    void DrawLine(Point2 from, Point2 to) override;
    void DrawPolyline(Point2 *points, size_t count) override;
    void DrawPolygon(const RingSet &rings, bool filled) override;
    void DrawEllipse(const EllipseArc &arc) override;
    void DrawTextRun(const TextRun &run) override;
    double TextAdvance(const TextRun &run) override;
    void PushClip(const Box &rect) override;
    void PopClip() override;

    // Strokes the lines still gathered; call before the surface is used.
    void Finish() { FlushLines(); }

private:
    struct Face;  // a resolved font face and the metrics its text needs

    // Outlines waiting to be stroked, gathered per stroke style: on a
    // raster, figures of up to kMaxStyles styles gather side by side and are
    // stroked style by style when anything else is drawn (a fill, a point,
    // text, a clip) or enough segments wait; a vector output keeps one
    // style at a time, so its file keeps the drawing's order.
    static constexpr size_t kMaxStyles = 16;
    static constexpr size_t kMostDashes = 64;  // lengths of a pattern a stroke follows
    struct PathStep {
        enum Kind : uint8_t { kMoveTo, kLineTo, kClosePath, kArcPiece } kind;
        double x, y;  // the point; for kArcPiece the index of the arc
    };
    struct GatheredArc {
        double cx, cy, rx, ry, rotation, start, end;  // start == end: the whole ellipse
    };
    struct Gathered {
        StrokeStyle style;            // dashes point into `dashes`
        std::vector<double> dashes;
        std::vector<PathStep> steps;
        std::vector<GatheredArc> arcs;
    };

    void UseColour(const StrokeStyle &style);
    double WidthOf(const StrokeStyle &style) const;
    size_t DashLengths(const StrokeStyle &style, double out[kMostDashes]) const;
    void UseStroke(const StrokeStyle &style);
    Gathered &GatherFor(const StrokeStyle &style);
    void Step(PathStep::Kind kind, double x, double y);
    void Gather(size_t segments);
    void StrokeGathered(Gathered &g);
    bool DrawsHairlines(const StrokeStyle &style) const;
    void DrawHairlines(const Gathered &g);
    static Point2 DrawArc(DashedHairlines &lines, const GatheredArc &a);
    void RingPath(const RingSet &rings, bool gathered);
    void FlushLines();
    // A piece of a run that one face draws.
    struct FaceSpan {
        const Face *face;
        std::string text;
    };

    const Face *FaceNamed(const char *name);
    const Face *KeepFace(const std::string &key, FcPattern *match, const char *metricsName);
    const Face *FaceHolding(const char *name, const Face *own, char32_t c);
    std::vector<FaceSpan> SplitByFace(const char *name, const Face *own, const std::string &utf8);
    bool AnchorRun(const TextRun &run, const std::vector<FaceSpan> &spans, Point2 &start);
    void GreekRun(const TextRun &run);

    cairo_t *cr_;
    CairoOptions options_;
    StrokeStyle stroke_;
    std::vector<double> strokeDashes_;  // the style's own copy of its dashes
    std::vector<Gathered> gathered_;    // kept between strokes for their capacity
    size_t styles_ = 0;                 // how many of them have outlines waiting
    Gathered *current_ = nullptr;       // the one of the style in force; null: none yet
    bool raster_ = false;               // an image surface (options.detail above 0)
    // Solid lines a pixel wide or less are drawn into the image directly
    // (render/hairline_canvas.h) when the image's pixels lie one to one
    // under the output's units.
    bool directLines_ = false;
    size_t pendingLines_ = 0;           // segments waiting, over all styles
    int clipDepth_ = 0;
    std::map<std::string, Face *> faces_;
};

}  // namespace qz
