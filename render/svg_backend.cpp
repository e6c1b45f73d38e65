// Figures to SVG elements, written as they arrive. Figures of one style sit
// in one <g> carrying the stroke; consecutive solid lines share one <path>
// of move and line commands, a few hundred at a time. Coordinates are
// written to a hundredth of an output unit. Ellipses are <ellipse>
// elements, partial arcs one elliptical-arc command: counter-clockwise as
// seen on a y-down output is SVG's sweep flag 0. Text is a <text> element
// in the named font family at size 1 under the font matrix of
// render/text_layout.h, so it stays text in the file. Non-finite numbers
// are left out (a figure with one is skipped), and coordinates are clamped
// far outside any picture.
#include "render/svg_backend.h"

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

constexpr double kReach = 4.0e6;
constexpr size_t kLinesPerPath = 256;
constexpr double kPi = 3.14159265358979323846;

bool Finite(Point2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double Clamp(double v) { return std::clamp(v, -kReach, kReach); }

// Text for XML character data: the markup characters escaped and the
// control characters XML cannot hold left out.
std::string Escaped(const std::string &utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool SvgBackend::SetStroke(const StrokeStyle &style) {
    const bool same = groupOpen_ && style.colourIndex == stroke_.colourIndex && style.rgb == stroke_.rgb &&
                      style.width == stroke_.width && style.dotted == stroke_.dotted &&
                      style.dashCount == 0 && stroke_.dashCount == 0;
    if (same) return true;
    CloseGroup();
    stroke_ = style;
    stroke_.dashes = nullptr;  // the pattern is written when the group opens
    uint32_t rgb = style.rgb;
    if (style.colourIndex == 7) rgb = options_.lightBackground ? 0 : 0xFFFFFF;
    std::snprintf(colour_, sizeof colour_, "#%02x%02x%02x", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    const double width = style.width > 0 && std::isfinite(style.width) ? style.width : options_.hairline;
    std::fprintf(out_, "<g fill=\"none\" stroke=\"%s\" stroke-width=\"%.3g\" stroke-linecap=\"round\" stroke-linejoin=\"round\"",
                 colour_, width);
    if (style.dashCount > 0 && style.dashes) {
        std::fputs(" stroke-dasharray=\"", out_);
        for (size_t i = 0; i < style.dashCount && i < 64; ++i)
            std::fprintf(out_, "%s%.3g", i ? " " : "", std::isfinite(style.dashes[i]) ? std::fabs(style.dashes[i]) : 0.0);
        std::fputs("\"", out_);
    } else if (style.dotted) {
        std::fprintf(out_, " stroke-dasharray=\"%.3g %.3g\"", 2 * width, 2 * width);
    }
    std::fputs(">\n", out_);
    groupOpen_ = true;
    return true;
}

void SvgBackend::OpenGroup() {
    if (!groupOpen_) SetStroke(stroke_);
}

void SvgBackend::CloseGroup() {
    FlushLines();
    if (!groupOpen_) return;
    std::fputs("</g>\n", out_);
    groupOpen_ = false;
}

void SvgBackend::Point(Point2 p, char command) {
    std::fprintf(out_, "%c%.2f %.2f", command, Clamp(p.x), Clamp(p.y));
}

void SvgBackend::FlushLines() {
    if (pendingLines_ == 0) return;
    pendingLines_ = 0;
    std::fputs("\"/>\n", out_);
}

void SvgBackend::DrawPoint(Point2 p) {
    if (!Finite(p)) return;
    OpenGroup();
    FlushLines();
    const double size = stroke_.width > 0 && std::isfinite(stroke_.width) ? stroke_.width : options_.hairline;
    std::fprintf(out_, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.3g\" height=\"%.3g\" fill=\"%s\" stroke=\"none\"/>\n",
                 Clamp(p.x) - size / 2, Clamp(p.y) - size / 2, size, size, colour_);
}

void SvgBackend::DrawLine(Point2 from, Point2 to) {
    if (!Finite(from) || !Finite(to)) return;
    OpenGroup();
    // A dashed line restarts its pattern at each line, so only solid ones share a path.
    const bool gathers = !stroke_.dotted && stroke_.dashCount == 0;
    if (pendingLines_ == 0) std::fputs("<path d=\"", out_);
    Point(from, 'M');
    Point(to, 'L');
    ++pendingLines_;
    if (!gathers || pendingLines_ >= kLinesPerPath) FlushLines();
}

void SvgBackend::DrawPolyline(Point2 *points, size_t count) {
    OpenGroup();
    FlushLines();
    bool started = false;
    for (size_t i = 0; i < count; ++i) {
        if (!Finite(points[i])) continue;
        if (!started) std::fputs("<path d=\"", out_);
        Point(points[i], started ? 'L' : 'M');
        started = true;
    }
    if (count == 1 && started) Point(points[0], 'L');
    if (started) std::fputs("\"/>\n", out_);
}

void SvgBackend::DrawPolygon(const RingSet &rings, bool filled) {
    OpenGroup();
    FlushLines();
    bool any = false;
    size_t at = 0;
    for (size_t r = 0; r < rings.ringCount; ++r) {
        bool started = false;
        for (size_t i = 0; i < rings.ringSizes[r]; ++i) {
            const Point2 p = rings.points[at + i];
            if (!Finite(p)) continue;
            if (!any) std::fputs("<path d=\"", out_);
            Point(p, started ? 'L' : 'M');
            started = any = true;
        }
        if (started) std::fputs("Z", out_);
        at += rings.ringSizes[r];
    }
    if (!any) return;
    if (filled)
        std::fprintf(out_, "\" fill=\"%s\" fill-rule=\"evenodd\"/>\n", colour_);
    else
        std::fputs("\"/>\n", out_);
}

void SvgBackend::DrawEllipse(const EllipseArc &arc) {
    if (!Finite(arc.centre) || !std::isfinite(arc.rx) || !std::isfinite(arc.ry) || !std::isfinite(arc.rotation))
        return;
    const double rx = std::min(std::fabs(arc.rx), kReach), ry = std::min(std::fabs(arc.ry), kReach);
    if (rx <= 0 || ry <= 0) {
        DrawPoint(arc.centre);
        return;
    }
    OpenGroup();
    FlushLines();
    const double degrees = arc.rotation * 180 / kPi;
    if (arc.whole || !Finite(arc.from) || !Finite(arc.to)) {
        std::fprintf(out_, "<ellipse cx=\"%.2f\" cy=\"%.2f\" rx=\"%.2f\" ry=\"%.2f\"", Clamp(arc.centre.x),
                     Clamp(arc.centre.y), rx, ry);
        if (degrees != 0) std::fprintf(out_, " transform=\"rotate(%.6g %.2f %.2f)\"", degrees, Clamp(arc.centre.x), Clamp(arc.centre.y));
        std::fputs("/>\n", out_);
        return;
    }
    const double c = std::cos(arc.rotation), s = std::sin(arc.rotation);
    auto parameterOf = [&](Point2 p) {
        const double dx = p.x - arc.centre.x, dy = p.y - arc.centre.y;
        return std::atan2((-dx * s + dy * c) / ry, (dx * c + dy * s) / rx);
    };
    auto pointAt = [&](double t) {
        const double x = rx * std::cos(t), y = ry * std::sin(t);
        return Point2{arc.centre.x + x * c - y * s, arc.centre.y + x * s + y * c};
    };
    const double start = parameterOf(arc.from);
    double sweep = start - parameterOf(arc.to);
    if (sweep <= 0) sweep += 2 * kPi;  // equal rays: the whole turn, as GDI draws it
    // One arc command cannot close a turn; a whole one is two halves.
    const int pieces = sweep > kPi ? 2 : 1;
    std::fputs("<path d=\"", out_);
    Point(pointAt(start), 'M');
    for (int i = 1; i <= pieces; ++i) {
        const Point2 p = pointAt(start - sweep * i / pieces);
        std::fprintf(out_, "A%.2f %.2f %.6g 0 0 %.2f %.2f", rx, ry, degrees, Clamp(p.x), Clamp(p.y));
    }
    std::fputs("\"/>\n", out_);
}

void SvgBackend::DrawTextRun(const TextRun &run) {
    if (!run.text || run.length == 0) return;
    FaceMetrics face;
    if (!ResolveFaceMetrics(run.face, face)) return;
    double m[4];
    Point2 start;
    if (!TextPlacement(run, face, m, start) || !Finite(start)) return;
    for (double v : m)
        if (!std::isfinite(v) || std::fabs(v) > kReach) return;
    const std::string text =
        Escaped(run.utf8 ? std::string(run.text, run.length) : Utf8FromWindows1252(run.text, run.length));
    if (text.empty()) return;
    // Modern text anchors and stretches through SVG's own attributes, since
    // only the viewer knows the advance of the face it picks.
    std::string placement;
    if (!run.classicCell) {
        if (run.anchorX >= 0.75) placement += " text-anchor=\"end\"";
        else if (run.anchorX >= 0.25) placement += " text-anchor=\"middle\"";
        const double across = std::hypot(m[0], m[1]) / std::hypot(run.cell.a, run.cell.b);
        if (run.fitLength > 0.0 && std::isfinite(across) && across > 0.0) {
            char length[64];
            std::snprintf(length, sizeof length, " textLength=\"%.6g\" lengthAdjust=\"spacingAndGlyphs\"",
                          run.fitLength / across);
            placement += length;
        }
    }
    OpenGroup();
    FlushLines();
    // The face is a fontconfig pattern, "Family:bold:italic": the family
    // goes to font-family (without quotes or markup) and the styles to
    // their own attributes.
    const std::string pattern = run.face ? run.face : "";
    std::string family;
    for (char c : pattern.substr(0, pattern.find(':')))
        if (c != '"' && c != '<' && c != '>' && c != '&') family.push_back(c);
    const size_t colon = pattern.find(':');
    const std::string styles = colon == std::string::npos ? "" : pattern.substr(colon);
    if (styles.find(":bold") != std::string::npos) placement += " font-weight=\"bold\"";
    if (styles.find(":italic") != std::string::npos) placement += " font-style=\"italic\"";
    std::fprintf(out_,
                 "<text transform=\"matrix(%.6g %.6g %.6g %.6g %.2f %.2f)\" font-family=\"%s\" font-size=\"1\" "
                 "fill=\"%s\" stroke=\"none\"%s xml:space=\"preserve\">%s</text>\n",
                 m[0], m[1], m[2], m[3], Clamp(start.x), Clamp(start.y), family.c_str(), colour_,
                 placement.c_str(), text.c_str());
}

double SvgBackend::TextAdvance(const TextRun &run) {
    if (!measure_) measure_ = std::make_unique<TextMeasure>();
    return measure_->Advance(run);
}

void SvgBackend::PushClip(const Box &rect) {
    CloseGroup();
    ++clips_;
    const int id = clips_;
    const bool usable = std::isfinite(rect.xmin) && std::isfinite(rect.ymin) && std::isfinite(rect.xmax) &&
                        std::isfinite(rect.ymax);
    if (usable) {
        std::fprintf(out_, "<clipPath id=\"c%d\"><rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/></clipPath>\n",
                     id, Clamp(rect.xmin), Clamp(rect.ymin), Clamp(rect.xmax) - Clamp(rect.xmin),
                     Clamp(rect.ymax) - Clamp(rect.ymin));
        std::fprintf(out_, "<g clip-path=\"url(#c%d)\">\n", id);
    } else {
        std::fputs("<g>\n", out_);
    }
    ++openClips_;
}

void SvgBackend::PopClip() {
    CloseGroup();
    if (openClips_ == 0) return;
    --openClips_;
    std::fputs("</g>\n", out_);
}

void SvgBackend::Finish() {
    CloseGroup();
    while (openClips_ > 0) PopClip();
}

}  // namespace qz
