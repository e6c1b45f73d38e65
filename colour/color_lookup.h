// A palette together with the index of its colour for every 5:5:5 key, and
// the two fixed palettes whose lookups the host supplies.
#pragma once

#include <cstdint>

#include "platform/win32.h"

namespace qz {

// Cells hold palette indices by 15-bit key, 0xFFFF for "not found yet".
struct ColorLookup {
    uint16_t cells[32768];
    RGBQUAD palette[256];
};
static_assert(sizeof(ColorLookup) == 66560);

constexpr unsigned ColorKey(unsigned red, unsigned green, unsigned blue) {
    return (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
}

// A locked fixed block holding FixedPalette16 (colors <= 16) or
// FixedPalette256 with the matching lookup taken from the host's "LKUP16"
// or "LKUP256" RAWDATA resource. Null when the block cannot be made or the
// host has no such resource of at least 65,536 bytes. Release it with
// FreeColorLookup.
ColorLookup *LoadFixedLookup(long colors);
void FreeColorLookup(ColorLookup *lookup);

}  // namespace qz
