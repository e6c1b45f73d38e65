// Capturing the drawing's bitmap into a packed DIB of the wanted depth.
//
// GDI copies the bitmap into a DIB of its own depth, or of 1 or 24 bits;
// any other depth is captured at 24 bits and handed to the two-pass
// quantiser, which gives the reduced picture back in the same block, so
// the block made here is the one the caller gets.
#include <cstdint>

#include "colour/reduce_dib.h"
#include "core/gdi_scope.h"
#include "core/last_error.h"
#include "dib/packed_dib.h"
#include "render/stages.h"

namespace qz {
namespace {

struct CaptureFormat {
    int bits = 1;
    int tableEntries = 2;
};

// The depth GDI is asked for: the bitmap's own when that is the wanted
// one, otherwise 1 bit for 1 and 24 bits for everything the quantiser
// makes from a true-colour picture.
int ProducedDepth(int bitmapBits, int wanted) {
    if (bitmapBits == wanted) return bitmapBits;
    return wanted == 1 ? 1 : 24;
}

CaptureFormat FormatForDepth(int produced) {
    switch (produced) {
    case 24:
    case 16: return {24, 0};
    case 8: return {8, 256};
    case 4:
    case 0: return {4, 16};
    default: return {1, 2};
    }
}


// Copies every row of the bitmap into the DIB that `header` starts, with
// the palette realised on the screen DC; answers the lines copied.
int CaptureRows(HBITMAP bitmap, HPALETTE palette, BITMAPINFOHEADER *header, void *bits,
                UINT lines) {
    ScreenDc screen;
    if (!screen) return 0;
    PaletteSelection selected(screen.get(), palette);
    return GetDIBits(screen.get(), bitmap, 0, lines, bits, reinterpret_cast<BITMAPINFO *>(header),
                     DIB_RGB_COLORS);
}

}  // namespace

int DdbToPackedDib(HBITMAP bitmap, HPALETTE palette, int16_t bitsPerPixel, int16_t dither,
                   HGLOBAL *dibOut, int16_t colors, PALETTEENTRY *entries, int16_t showErrors,
                   ProgressCallback progress) {
    if (!dibOut) return Refuse(MessageId::kNoDibMemory, showErrors);  // nowhere to hand a picture
    BITMAP description{};
    if (GetObjectA(bitmap, sizeof description, &description) == 0 || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return Refuse(MessageId::kGetDibitsFailed, showErrors);  // no bitmap, no lines to copy

    const int produced = ProducedDepth(description.bmBitsPixel, bitsPerPixel);
    const CaptureFormat format = FormatForDepth(produced);
    const uint64_t width = uint64_t(description.bmWidth);
    const uint64_t height = uint64_t(description.bmHeight);
    const uint64_t imageSize = RowStride(width, unsigned(format.bits)) * height;
    const uint64_t tableBytes = 4 * uint64_t(format.tableEntries);
    OwnedGlobal block(AllocZeroedBlock(kDibHeaderSize + tableBytes + imageSize));
    if (!block) return Refuse(MessageId::kNoDibMemory, showErrors);
    GlobalLockGuard lock(block.get());
    if (!lock) return Refuse(MessageId::kNoDibMemory, showErrors);

    auto *header = lock.as<BITMAPINFOHEADER>();
    WriteDibHeader(header, uint32_t(width), uint32_t(height), unsigned(format.bits),
                   DWORD(imageSize), 0, 0, DWORD(format.tableEntries), 0);
    void *pixels = lock.as<unsigned char>() + kDibHeaderSize + tableBytes;
    const int copied = CaptureRows(bitmap, palette, header, pixels, UINT(height));
    if (copied <= 0) return Refuse(MessageId::kGetDibitsFailed, showErrors);

    if (produced != bitsPerPixel) {
        // The quantiser pours its result into this same block.
        const int status =
            ReduceDibInPlace(header, bitsPerPixel, dither, colors, entries, showErrors, progress);
        if (status != 1) return status;
    }
    lock.Release();
    *dibOut = block.Release();
    return 1;
}

}  // namespace qz
