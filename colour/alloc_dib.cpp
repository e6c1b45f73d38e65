/*
 * Makes a zero-filled DIB block sized for a colour count and fills in only the header fields the
 * colour reduction results need.
 */
#include "colour/alloc_dib.h"

#include "dib/packed_dib.h"

namespace qz {

HGLOBAL AllocDib(long colors, long width, long height) {
    if (width <= 0 || height <= 0) return nullptr;
    // For example, 17 to 256 colours give 8 bits and a 256-entry table.
    unsigned bits = colors <= 16 ? 4 : colors <= 256 ? 8 : 24;
    uint64_t entries = bits == 4 ? 16 : bits == 8 ? 256 : 0;
    uint64_t image = RowStride(static_cast<uint64_t>(width), bits) * static_cast<uint64_t>(height);
    // Each colour table entry takes 4 bytes, and 32 spare bytes follow the pixels.
    HGLOBAL block = AllocZeroedBlock(kDibHeaderSize + 4 * entries + image + 32);
    GlobalLockGuard lock(block);
    if (!lock) {
        // A block that was made but cannot be locked is freed, so a failure returns nothing the
        // caller must release.
        if (block) GlobalFree(block);
        return nullptr;
    }
    auto *h = lock.as<BITMAPINFOHEADER>();
    h->biSize = kDibHeaderSize;
    h->biWidth = static_cast<LONG>(width);
    h->biHeight = static_cast<LONG>(height);
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    return block;
}

}  // namespace qz
