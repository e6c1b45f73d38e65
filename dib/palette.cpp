// GetPalette: the entries of a logical palette, up to 256 of them.
#include "qzdxf.h"

namespace {

constexpr int kMostPaletteEntries = 256;

}  // namespace

extern "C" QZDXF_API int WINAPI GetPalette(HPALETTE palette, PALETTEENTRY *entries) {
    if (!palette || !entries) return 0;
    WORD count = 0;
    if (GetObjectA(palette, sizeof count, &count) == 0) return 0;
    if (count == 0 || count > kMostPaletteEntries) return 0;
    if (GetPaletteEntries(palette, 0, count, entries) == 0) return 0;
    return count;
}
