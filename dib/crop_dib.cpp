// Cutting a rectangle out of a picture. Rows are copied byte-wise; where
// the first column does not start a byte (1 and 4 bits), every new byte is
// taken from a 16-bit window over two source bytes shifted by the column's
// offset inside its byte, so the picture is re-aligned without a per-pixel
// loop. A window that reaches past the source row reads zero there.
#include <cstring>

#include "dib/dib_tools.h"
#include "dib/packed_dib.h"

namespace qz {

namespace {

constexpr LONG kCropPelsPerMeter = 2953;

inline unsigned ByteAt(const unsigned char *row, size_t stride, size_t i) {
    return i < stride ? row[i] : 0;
}

void CopyRow(const unsigned char *src, size_t srcStride, unsigned bits, size_t firstColumn,
             size_t width, unsigned char *dst) {
    switch (bits) {
    case 1: {
        size_t first = firstColumn / 8, bytes = (width + 7) / 8;
        unsigned shift = static_cast<unsigned>(firstColumn % 8);
        for (size_t i = 0; i < bytes; ++i) {
            unsigned window = ByteAt(src, srcStride, first + i) << 8 | ByteAt(src, srcStride, first + i + 1);
            dst[i] = static_cast<unsigned char>((window << shift) >> 8);
        }
        break;
    }
    case 4: {
        size_t first = firstColumn / 2, bytes = (width + 1) / 2;
        for (size_t i = 0; i < bytes; ++i) {
            unsigned window = ByteAt(src, srcStride, first + i) << 8 | ByteAt(src, srcStride, first + i + 1);
            dst[i] = static_cast<unsigned char>(firstColumn % 2 ? window >> 4 : window >> 8);
        }
        break;
    }
    default: {
        size_t bytesPerPixel = bits / 8;
        std::memcpy(dst, src + firstColumn * bytesPerPixel, width * bytesPerPixel);
    }
    }
}

}  // namespace

HGLOBAL CropDib(HGLOBAL dib, long firstColumn, long firstRow, long width, long height) {
    LockedDib src(dib);
    if (!src || src->header.biCompression != BI_RGB) return nullptr;
    const unsigned bits = src->bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
    if (firstColumn < 0 || firstRow < 0 || width <= 0 || height <= 0 ||
        uint64_t(firstColumn) + uint64_t(width) > src->width ||
        uint64_t(firstRow) + uint64_t(height) > src->height)
        return nullptr;

    const size_t stride = static_cast<size_t>(RowStride(uint64_t(width), bits));
    const size_t tableBytes = 4 * size_t{src->colorCount};
    const uint64_t image = uint64_t{stride} * uint64_t(height);
    OwnedGlobal block(AllocZeroedBlock(kDibHeaderSize + tableBytes + image));
    GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    WriteDibHeader(out, uint32_t(width), uint32_t(height), bits, static_cast<DWORD>(image),
                   kCropPelsPerMeter, kCropPelsPerMeter, src->colorCount, 0);
    std::memcpy(out + kDibHeaderSize, src->ColorTable(), tableBytes);
    unsigned char *pixels = out + kDibHeaderSize + tableBytes;
    for (size_t k = 0; k < size_t(height); ++k)
        CopyRow(src->Row(size_t(firstRow) + k), src->stride, bits, size_t(firstColumn), size_t(width),
                pixels + k * stride);
    lock.Release();
    return block.Release();
}

}  // namespace qz
