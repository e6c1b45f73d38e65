// The first 16 colours of the display's system palette.
#pragma once

#include "platform/win32.h"

namespace qz {

inline constexpr int kSystemPaletteSlots = 16;

// The 16 colours a palette-less screen is assumed to show, in the order
// of the system palette's first entries.
extern const PALETTEENTRY kStandardVgaColours[kSystemPaletteSlots];

// Reads the screen's first 16 system palette entries. A true-colour screen
// has no system palette and answers none (or fewer than 16); the missing
// slots then take the standard VGA colours, so that the result is never a
// black palette.
void ReadSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots]);

// The part of ReadSystemPalette that does not talk to the screen: keeps the
// first `delivered` entries and fills the rest with the standard colours.
void CompleteSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots], unsigned delivered);

}  // namespace qz
