// The STYLE table as the modern set reads it: for each text style the face
// its text is drawn in and the width factor and slant its text takes when
// the entity gives none.
//
// A style names a font file (group 3): a TrueType file such as "arialbd.ttf"
// is looked up by the family and style its name stands for, so that an
// installed face of the same metrics (Liberation Sans for Arial) draws it;
// a shape font (.shx) becomes a plain sans face, placed by the height of
// capitals like every modern text.
#pragma once

#include <cstdint>
#include <string>

namespace qz {

struct DxfDrawing;

struct TextStyle {
    int32_t name = -1;         // name id of group 2
    std::string face = "Arial";  // a fontconfig pattern: family, then :bold or :italic
    double widthFactor = 1.0;
    double oblique = 0.0;      // degrees
};

// The fontconfig pattern for a style's font file name.
std::string FaceOfFontFile(const std::string &file);

// Reads STYLE entries from the current (first entry's) group 0 to ENDTAB.
int ReadStyleTable(DxfDrawing &d);

// The style named by a name id (-1: the one text takes when it names none,
// "Standard"), or null.
const TextStyle *FindTextStyle(const DxfDrawing &d, int32_t nameId);

}  // namespace qz
