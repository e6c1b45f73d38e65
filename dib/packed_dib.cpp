/*
 * Reads and writes the 40-byte headers of packed DIBs. ReadDibLayout copies the header, derives
 * the colour count, table offset and row stride, and accepts the block only when the table and,
 * unless excused, all rows fit inside it. LockedDib locks a handle and runs that check over its
 * GlobalSize. WriteDibHeader lays down the header of every new DIB.
 */
#include "dib/packed_dib.h"

#include <cstring>

namespace qz {

DWORD ColorCountOf(const BITMAPINFOHEADER &header) {
    // biClrUsed wins even when it exceeds 2^bits; unset, 8 bits gives 256, 16 bits 65536, 24 bits
    // 0.
    if (header.biClrUsed != 0) return header.biClrUsed;
    if (header.biBitCount > 16) return 0;
    return DWORD{1} << header.biBitCount;
}

std::optional<DibLayout> ReadDibLayout(void *block, size_t blockSize) {
    return ReadDibLayout(block, blockSize, RowsNeeded::kAlways);
}

std::optional<DibLayout> ReadDibLayout(void *block, size_t blockSize, RowsNeeded rows) {
    if (!block || blockSize < kDibHeaderSize) return std::nullopt;
    DibLayout d;
    d.base = static_cast<unsigned char *>(block);
    std::memcpy(&d.header, block, sizeof d.header);
    const BITMAPINFOHEADER &h = d.header;
    if (h.biSize != kDibHeaderSize || h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount == 0 ||
        h.biBitCount > 32)
        return std::nullopt;
    d.width = static_cast<uint32_t>(h.biWidth);
    d.height = static_cast<uint32_t>(h.biHeight);
    d.bits = h.biBitCount;
    d.colorCount = ColorCountOf(h);
    // Done in 64 bits so a huge biClrUsed cannot wrap; 8 bits with biClrUsed 0 gives 40 + 1024 =
    // 1064.
    uint64_t pixelOffset = kDibHeaderSize + 4 * uint64_t{d.colorCount};
    uint64_t stride = RowStride(d.width, d.bits);
    if (pixelOffset > blockSize) return std::nullopt;
    // Dividing avoids an overflowing multiply; stride is at least 4 here. Example: 10 pixels wide
    // at 24 bits gives stride 32; a 136-byte block with offset 40 holds 96 / 32 = 3 rows.
    d.rowsInBlock = d.height <= (blockSize - pixelOffset) / stride;
    bool compressed = h.biCompression != BI_RGB;
    if (!d.rowsInBlock && !(rows == RowsNeeded::kUnlessCompressed && compressed))
        return std::nullopt;
    d.pixelOffset = static_cast<size_t>(pixelOffset);
    // With rows excused, stride 0 makes Row() give the start of the pixel data for any index.
    d.stride = d.rowsInBlock ? static_cast<size_t>(stride) : 0;
    d.blockSize = blockSize;
    return d;
}

LockedDib::LockedDib(HGLOBAL dib, RowsNeeded rows) : lock_(dib) {
    // A failed lock leaves the layout empty, so the object tests false.
    if (lock_) layout_ = ReadDibLayout(lock_.get(), GlobalSize(dib), rows);
}

void WriteDibHeader(void *block, uint32_t width, uint32_t height, unsigned bits,
                    DWORD sizeImage, LONG xPelsPerMeter, LONG yPelsPerMeter, DWORD clrUsed,
                    DWORD clrImportant) {
    BITMAPINFOHEADER h{};
    h.biSize = kDibHeaderSize;
    h.biWidth = static_cast<LONG>(width);
    h.biHeight = static_cast<LONG>(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = sizeImage;
    h.biXPelsPerMeter = xPelsPerMeter;
    h.biYPelsPerMeter = yPelsPerMeter;
    h.biClrUsed = clrUsed;
    h.biClrImportant = clrImportant;
    // Copied from a local header so the target needs no alignment; it must hold at least 40 bytes.
    std::memcpy(block, &h, sizeof h);
}

}  // namespace qz
