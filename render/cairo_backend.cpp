// Figures to cairo. Every figure is a path in output units, stroked with
// butt caps and bevelled joins (the cheapest for cairo's stroker, and the
// same as round ones at hairline widths) in the style's colour and width;
// cairo anti-aliases on image surfaces and writes paths, curves and text
// as such on vector ones. Curves are flattened to a quarter of an output
// unit on vector outputs, half a pixel on rasters.
//
// Outlines are not stroked figure by figure: each style's figures gather
// into one path (each figure a sub-path, where dashes start afresh) and
// are stroked at once. On a raster, where a large drawing at a small size
// is a few million short lines and each stroke costs cairo a polygon and
// a scan conversion, up to kMaxStyles styles gather side by side until a
// fill, point, text or clip must go above them; solid outlines a pixel
// wide or less then go straight into the image as hairlines
// (render/hairline_canvas.h) and cairo strokes the rest. Lines of
// different styles that cross may so swap which lies on top, which a
// pixel-wide line does not show.
//
// Ellipses are one curve: the unit circle's arc under the ellipse's own
// scale and turn, so a vector output holds a few Bezier pieces, not
// hundreds of segments. The partial arcs of the interface run
// counter-clockwise as seen on a y-down output, which is cairo's negative
// direction.
//
// Text is the face fontconfig resolves for the run's face name, through
// cairo-ft, unhinted so that advances scale exactly, placed with the font
// matrix of render/text_layout.h.
//
// Cairo stops drawing for good once it meets a non-finite number or a
// singular matrix, and its fixed-point rasteriser wraps beyond about 2^23
// units, so every figure's numbers are checked and coordinates clamped to
// a range far outside any picture before they reach it.
#include "render/cairo_backend.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "drawing/text_codes.h"
#include "render/dashed_hairlines.h"
#include "render/hairline_canvas.h"
#include "render/text_layout.h"

namespace qz {

struct CairoBackend::Face {
    cairo_font_face_t *face = nullptr;
    FaceMetrics metrics;
    FcCharSet *charset = nullptr;  // the characters the face holds; null: unknown
};

namespace {

constexpr double kReach = 4.0e6;  // output units; far outside any picture
// Outlines wait for their stroke until this many segments have gathered:
// one stroke per style for many figures, with the memory they hold bounded.
constexpr size_t kSegmentsPerStroke = 8192;
constexpr uint32_t kWhite = 0x00FFFFFF;
// Text whose capitals are shorter than this many output units (pixels, on
// a raster) cannot be read.
constexpr double kSmallestReadableText = 2.5;

bool Finite(double v) { return std::isfinite(v); }
bool Finite(Point2 p) { return Finite(p.x) && Finite(p.y); }
double Clamp(double v) { return std::clamp(v, -kReach, kReach); }

// Sets the font matrix of the text that follows, unless FreeType could not
// size a face under it: false then, and cairo's is left as it was. Cairo
// asks for the two scales of the font matrix on the device (the length of
// its x axis, and its area over that), and FreeType keeps pixels to the em
// in 16 bits. Past that the request fails, the failure sticks to the cairo
// context, so that nothing drawn after it shows, and cairo loses the
// scaled font it was making. Such text is 65,535 pixels to the em, twice
// the largest picture. Every font matrix goes through here.
bool SetSizableFontMatrix(cairo_t *cr, const cairo_matrix_t &font) {
    constexpr double kLargestEm = 65535.0;
    cairo_matrix_t ctm, device;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&device, &font, &ctm);
    const double major = std::hypot(device.xx, device.yx);
    const double area = std::fabs(device.xx * device.yy - device.xy * device.yx);
    const double minor = major > 0.0 ? area / major : 0.0;
    if (!(major <= kLargestEm && minor <= kLargestEm)) return false;  // NaN too
    cairo_set_font_matrix(cr, &font);
    return true;
}

// Whether lines drawn into cr's target past cairo land where cairo would
// put them: an image of 32-bit pixels lying one to one under the units,
// drawn on itself (no group pushed), unclipped, the colour laid over.
bool PixelsUnderUnits(cairo_t *cr) {
    cairo_surface_t *target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE || cairo_get_group_target(cr) != target ||
        !cairo_image_surface_get_data(target) || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double ox = 0, oy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0 || ox != 0 || oy != 0 ||
        sx != 1 || sy != 1)
        return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return x0 <= 0 && y0 <= 0 && x1 >= cairo_image_surface_get_width(target) &&
           y1 >= cairo_image_surface_get_height(target);
}

// The points of an arc, first to last, no further apart than keeps each
// chord within the raster's tolerance of the curve, handed to `visit`.
template <class Arc, class Visit>
void ForEachArcPoint(const Arc &a, Visit &&visit) {
    constexpr double kTolerance = 0.5;
    constexpr double kMostSteps = 16384;
    const double r = std::max(a.rx, a.ry);
    const double sweep = a.start == a.end ? 2 * std::numbers::pi : a.end - a.start;  // negative: clockwise in t
    const double step = r > kTolerance ? 2 * std::acos(1 - kTolerance / r) : std::numbers::pi / 2;
    const double steps = std::clamp(std::ceil(std::fabs(sweep) / step), 1.0, kMostSteps);
    const double c = std::cos(a.rotation), s = std::sin(a.rotation);
    const auto point = [&](double t) {
        const double x = a.rx * std::cos(t), y = a.ry * std::sin(t);
        return Point2{a.cx + c * x - s * y, a.cy + s * x + c * y};
    };
    visit(point(a.start));
    for (double i = 1; i <= steps; ++i) visit(point(a.start + sweep * (i / steps)));
}

// Whether cairo can take the arc's own frame (the device's, moved to the
// centre, turned and scaled by the radii), in which the arc is the unit
// circle. It refuses a frame it cannot invert, as a radius near 0 makes
// one, and the refusal would stick to the context: nothing drawn after it
// would show. The frame is made by the same steps cairo takes, so the
// answer is cairo's.
template <class Arc>
bool CairoTakesArcFrame(const cairo_matrix_t &device, const Arc &a) {
    cairo_matrix_t frame = device;
    cairo_matrix_translate(&frame, a.cx, a.cy);
    cairo_matrix_rotate(&frame, a.rotation);
    cairo_matrix_scale(&frame, a.rx, a.ry);
    const double det = frame.xx * frame.yy - frame.yx * frame.xy;
    return std::isfinite(det) && det != 0.0;
}

}  // namespace

// The arc as lines no further than the raster's tolerance from the curve;
// returns where it ends.
Point2 CairoBackend::DrawArc(DashedHairlines &lines, const GatheredArc &a) {
    bool first = true;
    Point2 last{};
    ForEachArcPoint(a, [&](Point2 p) {
        if (!first) lines.Line(last, p);
        first = false;
        last = p;
    });
    return last;
}

CairoBackend::CairoBackend(cairo_t *cr, const CairoOptions &options)
    : cr_(cr), options_(options), raster_(options.detail > 0) {
    cairo_save(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
    cairo_set_tolerance(cr_, 0.25);
    if (raster_) {
        // A raster shows no curve more precisely than half a pixel. (Cairo's
        // coarser anti-aliasing grid would scan faster but gives slanted
        // lines a fifth less ink than straight ones.)
        cairo_set_tolerance(cr_, 0.5);
        directLines_ = PixelsUnderUnits(cr_);
    }
    cairo_font_options_t *fonts = cairo_font_options_create();
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fonts);
    cairo_font_options_destroy(fonts);
}

CairoBackend::~CairoBackend() {
    FlushLines();
    while (clipDepth_ > 0) PopClip();
    cairo_restore(cr_);
    for (auto &[name, face] : faces_) {
        if (face->face) cairo_font_face_destroy(face->face);
        if (face->charset) FcCharSetDestroy(face->charset);
        delete face;
    }
}

bool CairoBackend::SetStroke(const StrokeStyle &style) {
    stroke_ = style;
    strokeDashes_.assign(style.dashes, style.dashes ? style.dashes + style.dashCount : style.dashes);
    stroke_.dashes = strokeDashes_.data();
    stroke_.dashCount = strokeDashes_.size();
    current_ = nullptr;  // found when the style's first figure comes
    return true;
}

void CairoBackend::UseColour(const StrokeStyle &style) {
    uint32_t rgb = style.rgb;
    if (style.colourIndex == 7) rgb = options_.lightBackground ? 0 : kWhite;
    cairo_set_source_rgb(cr_, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

double CairoBackend::WidthOf(const StrokeStyle &style) const {
    return style.width > 0.0 && Finite(style.width) ? style.width : options_.hairline;
}

// The stroke's dash lengths in output units, written to `out`; 0 for a
// solid stroke, which is also what a pattern no dashed stroke can follow
// draws (a length not finite or negative, no length at all, too many).
size_t CairoBackend::DashLengths(const StrokeStyle &style, double out[kMostDashes]) const {
    if (style.dashCount > 0 && style.dashes) {
        double total = 0;
        bool usable = style.dashCount <= kMostDashes;
        for (size_t i = 0; usable && i < style.dashCount; ++i) {
            usable = Finite(style.dashes[i]) && style.dashes[i] >= 0;
            total += style.dashes[i];
        }
        if (!usable || !(total > 0)) return 0;
        std::copy(style.dashes, style.dashes + style.dashCount, out);
        return style.dashCount;
    }
    if (style.dotted) {
        out[0] = out[1] = 2 * WidthOf(style);
        return 2;
    }
    return 0;
}

void CairoBackend::UseStroke(const StrokeStyle &style) {
    UseColour(style);
    cairo_set_line_width(cr_, WidthOf(style));
    double lengths[kMostDashes];
    const size_t count = DashLengths(style, lengths);
    cairo_set_dash(cr_, count ? lengths : nullptr, int(count), 0);
}

// The gathered outlines of the style in force. Figures of one style gather
// into one path whatever their kind: each figure is its own sub-path, and
// cairo (like PDF and SVG) starts a dash pattern afresh at each sub-path,
// so dashed figures gather as well as solid ones.
CairoBackend::Gathered &CairoBackend::GatherFor(const StrokeStyle &style) {
    const auto same = [&style](const StrokeStyle &o) {
        return o.colourIndex == style.colourIndex && o.rgb == style.rgb && o.width == style.width &&
               o.dotted == style.dotted && o.dashCount == style.dashCount &&
               std::equal(o.dashes, o.dashes + o.dashCount, style.dashes);
    };
    for (size_t i = 0; i < styles_; ++i)
        if (same(gathered_[i].style)) return gathered_[i];
    // A vector output keeps the drawing's order: one style waits at a time.
    if (styles_ == kMaxStyles || (!raster_ && styles_ > 0)) FlushLines();
    if (gathered_.size() <= styles_) gathered_.resize(styles_ + 1);
    Gathered &g = gathered_[styles_++];
    g.dashes.assign(style.dashes, style.dashes + style.dashCount);
    g.style = style;
    g.style.dashes = g.dashes.data();
    return g;
}

void CairoBackend::Step(PathStep::Kind kind, double x, double y) {
    if (!current_) current_ = &GatherFor(stroke_);
    current_->steps.push_back(PathStep{kind, x, y});
}

// Counts the segments of a figure just gathered, stroking everything
// waiting once enough have gathered to bound the memory they hold.
void CairoBackend::Gather(size_t segments) {
    pendingLines_ += segments;
    if (pendingLines_ >= kSegmentsPerStroke) FlushLines();
}

// Whether the style's outlines are drawn as hairlines into the image: a
// pixel wide or less, not cut by a clip, and solid or dashed in a pattern
// no finer than DashedHairlines takes.
bool CairoBackend::DrawsHairlines(const StrokeStyle &style) const {
    if (!directLines_ || clipDepth_ > 0) return false;
    const double width = WidthOf(style);
    if (!(width > 0.0 && width <= 1.0)) return false;
    double lengths[kMostDashes];
    const size_t count = DashLengths(style, lengths);
    double period = 0;
    for (size_t i = 0; i < count; ++i) period += lengths[i];
    return count == 0 || period >= DashedHairlines::kShortestPeriod;
}

void CairoBackend::DrawHairlines(const Gathered &g) {
    cairo_surface_t *target = cairo_get_target(cr_);
    cairo_surface_flush(target);
    HairlineCanvas canvas(cairo_image_surface_get_data(target), cairo_image_surface_get_width(target),
                          cairo_image_surface_get_height(target), cairo_image_surface_get_stride(target));
    uint32_t rgb = g.style.rgb;
    if (g.style.colourIndex == 7) rgb = options_.lightBackground ? 0 : kWhite;
    canvas.SetColour(rgb, WidthOf(g.style));
    double lengths[kMostDashes];
    DashedHairlines lines(canvas, cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
                          lengths, DashLengths(g.style, lengths));
    // Each figure is a sub-path: its dashes start afresh, as a stroke's do.
    Point2 at{}, subpath{};
    for (const PathStep &s : g.steps) {
        switch (s.kind) {
        case PathStep::kMoveTo:
            at = subpath = Point2{s.x, s.y};
            lines.Restart();
            break;
        case PathStep::kLineTo:
            lines.Line(at, Point2{s.x, s.y});
            at = Point2{s.x, s.y};
            break;
        case PathStep::kClosePath:
            lines.Line(at, subpath);
            at = subpath;
            lines.Restart();
            break;
        case PathStep::kArcPiece:
            lines.Restart();
            at = subpath = DrawArc(lines, g.arcs[size_t(s.x)]);
            break;
        }
    }
    cairo_surface_mark_dirty(target);
}

void CairoBackend::StrokeGathered(Gathered &g) {
    if (DrawsHairlines(g.style)) {
        DrawHairlines(g);
        g.steps.clear();
        g.arcs.clear();
        return;
    }
    cairo_matrix_t device;
    cairo_get_matrix(cr_, &device);
    for (const PathStep &s : g.steps) {
        switch (s.kind) {
        case PathStep::kMoveTo: cairo_move_to(cr_, s.x, s.y); break;
        case PathStep::kLineTo: cairo_line_to(cr_, s.x, s.y); break;
        case PathStep::kClosePath: cairo_close_path(cr_); break;
        case PathStep::kArcPiece: {
            const GatheredArc &a = g.arcs[size_t(s.x)];
            if (!CairoTakesArcFrame(device, a)) {
                // Too thin for a frame of its own: its chords, drawn as they are.
                bool first = true;
                ForEachArcPoint(a, [&](Point2 p) {
                    (first ? cairo_move_to : cairo_line_to)(cr_, p.x, p.y);
                    first = false;
                });
                if (a.start == a.end) cairo_close_path(cr_);
                break;
            }
            cairo_translate(cr_, a.cx, a.cy);
            cairo_rotate(cr_, a.rotation);
            cairo_scale(cr_, a.rx, a.ry);
            cairo_new_sub_path(cr_);
            if (a.start == a.end) {
                cairo_arc(cr_, 0, 0, 1, 0, 2 * std::numbers::pi);
                cairo_close_path(cr_);
            } else {
                cairo_arc_negative(cr_, 0, 0, 1, a.start, a.end);
            }
            // The path keeps the curve; the stroke's width stays the output's.
            cairo_set_matrix(cr_, &device);
            break;
        }
        }
    }
    UseStroke(g.style);
    cairo_stroke(cr_);
    g.steps.clear();
    g.arcs.clear();
}

void CairoBackend::FlushLines() {
    for (size_t i = 0; i < styles_; ++i) StrokeGathered(gathered_[i]);
    styles_ = 0;
    current_ = nullptr;
    pendingLines_ = 0;
}

void CairoBackend::DrawPoint(Point2 p) {
    FlushLines();
    if (!Finite(p)) return;
    const double size = stroke_.width > 0.0 && Finite(stroke_.width) ? stroke_.width : options_.hairline;
    UseColour(stroke_);
    cairo_rectangle(cr_, Clamp(p.x) - size / 2, Clamp(p.y) - size / 2, size, size);
    cairo_fill(cr_);
}

void CairoBackend::DrawLine(Point2 from, Point2 to) {
    if (!Finite(from) || !Finite(to)) return;
    Step(PathStep::kMoveTo, Clamp(from.x), Clamp(from.y));
    Step(PathStep::kLineTo, Clamp(to.x), Clamp(to.y));
    Gather(1);
}

void CairoBackend::DrawPolyline(Point2 *points, size_t count) {
    if (count == 1) {
        DrawPoint(points[0]);  // a butt-capped line of no length shows nothing
        return;
    }
    bool started = false;
    Point2 kept{};
    size_t segments = 0;
    const double detail2 = options_.detail * options_.detail;
    for (size_t i = 0; i < count; ++i) {
        const Point2 p = points[i];
        if (!Finite(p)) continue;
        if (started) {
            const double dx = p.x - kept.x, dy = p.y - kept.y;
            if (dx * dx + dy * dy < detail2 && i + 1 < count) continue;
            Step(PathStep::kLineTo, Clamp(p.x), Clamp(p.y));
            ++segments;
        } else {
            Step(PathStep::kMoveTo, Clamp(p.x), Clamp(p.y));
        }
        kept = p;
        started = true;
    }
    if (started) Gather(segments);
}

// The rings as a path: straight to cairo, or gathered with the outlines.
void CairoBackend::RingPath(const RingSet &rings, bool gathered) {
    size_t at = 0;
    for (size_t r = 0; r < rings.ringCount; ++r) {
        bool started = false;
        for (size_t i = 0; i < rings.ringSizes[r]; ++i) {
            const Point2 p = rings.points[at + i];
            if (!Finite(p)) continue;
            if (gathered)
                Step(started ? PathStep::kLineTo : PathStep::kMoveTo, Clamp(p.x), Clamp(p.y));
            else
                (started ? cairo_line_to : cairo_move_to)(cr_, Clamp(p.x), Clamp(p.y));
            started = true;
        }
        if (started && gathered)
            Step(PathStep::kClosePath, 0, 0);
        else if (started)
            cairo_close_path(cr_);
        at += rings.ringSizes[r];
    }
}

void CairoBackend::DrawPolygon(const RingSet &rings, bool filled) {
    size_t total = 0;
    for (size_t r = 0; r < rings.ringCount; ++r) total += rings.ringSizes[r];
    if (filled) {
        // The fill goes above what came before it, so the outlines gathered
        // so far are stroked first.
        FlushLines();
        RingPath(rings, false);
        UseColour(stroke_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        if (!raster_) {
            // A vector file keeps the fill and its outline as one figure.
            cairo_fill_preserve(cr_);
            UseStroke(stroke_);
            cairo_stroke(cr_);
            return;
        }
        // On a raster the outline, drawn after the fill, gathers with the
        // outlines that follow.
        cairo_fill(cr_);
    }
    RingPath(rings, true);
    Gather(total);
}

void CairoBackend::DrawEllipse(const EllipseArc &arc) {
    if (!Finite(arc.centre) || !Finite(arc.rx) || !Finite(arc.ry) || !Finite(arc.rotation)) return;
    const double rx = std::min(std::fabs(arc.rx), kReach), ry = std::min(std::fabs(arc.ry), kReach);
    if (rx <= 0.0 || ry <= 0.0) {
        DrawPoint(arc.centre);
        return;
    }
    const double c = std::cos(arc.rotation), s = std::sin(arc.rotation);
    // The parameter of the ray through p, in the ellipse's own frame.
    auto parameterOf = [&](Point2 p) {
        const double dx = p.x - arc.centre.x, dy = p.y - arc.centre.y;
        return std::atan2((-dx * s + dy * c) / ry, (dx * c + dy * s) / rx);
    };
    GatheredArc a{Clamp(arc.centre.x), Clamp(arc.centre.y), rx, ry, arc.rotation, 0.0, 0.0};
    if (!arc.whole && Finite(arc.from) && Finite(arc.to)) {
        a.start = parameterOf(arc.from);
        a.end = parameterOf(arc.to);
        if (a.end >= a.start) a.end -= 2 * std::numbers::pi;  // equal rays: the whole turn, as GDI draws it
    }
    Step(PathStep::kArcPiece, 0, 0);
    current_->steps.back().x = double(current_->arcs.size());
    current_->arcs.push_back(a);
    Gather(4);
}

// A face made from a matched pattern, kept under `key`; null when cairo
// cannot use it. The metrics are those the run's own face gives.
const CairoBackend::Face *CairoBackend::KeepFace(const std::string &key, FcPattern *match,
                                                 const char *metricsName) {
    auto *f = new Face;
    faces_[key] = f;
    if (!match) return nullptr;
    FcCharSet *charset = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch)
        f->charset = FcCharSetCopy(charset);
    f->face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    if (cairo_font_face_status(f->face) != CAIRO_STATUS_SUCCESS ||
        !ResolveFaceMetrics(metricsName, f->metrics)) {
        cairo_font_face_destroy(f->face);
        f->face = nullptr;
        return nullptr;
    }
    return f;
}

const CairoBackend::Face *CairoBackend::FaceNamed(const char *name) {
    const std::string key = name ? name : "";
    auto known = faces_.find(key);
    if (known != faces_.end()) return known->second->face ? known->second : nullptr;
    return KeepFace(key, MatchFaceNamed(key.c_str()), key.c_str());
}

// The face that draws a character the run's face lacks: the face fontconfig
// finds for the same name holding it, or the run's face (which then shows
// its missing-glyph box) when no installed face holds it.
const CairoBackend::Face *CairoBackend::FaceHolding(const char *name, const Face *own, char32_t c) {
    if (!own->charset || c < 0x20 || FcCharSetHasChar(own->charset, c)) return own;
    const std::string key = std::string(name ? name : "") + '\x1f' + std::to_string(uint32_t(c));
    auto known = faces_.find(key);
    if (known != faces_.end()) return known->second->face ? known->second : own;
    const Face *f = KeepFace(key, MatchFaceHolding(name, c), name ? name : "");
    return f ? f : own;
}

// The run's text cut where the face that draws it changes.
std::vector<CairoBackend::FaceSpan> CairoBackend::SplitByFace(const char *name, const Face *own,
                                                             const std::string &utf8) {
    std::vector<FaceSpan> spans;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        size_t used = 1;
        const char32_t c = DecodeUtf8At(p + i, utf8.size() - i, used);
        const Face *f = FaceHolding(name, own, c);
        if (spans.empty() || spans.back().face != f) spans.push_back(FaceSpan{f, std::string()});
        spans.back().text.append(utf8, i, used);
        i += used;
    }
    return spans;
}

// Moves the start (and stretches the font matrix) of a run that is not
// left-aligned, by its advance as its faces set it; false when the advance
// cannot be had.
bool CairoBackend::AnchorRun(const TextRun &run, const std::vector<FaceSpan> &spans, Point2 &start) {
    double ax = 0.0, ay = 0.0;
    for (const FaceSpan &span : spans) {
        cairo_set_font_face(cr_, span.face->face);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, span.text.c_str(), &extents);
        ax += extents.x_advance;
        ay += extents.y_advance;
    }
    const double unit = std::hypot(run.cell.a, run.cell.b);  // one cell unit along the baseline
    const double advance = std::hypot(ax, ay) / unit;
    if (!std::isfinite(advance) || advance <= 0.0) return false;
    if (run.fitLength > 0.0) {
        const double s = run.fitLength / advance;
        if (!std::isfinite(s) || s <= 1e-6 || s >= 1e6) return false;
        cairo_matrix_t font;
        cairo_get_font_matrix(cr_, &font);
        font.xx *= s;
        font.yx *= s;
        if (run.fitKeepsAspect) {
            font.xy *= s;
            font.yy *= s;
        }
        if (!SetSizableFontMatrix(cr_, font)) return false;
        ax *= s;
        ay *= s;
    }
    start.x -= run.anchorX * ax;
    start.y -= run.anchorX * ay;
    return Finite(start);
}

// Text too small to read on a raster is "greeked", as CAD viewers do: a
// line through the middle of where its characters would stand, so that the
// picture shows text is there without a blot of grey. Its length is the
// run's estimated advance: a cell width per character for classic cells,
// 0.6 of the height of capitals for CAD text.
void CairoBackend::GreekRun(const TextRun &run) {
    size_t characters = 0;
    for (size_t i = 0; i < run.length; ++i)
        characters += !run.utf8 || (static_cast<unsigned char>(run.text[i]) & 0xC0) != 0x80;
    const double advance = run.fitLength > 0 ? run.fitLength
                           : run.classicCell   ? double(characters)
                                               : 0.6 * double(characters);
    const double left = run.classicCell ? 0.0 : -run.anchorX * advance;
    const double middle = run.classicCell ? 0.5 : 0.35;
    const PlaneTransform &t = run.cell;
    const auto at = [&t](double x, double y) { return Point2{t.a * x + t.c * y + t.e, t.b * x + t.d * y + t.f}; };
    DrawLine(at(left, middle), at(left + advance, middle));
}

double CairoBackend::TextAdvance(const TextRun &run) {
    if (!run.text || run.length == 0) return 0.0;
    const Face *face = FaceNamed(run.face);
    double m[4];
    Point2 start;
    if (!face || !TextPlacement(run, face->metrics, m, start)) return -1.0;
    const std::string utf8 = run.utf8 ? std::string(run.text, run.length)
                                      : Utf8FromWindows1252(run.text, run.length);
    // Measured at the size of the run's capitals on a unit cell, so that
    // tiny or huge text measures as precisely as any.
    TextRun unit = run;
    unit.cell = PlaneTransform{kHasRotation, 100.0, 0.0, 0.0, 100.0, 0.0, 0.0};
    if (!TextPlacement(unit, face->metrics, m, start)) return -1.0;
    cairo_matrix_t font;
    cairo_matrix_init(&font, m[0], m[1], m[2], m[3], 0, 0);
    cairo_save(cr_);
    if (!SetSizableFontMatrix(cr_, font)) {
        cairo_restore(cr_);
        return -1.0;
    }
    double advance = 0.0;
    for (const FaceSpan &span : SplitByFace(run.face, face, utf8)) {
        cairo_set_font_face(cr_, span.face->face);
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, span.text.c_str(), &extents);
        advance += extents.x_advance;
    }
    cairo_restore(cr_);
    return advance / 100.0;
}

void CairoBackend::DrawTextRun(const TextRun &run) {
    if (!run.text || run.length == 0) return;
    const Face *face = FaceNamed(run.face);
    if (!face) return;
    double m[4];
    Point2 start;
    if (!TextPlacement(run, face->metrics, m, start) || !Finite(start)) return;
    if (options_.detail > 0 && std::hypot(run.cell.c, run.cell.d) < kSmallestReadableText) {
        GreekRun(run);
        return;
    }
    for (double v : m)
        if (std::fabs(v) > kReach) return;
    cairo_matrix_t font;
    cairo_matrix_init(&font, m[0], m[1], m[2], m[3], 0, 0);
    const std::string utf8 = run.utf8 ? std::string(run.text, run.length)
                                      : Utf8FromWindows1252(run.text, run.length);
    if (utf8.empty() || !SetSizableFontMatrix(cr_, font)) return;
    const std::vector<FaceSpan> spans = SplitByFace(run.face, face, utf8);
    if (!run.classicCell && (run.anchorX != 0.0 || run.fitLength > 0.0) && !AnchorRun(run, spans, start))
        return;
    FlushLines();  // the text goes above the outlines before it
    UseColour(stroke_);
    // Each span moves the current point on by its advance.
    cairo_move_to(cr_, Clamp(start.x), Clamp(start.y));
    for (const FaceSpan &span : spans) {
        cairo_set_font_face(cr_, span.face->face);
        cairo_show_text(cr_, span.text.c_str());
    }
    cairo_new_path(cr_);
}

void CairoBackend::PushClip(const Box &rect) {
    FlushLines();
    cairo_save(cr_);
    ++clipDepth_;
    if (!Finite(rect.xmin) || !Finite(rect.ymin) || !Finite(rect.xmax) || !Finite(rect.ymax)) return;
    cairo_rectangle(cr_, Clamp(rect.xmin), Clamp(rect.ymin), Clamp(rect.xmax) - Clamp(rect.xmin),
                    Clamp(rect.ymax) - Clamp(rect.ymin));
    cairo_clip(cr_);
}

void CairoBackend::PopClip() {
    FlushLines();
    if (clipDepth_ == 0) return;
    --clipDepth_;
    cairo_restore(cr_);
}

}  // namespace qz
