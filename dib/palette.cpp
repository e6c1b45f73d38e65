// GetPalette, and the way back from a packed DIB to a device-dependent
// bitmap: the DIB's colour table becomes a logical palette, which is
// realised on the screen DC while the bitmap is made from the DIB's bits.
#include "dib/palette.h"

#include <optional>

#include "core/gdi_scope.h"
#include "dib/packed_dib.h"
#include "core/global_block.h"
#include "qzdxf.h"

namespace qz {
namespace {

constexpr int kMostPaletteEntries = 256;

}  // namespace

std::optional<DibLayout> LayoutInBlock(const BITMAPINFOHEADER *dib) {
    HGLOBAL owner = dib ? GlobalHandle(dib) : nullptr;
    if (!owner) return std::nullopt;
    GlobalLockGuard lock(owner);
    if (!lock) return std::nullopt;
    const auto *base = lock.as<const unsigned char>();
    const auto *start = reinterpret_cast<const unsigned char *>(dib);
    const SIZE_T size = GlobalSize(owner);
    if (start < base || SIZE_T(start - base) >= size) return std::nullopt;
    return ReadDibLayout(const_cast<unsigned char *>(start), size - SIZE_T(start - base));
}

HPALETTE CreateDibPalette(const RGBQUAD *table, int count) {
    if (count < 1) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8 + 4 * SIZE_T(count));
    if (!block) return nullptr;
    HPALETTE palette = nullptr;
    {
        GlobalLockGuard lock(block);
        if (auto *log = lock.as<LOGPALETTE>()) {
            log->palVersion = 0x300;
            log->palNumEntries = static_cast<WORD>(count);
            for (int i = 0; i < count; ++i)
                log->palPalEntry[i] =
                    PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
            palette = CreatePalette(log);
        }
    }
    GlobalFree(block);
    return palette;
}

int PackedDibToDdb(const BITMAPINFOHEADER *dib, HBITMAP *bitmapOut, HPALETTE *paletteOut) {
    *bitmapOut = nullptr;
    *paletteOut = nullptr;
    const std::optional<DibLayout> layout = LayoutInBlock(dib);
    if (!layout) return -1;
    ScreenDc screen;
    if (!screen) return -1;
    // The count as the 16-bit value it travels in: a table too long for it
    // makes no palette.
    const int entries = static_cast<int16_t>(layout->colorCount);
    HPALETTE palette = CreateDibPalette(layout->ColorTable(), entries);
    HBITMAP bitmap = nullptr;
    {
        PaletteSelection selected(screen.get(), palette);
        bitmap = CreateDIBitmap(screen.get(), dib, CBM_INIT, layout->base + layout->pixelOffset,
                                reinterpret_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS);
    }
    if (!bitmap) {
        if (palette) DeleteObject(palette);
        return -1;
    }
    *bitmapOut = bitmap;
    *paletteOut = palette;
    return 1;
}

}  // namespace qz

extern "C" QZDXF_API int WINAPI GetPalette(HPALETTE palette, PALETTEENTRY *entries) {
    if (!palette || !entries) return 0;
    WORD count = 0;
    if (GetObjectA(palette, sizeof count, &count) == 0) return 0;
    if (count == 0 || count > qz::kMostPaletteEntries) return 0;
    if (GetPaletteEntries(palette, 0, count, entries) == 0) return 0;
    return count;
}
