// The system palette for the quantiser's fixed 16-colour kind.
#include "colour/system_palette.h"

#include <algorithm>

namespace qz {

// Slot i of an incomplete system palette takes entry i of this table.
const PALETTEENTRY kStandardVgaColours[kSystemPaletteSlots] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0x80, 0x80, 0x80, 0},
    {0xC0, 0xC0, 0xC0, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

void CompleteSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots], unsigned delivered) {
    // Entries below `delivered` keep what the screen gave. With 16 delivered the loop does
    // nothing, and with 0 every slot takes the standard colour.
    for (unsigned i = delivered; i < unsigned(kSystemPaletteSlots); ++i)
        entries[i] = kStandardVgaColours[i];
}

void ReadSystemPalette(PALETTEENTRY (&entries)[kSystemPaletteSlots]) {
    UINT delivered = 0;
    // Without a screen DC, delivered stays 0 and all 16 slots take the standard colours.
    if (HDC screen = GetDC(nullptr)) {
        delivered = GetSystemPaletteEntries(screen, 0, kSystemPaletteSlots, entries);
        ReleaseDC(nullptr, screen);
    }
    // The reported count is clamped to 16 before it decides which slots to fill.
    CompleteSystemPalette(entries, std::min<UINT>(delivered, kSystemPaletteSlots));
}

}  // namespace qz
