// MTEXT's inline formatting: the text of an MTEXT entity mixes characters
// with codes that change how what follows looks, and this reduces it to
// lines of spans, each span a run of characters in one look.
//
// The codes: \P ends a paragraph (and \N a column, \X the text above a
// dimension line), which here ends a line; { and } open and close a group
// whose changes end with it; \H<h>; sets the height (\H<f>x; multiplies
// it), \W<w>; the width factor (likewise with x), \C<aci>; an index colour
// and \c<rgb>; a true colour, \f<family>|b1|i1...; the face; \S<a>^<b>;
// (or / or #) stacks a fraction, written a/b here. \L \O \K (underline,
// overline, strike), \Q (slant), \T (tracking), \A (alignment) and \p
// (paragraph properties) change only decoration and are read and dropped;
// \~ is a no-break space and \\ \{ \} stand for their characters. The
// caret forms ^J (line break) and ^I (tab) are control characters.
//
// The reader is one pass with a cursor that only moves forward and a stack
// of formats for the groups, so a hostile text (a million '{', a code that
// never ends, a ten-megabyte paragraph) costs time linear in its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

// How a span looks, relative to the entity it belongs to.
struct MTextFormat {
    std::string face;          // a fontconfig pattern; empty: the entity's style
    double height = 1.0;       // in heights of the entity's text
    double widthFactor = 1.0;
    int32_t aci = -1;          // an index colour, or -1: the entity's
    int32_t rgb = -1;          // 0xRRGGBB, or -1: none
};

struct MTextSpan {
    std::string text;  // UTF-8
    MTextFormat format;
};

using MTextLine = std::vector<MTextSpan>;

// The lines of an MTEXT's decoded text (one line at least); absolute
// heights in it are divided by the entity's height.
std::vector<MTextLine> ParseMText(const std::string &utf8, double entityHeight);

// The lines broken further at spaces so that none is longer than
// `maxAdvance` (in heights of the entity's text), each character taken as
// `advancePerCharacter` times its span's height and width factor. A word
// longer than a line stands alone on it.
std::vector<MTextLine> WrapMText(const std::vector<MTextLine> &lines, double maxAdvance,
                                 double advancePerCharacter);

}  // namespace qz
