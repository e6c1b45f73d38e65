// MTEXT's inline formatting: the text of an MTEXT entity mixes characters
// with codes that change how what follows looks, and this reduces it to
// lines of spans, each span a run of characters in one look.
//
// The codes: \P ends a paragraph (and \N a column, \X the text above a
// dimension line), which here ends a line; { and } open and close a group
// whose changes end with it; \H<h>; sets the height (\H<f>x; multiplies
// it), \W<w>; the width factor (likewise with x), \C<aci>; an index colour
// and \c<rgb>; a true colour, \f<family>|b1|i1...; the face, \Q<deg>;
// the oblique angle (slanting the characters, within 85 degrees), \T<f>;
// the tracking (each character's advance times f, 0.1 to 10); \L \O \K
// turn underline, overline and strike-through on and \l \o \k off.
// \S<a>/<b>; stacks a fraction over a bar, \S<a>^<b>; one part over the
// other without a bar (tolerances, and with one part empty a superscript
// or subscript), and \S<a>#<b>; is a fraction set in the line with a
// slash. \A<0|1|2>; sets shorter spans on the line's baseline, middle or
// top. \p<x>i<f>,l<l>,r<r>,q<a>,t...; sets the paragraph's first-line,
// left and right indents and its alignment (l, c, r; j and d as l); its
// tab stops are read and dropped. \~ is a no-break space and \\ \{ \}
// stand for their characters. The caret forms ^J (line break) and ^I (tab)
// are control characters.
//
// The reader is one pass with a cursor that only moves forward and a stack
// of formats for the groups, so a hostile text (a million '{', a code that
// never ends, a ten-megabyte paragraph) costs time linear in its length.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qz {

// How a span looks, relative to the entity it belongs to.
// A paragraph's layout (\p): its alignment in the column, and its indents
// in heights of the entity's text.
struct ParagraphLayout {
    enum : uint8_t { kByAttachment, kLeft, kCentre, kRight };
    uint8_t alignment = kByAttachment;
    double firstIndent = 0.0;  // the first line's, on top of the left indent
    double leftIndent = 0.0;
    double rightIndent = 0.0;
};

struct MTextFormat {
    std::string face;          // a fontconfig pattern; empty: the entity's style
    double height = 1.0;       // in heights of the entity's text
    double widthFactor = 1.0;
    double slant = 0.0;        // the tangent of the oblique angle: x moves by slant * y
    double tracking = 1.0;     // each character's advance times this
    // Where a span shorter than its line's tallest stands: on the line's
    // baseline (\A0;), centred on its middle (\A1;) or hung from its top (\A2;).
    uint8_t alignment = 0;
    // The layout of the paragraph the span begins (a line takes its first
    // span's).
    ParagraphLayout paragraph;
    int32_t aci = -1;          // an index colour, or -1: the entity's
    int32_t rgb = -1;          // 0xRRGGBB, or -1: none
    uint8_t decoration = 0;    // kUnderline | kOverline | kStrikeThrough
};

// Lines drawn along a span, as bits of MTextFormat::decoration, and their
// heights above the baseline in heights of the span's text.
enum : uint8_t { kUnderline = 1, kOverline = 2, kStrikeThrough = 4 };
constexpr double kUnderlineRise = -0.2;
constexpr double kOverlineRise = 1.2;
constexpr double kStrikeThroughRise = 0.5;

// How a stacked span sets its two parts: `text` above `denominator`, over
// a bar or without one.
enum class Stacking : uint8_t { kNone, kBar, kTolerance };

struct MTextSpan {
    std::string text;  // UTF-8
    MTextFormat format;
    Stacking stacking = Stacking::kNone;
    std::string denominator;  // the lower part of a stacked span
};

// A span of characters set in the line.
inline MTextSpan PlainSpan(std::string text, const MTextFormat &format) {
    MTextSpan span;
    span.text = std::move(text);
    span.format = format;
    return span;
}

using MTextLine = std::vector<MTextSpan>;

// A stacked span's geometry, in heights of its text above the baseline:
// each part is kStackedScale of the span's height; the bar lies at
// kStackedBar, the upper part's baseline kStackedGap above it and the
// lower part's capitals end kStackedGap below it.
constexpr double kStackedScale = 0.7;
constexpr double kStackedBar = 0.45;
constexpr double kStackedGap = 0.15;
constexpr double kStackedTop = kStackedBar + kStackedGap + kStackedScale;
constexpr double kStackedLowerBaseline = kStackedBar - kStackedGap - kStackedScale;

// The lines of an MTEXT's decoded text (one line at least); absolute
// heights in it are divided by the entity's height.
std::vector<MTextLine> ParseMText(const std::string &utf8, double entityHeight);

// A TEXT's characters after its % codes, split where %%u, %%o and %%k
// turn underline, overline and strike-through on or off.
MTextLine SpansOfTextCodes(const std::string &utf8);

// A span's advance in heights of the entity's text, each character taken
// as `advancePerCharacter` times its height, width factor and tracking; a
// stacked span's is its longer part's at the stacked size.
double EstimatedSpanAdvance(const MTextSpan &span, double advancePerCharacter);

// The lines broken further at spaces; with `continued`, which lines
// continue a paragraph (true) rather than begin one. so that none is longer than
// `maxAdvance` (in heights of the entity's text), each character taken as
// `advancePerCharacter` times its span's height and width factor (a stacked
// span as its longer part at the stacked size). A word longer than a line
// stands alone on it.
std::vector<MTextLine> WrapMText(const std::vector<MTextLine> &lines, double maxAdvance,
                                 double advancePerCharacter, std::vector<bool> *continued = nullptr);

}  // namespace qz
