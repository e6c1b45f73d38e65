// Where the glyphs of a text run go, for outputs that place text with a
// font matrix (cairo, SVG): the face's metrics, the matrix that maps the
// font's em square (y down) onto the output, and the run's text as UTF-8.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

#include "render/draw_backend.h"

namespace qz {

// In font units, from the face's OS/2 table where it has one.
struct FaceMetrics {
    double unitsPerEm = 1000;
    double winAscent = 900;
    double winDescent = 200;
    double capHeight = 700;
    double averageWidth = 500;
};

// The face fontconfig resolves for a name such as "Arial", as a matched
// pattern the caller destroys; null when nothing matches.
FcPattern *MatchFaceNamed(const char *name);

// The face fontconfig resolves for the name that also holds the character
// (a fallback face for a script the named face lacks); null when no
// installed face holds it.
FcPattern *MatchFaceHolding(const char *name, uint32_t character);

// The metrics of the face fontconfig resolves for the name; false when no
// scalable face can be had. Faces are read once per process.
bool ResolveFaceMetrics(const char *face, FaceMetrics &out);

// The font matrix (xx, yx, xy, yy as cairo orders them: x' = xx*x + xy*y,
// y' = yx*x + yy*y) for a font of size 1, and the point the text starts
// from (on its baseline); false for a run that cannot be drawn (a singular
// or non-finite cell). Classic cells fit ascent plus descent into the
// cell height and the average width into its width, the run standing on
// the cell's bottom; otherwise capitals are one height tall, the width
// factor scales the face's advances and the run stands on its baseline.
bool TextPlacement(const TextRun &run, const FaceMetrics &face, double matrix[4], Point2 &start);

// windows-1252 bytes as UTF-8, up to the first NUL; the five undefined
// bytes keep their C1 meaning, and \U+XXXX escapes become their character.
std::string Utf8FromWindows1252(const char *text, size_t length);

}  // namespace qz
