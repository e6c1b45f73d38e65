// TEXT and MTEXT as the modern set reads them: decoded to UTF-8 and hung
// from their anchor point the way CAD programs place them.
//
// A TEXT's first point is where its baseline starts; when group 72 or 73
// asks for another alignment the second point (11/21) is the anchor
// instead: centred or right-aligned along the baseline, and with the
// baseline, the bottom of descenders, the middle or the top of capitals
// through it. "Aligned" and "fit" text fills the span from the first point
// to the second, aligned text keeping its proportions, fitted text its
// height. An MTEXT's attachment point (71) names one of nine places of its
// block of lines; its lines are its paragraphs, broken further at spaces to
// its reference width (41), each a row of spans in the looks its inline
// codes give (mtext_format.h), the lines spaced by the tallest span of each.
//
// Advances are the renderer's business; here they are only estimated. The
// word wrap takes a character as 0.6 of the height of capitals wide, about
// the mean of a sans face's letters; the extents take 0.9, so that a wide
// face or a line of capitals is not cut off at the picture's edge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/entity_groups.h"
#include "drawing/extrusion.h"
#include "drawing/mtext_format.h"
#include "drawing/text_codes.h"

namespace qz {
namespace {

constexpr double kAdvancePerCharacter = 0.6;  // in heights of capitals, for the wrap
constexpr double kWidestAdvance = 0.9;         // in heights of capitals, for the extents
constexpr double kDescent = 0.3;              // below the baseline, in heights of capitals
constexpr double kLineSpacing = 5.0 / 3.0;    // CAD's standard spacing of MTEXT lines

// The index of the style a name id names, or -1.
int32_t StyleOf(const DxfDrawing &d, int32_t nameId) {
    const TextStyle *style = FindTextStyle(d, nameId);
    return style ? static_cast<int32_t>(style - d.textStyles.data()) : -1;
}

CodePage CodePageOf(const DxfDrawing &d) {
    return d.utf8Text ? kCodePageUtf8 : d.codePage;
}


// The tallest span of a line; an empty line is one text height tall.
double LineHeight(const MTextLine &line) {
    double h = 0.0;
    for (const MTextSpan &span : line) h = std::max(h, span.format.height);
    return h > 0.0 ? h : 1.0;
}

// The cell of a text: x along the baseline turned by `rotation` degrees,
// `width` long, y `height` long and slanted by `oblique` degrees, each axis
// mirrored when asked.
PlaneTransform TextCell(double x, double y, double width, double height, double rotation,
                        double oblique, bool mirrorX, bool mirrorY) {
    const double r = rotation * std::numbers::pi / 180.0;
    double slant = std::tan(oblique * std::numbers::pi / 180.0);
    if (!std::isfinite(slant) || std::fabs(slant) > 10.0) slant = 0.0;
    const double cx = std::cos(r), sx = std::sin(r);
    const double wx = mirrorX ? -width : width, hy = mirrorY ? -height : height;
    PlaneTransform t;
    t.flags = kHasRotation;
    t.a = wx * cx;
    t.b = wx * sx;
    t.c = hy * (slant * cx - sx);
    t.d = hy * (slant * sx + cx);
    t.e = x;
    t.f = y;
    return t;
}

// Where a line of a text block stands: its baseline, and the share of its
// advance (anchorX) that lies left of x = start.
struct LinePlace {
    double baseline;
    double anchorX;
    double start;
};

// A text block hung on a node of its own, followed by its spans and
// their characters, each line where `places` puts it.
EntityNode *NewTextNode(DxfDrawing &d, const EntityNode &header, const TextBlock &shape,
                        const std::vector<MTextLine> &lines, const std::vector<LinePlace> &places) {
    size_t spans = 0, bytes = 0;
    for (const MTextLine &line : lines)
        for (const MTextSpan &span : line) {
            ++spans;
            bytes += span.text.size() + 1 + (span.format.face.empty() ? 0 : span.format.face.size() + 1);
            if (span.stacking != Stacking::kNone) bytes += span.denominator.size() + 1;
        }
    if (spans > size_t(INT32_MAX) || bytes > size_t(UINT32_MAX) - 1) return nullptr;
    EntityNode *node = NewEntity(d, kTextBlock);
    auto *block = static_cast<TextBlock *>(
        std::malloc(sizeof(TextBlock) + spans * sizeof(TextSpan) + bytes));
    if (!node || !block) {
        FreeEntity(d, node);  // owns nothing yet
        std::free(block);
        return nullptr;
    }
    node->layer = header.layer;
    node->lineType = header.lineType;
    node->colour = header.colour;
    *block = shape;
    block->spanCount = static_cast<int32_t>(spans);
    block->spans = reinterpret_cast<TextSpan *>(block + 1);
    block->characters = reinterpret_cast<char *>(block->spans + spans);
    TextSpan *out = block->spans;
    uint32_t used = 0;
    const auto keep = [&](const std::string &s) {
        std::memcpy(block->characters + used, s.c_str(), s.size() + 1);
        const uint32_t at = used;
        used += static_cast<uint32_t>(s.size() + 1);
        return at;
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        const double lineHeight = LineHeight(lines[l]);
        for (const MTextSpan &span : lines[l]) {
            const MTextFormat &f = span.format;
            const LinePlace &place = places[l];
            const double baseline = place.baseline + (lineHeight - f.height) * 0.5 * f.alignment;
            const uint32_t text = keep(span.text);
            const uint32_t face = f.face.empty() ? kStyleFace : keep(f.face);
            const uint32_t denominator = span.stacking != Stacking::kNone ? keep(span.denominator) : 0;
            *out++ = TextSpan{baseline, place.anchorX, place.start, f.height, f.widthFactor, f.slant, f.tracking, static_cast<int32_t>(l), f.aci, f.rgb,
                              text, face, denominator, span.stacking, f.decoration};
        }
    }
    node->body.textBlock = block;
    return node;
}

// How far a line's stacked parts and overlines reach above its baseline,
// and its stacked lower parts below it, in heights of the block's text.
double ReachAboveBaseline(const MTextLine &line) {
    double reach = 0.0;
    for (const MTextSpan &span : line) {
        const double top = span.stacking != Stacking::kNone ? kStackedTop
                           : (span.format.decoration & kOverline) ? kOverlineRise
                                                                  : 0.0;
        reach = std::max(reach, top * span.format.height);
    }
    return reach;
}

double DepthBelowBaseline(const MTextLine &line) {
    double depth = 0.0;
    for (const MTextSpan &span : line)
        if (span.stacking != Stacking::kNone) depth = std::max(depth, -kStackedLowerBaseline * span.format.height);
    return depth;
}

// The block's extents by the estimated advance of each line.
Box EstimatedBox(const TextBlock &b, const std::vector<MTextLine> &lines,
                 const std::vector<LinePlace> &places) {
    Box cells = kEmptyBox;
    bool first = true;
    for (size_t l = 0; l < lines.size(); ++l) {
        double advance = 0.0;
        for (const MTextSpan &span : lines[l]) advance += EstimatedSpanAdvance(span, kWidestAdvance);
        if (b.fitLength > 0) advance = b.fitLength;
        const double h = LineHeight(lines[l]);
        const LinePlace &p = places[l];
        const Box line{p.start - p.anchorX * advance, p.baseline - std::max(kDescent * h, DepthBelowBaseline(lines[l])),
                       p.start + (1.0 - p.anchorX) * advance, p.baseline + std::max(h, ReachAboveBaseline(lines[l]))};
        if (first) cells = line;
        else AddBox(cells, line);
        first = false;
    }
    Box box;
    TransformBox(box, cells, b.placement);
    return box;
}

// Appends the text unless it draws nothing (no characters, or a placement
// that is not finite).
int AppendTextBlock(DxfDrawing &d, const EntityNode &header, const TextBlock &shape,
                    const std::vector<MTextLine> &lines, const std::vector<LinePlace> &places) {
    bool drawsSomething = false;
    for (const MTextLine &line : lines)
        for (const MTextSpan &span : line) drawsSomething |= !span.text.empty() || !span.denominator.empty();
    const double values[6] = {shape.placement.a, shape.placement.b, shape.placement.c,
                              shape.placement.d, shape.placement.e, shape.placement.f};
    for (double v : values) drawsSomething &= std::isfinite(v);
    if (!drawsSomething) return kParsed;
    EntityNode *node = NewTextNode(d, header, shape, lines, places);
    if (!node) return kNoMemory;
    const Box box = EstimatedBox(shape, lines, places);
    AppendEntity(d, node, box, box);
    return kParsed;
}

// Reads the entity's groups into `onGroup` with a header on the stack: the
// node is made only once the text is known, so that running out of memory
// while the text is gathered (strings grow) leaves nothing behind. Text
// made invisible (group 60) is read and dropped.
template <class OnGroup, class Finish>
int ReadTextEntity(DxfDrawing &d, OnGroup onGroup, Finish finish) {
    try {
        EntityNode header{};
        header.layer = kNoLayer;
        header.lineType = kNoLineType;
        header.colour = kNoColour;
        bool invisible = false;
        const int r = ReadEntityGroups(d, nullptr, [&](const DxfGroup &g) {
            if (g.code == 60) invisible = g.value.integer != 0;
            else if (!ReadHeaderGroup(d, header, false)) onGroup(g);
        });
        if (r) return r;
        d.reader.pushedBack = 1;
        return invisible ? int(kParsed) : finish(header);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

// Horizontal alignment 72 as the share of the advance left of the anchor.
double AnchorOfAlignment(int32_t horizontal) {
    switch (horizontal) {
        case 1: case 4: return 0.5;  // centre, middle
        case 2: return 1.0;          // right
        default: return 0.0;
    }
}

// Vertical alignment 73 as the first baseline's height over the anchor.
double BaselineOfAlignment(int32_t horizontal, int32_t vertical) {
    if (horizontal == 4) return -0.5;  // middle: centred both ways
    switch (vertical) {
        case 1: return kDescent;  // bottom of descenders
        case 2: return -0.5;      // middle of capitals
        case 3: return -1.0;      // top of capitals
        default: return 0.0;      // baseline
    }
}

// An MTEXT's cell: its point is in the world; its x axis is the direction
// vector (11/21/31, in the world) when it has one, else the rotation (50)
// turned within its plane; its y axis is the plane's normal crossed with x,
// so that a plane seen from below (extrusion 0, 0, -1) mirrors the text.
PlaneTransform MTextPlacement(double x, double y, double height, double rotation, double dirX,
                              double dirY, double dirZ, const Extrusion &normal) {
    double n[3] = {normal.x, normal.y, normal.z};
    const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(nl > 0) || !std::isfinite(nl)) n[0] = n[1] = 0, n[2] = 1;
    else n[0] /= nl, n[1] /= nl, n[2] /= nl;
    double ax[3];
    if (dirX != 0 || dirY != 0 || dirZ != 0) {
        ax[0] = dirX, ax[1] = dirY, ax[2] = dirZ;
    } else {
        // The rotation turns the plane's own x axis about its normal.
        PlaneTransform ocs;
        const bool tilted = OcsTransform(ocs, normal, 0.0);
        const double r = rotation * std::numbers::pi / 180.0;
        const double ox = std::cos(r), oy = std::sin(r);
        ax[0] = tilted ? ocs.a * ox + ocs.c * oy : ox;
        ax[1] = tilted ? ocs.b * ox + ocs.d * oy : oy;
        ax[2] = 0;
    }
    const double al = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    if (!(al > 0) || !std::isfinite(al)) ax[0] = 1, ax[1] = ax[2] = 0;
    else ax[0] /= al, ax[1] /= al, ax[2] /= al;
    const double ay[2] = {n[1] * ax[2] - n[2] * ax[1], n[2] * ax[0] - n[0] * ax[2]};
    return PlaneTransform{kHasRotation, height * ax[0], height * ax[1], height * ay[0], height * ay[1], x, y};
}

// The baselines of an MTEXT's lines, each the standard spacing times its
// tallest span below the one before, the whole block placed so that its
// top (row 0), middle (1) or bottom (2) lies on the attachment point.
std::vector<double> StackLines(const std::vector<MTextLine> &lines, double spacing, int32_t row) {
    std::vector<double> baselines(lines.size());
    double y = 0.0;
    for (size_t l = 0; l < lines.size(); ++l) {
        const double h = LineHeight(lines[l]);
        y -= l == 0 ? h : kLineSpacing * spacing * h;
        baselines[l] = y;
    }
    const double bottom = baselines.empty() ? 0.0 : baselines.back() - kDescent * LineHeight(lines.back());
    const double shift = row == 0 ? 0.0 : row == 1 ? -bottom / 2.0 : -bottom;
    for (double &b : baselines) b += shift;
    return baselines;
}

// Each MTEXT line set in the column, `column` wide (0: none) with the
// attachment's share `anchorX` of it left of the insertion point: by its
// paragraph's alignment (by default the attachment's) between its indents.
std::vector<LinePlace> PlaceLines(const std::vector<MTextLine> &lines, const std::vector<bool> &continued,
                                  const std::vector<double> &baselines, double anchorX, double column) {
    std::vector<LinePlace> places(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        const ParagraphLayout p = lines[l].empty() ? ParagraphLayout{} : lines[l].front().format.paragraph;
        const double left = -anchorX * column + p.leftIndent + (continued[l] ? 0.0 : p.firstIndent);
        const double right = (1.0 - anchorX) * column - p.rightIndent;
        uint8_t alignment = p.alignment;
        if (alignment == ParagraphLayout::kByAttachment)
            alignment = anchorX == 0.0   ? ParagraphLayout::kLeft
                        : anchorX == 1.0 ? ParagraphLayout::kRight
                                         : ParagraphLayout::kCentre;
        places[l].baseline = baselines[l];
        if (alignment == ParagraphLayout::kLeft) places[l].anchorX = 0.0, places[l].start = left;
        else if (alignment == ParagraphLayout::kRight) places[l].anchorX = 1.0, places[l].start = right;
        else places[l].anchorX = 0.5, places[l].start = (left + right) / 2.0;
    }
    return places;
}

}  // namespace

void FreeTextBlock(TextBlock *block) { std::free(block); }

namespace {

// The one-line texts: TEXT, and the attribute values (ATTRIB) and
// definitions (ATTDEF) that carry the same groups, except that their
// vertical alignment is group 74 and their flags (70) can hide them.
enum class OneLine { kText, kAttribute, kDefinition };

constexpr int32_t kInvisible = 1;
constexpr int32_t kConstant = 2;

// An attribute is drawn unless invisible; a definition only when constant,
// since the values of the others come with each insert's attributes.
bool DrawsOneLine(OneLine kind, int32_t flags) {
    switch (kind) {
        case OneLine::kText: return true;
        case OneLine::kAttribute: return (flags & kInvisible) == 0;
        case OneLine::kDefinition: return (flags & kConstant) != 0 && (flags & kInvisible) == 0;
    }
    return true;
}

int ReadOneLine(DxfDrawing &d, OneLine kind) {
    std::string raw;
    double x = 0, y = 0, x2 = 0, y2 = 0, height = 1, widthFactor = NAN, rotation = 0, oblique = NAN;
    bool secondPoint = false;
    int32_t mirror = 0, horizontal = 0, vertical = 0, flags = 0, styleName = -1;
    Extrusion normal;
    double elevation = 0.0;
    const int32_t verticalCode = kind == OneLine::kText ? 73 : 74;
    auto onGroup = [&](const DxfGroup &g) {
        if (normal.Read(g)) return;
        if (g.code == 30) {
            elevation = g.value.real;
            return;
        }
        if (g.code == verticalCode) {
            vertical = g.value.integer;
            return;
        }
        switch (g.code) {
            case 1: if (g.kind == kKindText && g.value.text) raw = g.value.text; break;
            case 7: styleName = GroupNameId(g); break;
            case 10: x = g.value.real; break;
            case 20: y = g.value.real; break;
            case 11: x2 = g.value.real, secondPoint = true; break;
            case 21: y2 = g.value.real, secondPoint = true; break;
            case 40: height = g.value.real; break;
            case 41: widthFactor = g.value.real; break;
            case 50: rotation = g.value.real; break;
            case 51: oblique = g.value.real; break;
            case 70: flags = g.value.integer; break;
            case 71: mirror = g.value.integer; break;
            case 72: horizontal = g.value.integer; break;
            default: break;
        }
    };
    auto finish = [&](const EntityNode &header) {
        if (!DrawsOneLine(kind, flags)) return int(kParsed);
        TextBlock shape{};
        shape.style = StyleOf(d, styleName);
        const TextStyle *style = shape.style >= 0 ? &d.textStyles[size_t(shape.style)] : nullptr;
        if (std::isnan(widthFactor)) widthFactor = style ? style->widthFactor : 1.0;
        if (std::isnan(oblique)) oblique = style ? style->oblique : 0.0;
        if (!(widthFactor > 0) || widthFactor > 1e3) widthFactor = 1;
        const bool spans = (horizontal == 3 || horizontal == 5) && secondPoint;
        if (spans) {
            // The text fills the span between the points, turned along it.
            const double dx = x2 - x, dy = y2 - y, length = std::hypot(dx, dy);
            if (length > 0 && height != 0) {
                rotation = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
                shape.fitLength = length / std::fabs(height * widthFactor);
                shape.fitKeepsAspect = horizontal == 3;
            }
        }
        double baseline = 0.0;
        if (!spans) {
            shape.anchorX = AnchorOfAlignment(horizontal);
            baseline = BaselineOfAlignment(horizontal, vertical);
            if ((horizontal != 0 || vertical != 0) && secondPoint) x = x2, y = y2;
        }
        // The points are in the text's own plane (its extrusion).
        const PlaneTransform inPlane = TextCell(x, y, height * widthFactor, height, rotation, oblique,
                                                (mirror & 2) != 0, (mirror & 4) != 0);
        PlaneTransform ocs;
        if (OcsTransform(ocs, normal, elevation)) ComposeTransforms(shape.placement, inPlane, ocs);
        else shape.placement = inPlane;
        const std::string text = DecodeDxfText(raw.data(), raw.size(), CodePageOf(d));
        return AppendTextBlock(d, header, shape, {SpansOfTextCodes(text)}, {LinePlace{baseline, shape.anchorX, 0.0}});
    };
    return ReadTextEntity(d, onGroup, finish);
}

}  // namespace

int ReadModernText(DxfDrawing &d) { return ReadOneLine(d, OneLine::kText); }
int ReadAttribute(DxfDrawing &d) { return ReadOneLine(d, OneLine::kAttribute); }
int ReadAttributeDefinition(DxfDrawing &d) { return ReadOneLine(d, OneLine::kDefinition); }

int ReadMText(DxfDrawing &d) {
    std::string raw, last;
    double x = 0, y = 0, dirX = 0, dirY = 0, dirZ = 0, height = 1, width = 0, spacing = 1, rotation = 0;
    int32_t attachment = 1, styleName = -1;
    Extrusion normal;
    bool embedded = false;
    auto onGroup = [&](const DxfGroup &g) {
        // Group 101 opens the embedded object R2018 writers append (column
        // data), whose groups reuse 10, 11, 40, 41... with other meanings.
        if (g.code == 101) embedded = true;
        if (embedded || normal.Read(g)) return;
        switch (g.code) {
            case 1: if (g.kind == kKindText && g.value.text) last = g.value.text; break;
            case 3: if (g.kind == kKindText && g.value.text) raw += g.value.text; break;
            case 7: styleName = GroupNameId(g); break;
            case 10: x = g.value.real; break;
            case 20: y = g.value.real; break;
            case 11: dirX = g.value.real; break;
            case 21: dirY = g.value.real; break;
            case 31: dirZ = g.value.real; break;
            case 40: height = g.value.real; break;
            case 41: width = g.value.real; break;
            case 44: spacing = g.value.real; break;
            case 50: rotation = g.value.real; break;
            case 71: attachment = g.value.integer; break;
            default: break;
        }
    };
    auto finish = [&](const EntityNode &header) {
        raw += last;
        if (attachment < 1 || attachment > 9) attachment = 1;
        if (!(spacing > 0) || spacing > 100) spacing = 1;
        const std::string text = DecodeDxfText(raw.data(), raw.size(), CodePageOf(d));
        std::vector<MTextLine> lines = ParseMText(ExpandPercentCodes(text), height);
        const double column = height != 0 && width > 0 && std::isfinite(width / height) ? width / std::fabs(height) : 0.0;
        std::vector<bool> continued(lines.size(), false);
        if (column > 0) lines = WrapMText(lines, column, kAdvancePerCharacter, &continued);

        TextBlock shape{};
        shape.style = StyleOf(d, styleName);
        shape.anchorX = double((attachment - 1) % 3) / 2.0;
        const std::vector<LinePlace> places =
            PlaceLines(lines, continued, StackLines(lines, spacing, (attachment - 1) / 3), shape.anchorX, column);
        // MTEXT takes its style's face but not its width factor, which
        // only \W changes inside the text.
        shape.placement = MTextPlacement(x, y, height, rotation, dirX, dirY, dirZ, normal);
        return AppendTextBlock(d, header, shape, lines, places);
    };
    return ReadTextEntity(d, onGroup, finish);
}

}  // namespace qz
