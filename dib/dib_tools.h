// DIB operations the library keeps for its own use: a rectangle cut out
// of a picture, a gray copy and the bit count. Like the conversions they
// take a handle, leave it untouched and return a new block or null.
#pragma once

#include "platform/win32.h"

namespace qz {

// The width x height rectangle whose first column and first stored row
// are given, at the source's depth (1, 4, 8 or 24 bits, BI_RGB). Null
// when the rectangle is empty or reaches past the picture.
HGLOBAL CropDib(HGLOBAL dib, long firstColumn, long firstRow, long width, long height);

// 24 bits: a new 8-bit picture over a 0..255 gray ramp, each pixel
// (77 R + 151 G + 28 B) / 256. Palette pictures: a copy whose table
// entries are replaced by their gray by the same rule.
HGLOBAL DibToGray(HGLOBAL dib);

// The header's biBitCount; 0 for a null handle or a block shorter than a
// header.
WORD DibBitCount(HGLOBAL dib);

}  // namespace qz
