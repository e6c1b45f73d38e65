// Depth changes and bitmaps for packed DIBs that no export asks for but
// the rendering side offers: a DIB at another depth through the colour
// functions, and a bitmap of a DIB scaled to fit a memory budget.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace qz {

// A new DIB of `targetBits` from an unlocked DIB: flags bit 3 (8) gives
// the grayscale copy, a deeper target the depth increase, a shallower one
// the colour reduction to 2, 16 or 256 colours with `flags`. Null for a
// null or unlockable block, a target equal to the DIB's depth, or
// whatever the called function refuses.
HGLOBAL ChangeDibDepth(HGLOBAL dib, int16_t targetBits, int16_t flags);

// How many bytes of bitmap FitDibToDdb allows for one picture.
inline constexpr double kBitmapBudgetBytes = 8000000.0;

// A bitmap of a locked packed DIB, scaled down until it fits the budget,
// and the palette of the DIB's colour table (null without one). 1 with
// both stored; -1 with both null when no size down to nothing works.
int FitDibToDdb(const BITMAPINFOHEADER *dib, HBITMAP *bitmapOut, HPALETTE *paletteOut);

}  // namespace qz
