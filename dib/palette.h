// Palettes and device-dependent bitmaps made from packed DIBs.
#pragma once

#include <cstdint>
#include <optional>

#include "dib/packed_dib.h"
#include "platform/win32.h"

namespace qz {

// The layout of a locked packed DIB, checked against what is left of its
// global block from the DIB's first byte on; nothing for a DIB outside a
// global block or one that does not fit in it.
std::optional<DibLayout> LayoutInBlock(const BITMAPINFOHEADER *dib);

// A logical palette (version 0x300) of the first `count` entries of a DIB
// colour table, flags 0; null when count is below 1 or nothing can be made.
HPALETTE CreateDibPalette(const RGBQUAD *table, int count);

// A bitmap in the screen's format showing a locked packed DIB, and the
// palette of its colour table (null for a DIB without one). 1 with both
// stored; -1 with both null when the DIB is not a whole picture in a
// global block or no bitmap can be made.
int PackedDibToDdb(const BITMAPINFOHEADER *dib, HBITMAP *bitmapOut, HPALETTE *paletteOut);

}  // namespace qz
