// The two-pass quantiser for the library's own callers: a 24-bit packed DIB
// reduced to 4 or 8 bits in the caller's block, under the same handle.
#pragma once

#include <cstdint>

#include "qzdxf.h"

namespace qz {

// 8 bits: 256 colours of an optimal palette; 0: the screen's 16 colours,
// dithered; any other: 16 of an optimal palette. colors > 0 maps to the
// caller's first `colors` palette entries instead. 1 on success, else the
// id of the message shown (when showErrors is 1), with the block untouched.
int ReduceDibInPlace(BITMAPINFOHEADER *dib, int16_t bits, int16_t dither, int16_t colors,
                     PALETTEENTRY *palette, int16_t showErrors, ProgressCallback progress);

}  // namespace qz
