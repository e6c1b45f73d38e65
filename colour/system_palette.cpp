// The system palette for the quantiser's fixed 16-colour kind.
#include "colour/system_palette.h"

namespace qz {

const PALETTEENTRY kStandardVgaColours[kSystemPaletteSlots] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0x80, 0x80, 0x80, 0},
    {0xC0, 0xC0, 0xC0, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

void CompleteSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots], unsigned delivered) {
    for (unsigned i = delivered; i < unsigned(kSystemPaletteSlots); ++i)
        entries[i] = kStandardVgaColours[i];
}

void ReadSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots]) {
    // The screen is not asked yet: this build has no display layer, which
    // is the same as a true-colour screen that delivers no entries.
    CompleteSystemPalette(entries, 0);
}

}  // namespace qz
