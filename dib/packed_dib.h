// What a packed DIB block holds and where: its header checked against the
// block's real size before any pixel is touched, the colour count rule, the
// row stride, and small owners for blocks under construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/global_block.h"
#include "platform/win32.h"

namespace qz {

constexpr size_t kDibHeaderSize = 40;

// Colour-table entries a header implies: biClrUsed when set, otherwise
// 2^bits up to 16 bits and none for deeper pixels (2^32 would not fit).
DWORD ColorCountOf(const BITMAPINFOHEADER &header);

// Bytes in one pixel row, padded to a multiple of 4.
constexpr uint64_t RowStride(uint64_t width, unsigned bits) {
    return (width * bits + 31) / 32 * 4;
}

// A locked packed DIB whose header, colour table and every pixel row lie
// inside the block.
struct DibLayout {
    unsigned char *base = nullptr;  // the block's first byte (the header)
    BITMAPINFOHEADER header{};      // a copy, so no unaligned reads
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bits = 0;
    DWORD colorCount = 0;
    size_t stride = 0;
    size_t pixelOffset = 0;
    size_t blockSize = 0;
    bool rowsInBlock = false;  // every row of stride bytes lies in the block

    const RGBQUAD *ColorTable() const {
        return reinterpret_cast<const RGBQUAD *>(base + kDibHeaderSize);
    }
    unsigned char *Row(size_t storageIndex) const {
        return base + pixelOffset + storageIndex * stride;
    }
};

// Accepts only what every operation here can read safely: a 40-byte
// header, a bottom-up picture of positive width and height, and a block
// long enough for the colour table and all rows. Anything else (top-down
// rows, zero sizes, a table or rows past the block) answers nothing.
std::optional<DibLayout> ReadDibLayout(void *block, size_t blockSize);

// Which pixel data a caller needs: all rows, or, for a compressed picture
// whose pixels it only copies, none (its data is shorter than the rows).
enum class RowsNeeded { kAlways, kUnlessCompressed };
std::optional<DibLayout> ReadDibLayout(void *block, size_t blockSize, RowsNeeded rows);

// A source DIB locked for the length of a call, its layout checked.
class LockedDib {
public:
    explicit LockedDib(HGLOBAL dib, RowsNeeded rows = RowsNeeded::kAlways);
    explicit operator bool() const { return layout_.has_value(); }
    const DibLayout &operator*() const { return *layout_; }
    const DibLayout *operator->() const { return &*layout_; }

private:
    GlobalLockGuard lock_;
    std::optional<DibLayout> layout_;
};

// Writes the header every new DIB here starts with: 40 bytes, one plane,
// BI_RGB, the rest as given.
void WriteDibHeader(void *block, uint32_t width, uint32_t height, unsigned bits,
                    DWORD sizeImage, LONG xPelsPerMeter, LONG yPelsPerMeter, DWORD clrUsed,
                    DWORD clrImportant);

}  // namespace qz
