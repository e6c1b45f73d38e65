// Logical palettes. The display here is true-colour, so a palette changes
// no pixel: realising one maps nothing (0 entries), and the system palette
// has no entries to read, as on any display without RC_PALETTE. Selecting
// a palette into a metafile DC records it, so that a palette device that
// plays the metafile back can use it.
#include <cstring>
#include <new>

#include "platform/gdi/dc_calls.h"

namespace qz::gdi {

std::shared_ptr<Palette> NewPalette(const LOGPALETTE &log) {
    if (log.palVersion != 0x300) return nullptr;
    try {
        std::vector<PALETTEENTRY> entries(log.palPalEntry, log.palPalEntry + log.palNumEntries);
        return NewObject<Palette>(Keeping::InTable, std::move(entries));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

HPALETTE CreatePalette(const LOGPALETTE *palette) {
    return palette ? HandleOf<HPALETTE>(NewPalette(*palette)) : nullptr;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
    auto p = Find<Palette>(palette, Kind::Palette);
    if (!p) return 0;
    UINT size = UINT(p->entries.size());
    if (!entries) return size;
    if (start >= size) return 0;
    if (count > size - start) count = size - start;
    std::memcpy(entries, p->entries.data() + start, count * sizeof(PALETTEENTRY));
    return count;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    auto context = FindDC(dc);
    auto p = Find<Palette>(palette, Kind::Palette);
    if (!context || !p) return nullptr;
    if (context->recorder && !context->recorder->RecordSelect(*p)) return nullptr;
    void *previous = context->palette.handle;
    context->palette.handle = p->handle;
    context->palette.object = p;
    return static_cast<HPALETTE>(previous);
}

UINT RealizePalette(HDC dc) {
    auto context = FindDC(dc);
    if (!context) return GDI_ERROR;
    if (context->recorder) context->recorder->Record(META_REALIZEPALETTE, {});
    return 0;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) { return 0; }

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    auto p = Find<Palette>(palette, Kind::Palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    uint32_t wanted = ToPixel(color);
    UINT best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY &e = p->entries[i];
        uint32_t d = ColourDistance(wanted, (uint32_t(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue);
        if (d < bestDistance) {
            bestDistance = d;
            best = UINT(i);
        }
    }
    return best;
}

}  // extern "C"
