// Gray by the weights 77, 151 and 28 over 256 (the luminance the
// black-and-white reduction thresholds). A 24-bit picture gets 8-bit
// pixels over a linear ramp; a palette picture keeps its pixels and has
// its table grayed.
#include <cstring>

#include "dib/dib_tools.h"
#include "dib/packed_dib.h"

namespace qz {

namespace {

// Both resolutions of a gray picture made from 24 bits get this value, whatever the source's were;
// a palette copy keeps the source's header.
constexpr LONG kGrayPelsPerMeter = 2953;

inline unsigned char Gray(unsigned red, unsigned green, unsigned blue) {
    // The weights add up to 256, so white (255, 255, 255) gives 255 * 256 / 256 = 255 and no
    // result can pass 255; the largest sum, 65280, fits easily in unsigned.
    return static_cast<unsigned char>((77 * red + 151 * green + 28 * blue) / 256);
}

// Entry i of the 256-entry ramp (1024 bytes) is gray i, so every pixel byte is directly its gray
// level. Source pixels are stored blue, green, red, hence s[2], s[1], s[0].
HGLOBAL GrayFromTrueColor(const DibLayout &src) {
    const size_t stride = static_cast<size_t>(RowStride(src.width, 8));
    const uint64_t image = uint64_t{stride} * src.height;
    OwnedGlobal block(AllocZeroedBlock(kDibHeaderSize + 1024 + image));
    GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    WriteDibHeader(out, src.width, src.height, 8, static_cast<DWORD>(image), kGrayPelsPerMeter,
                   kGrayPelsPerMeter, 256, 0);
    auto *ramp = reinterpret_cast<RGBQUAD *>(out + kDibHeaderSize);
    for (unsigned i = 0; i < 256; ++i)
        ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    for (size_t r = 0; r < src.height; ++r) {
        const unsigned char *s = src.Row(r);
        unsigned char *d = out + kDibHeaderSize + 1024 + r * stride;
        for (size_t x = 0; x < src.width; ++x, s += 3) d[x] = Gray(s[2], s[1], s[0]);
    }
    lock.Release();
    return block.Release();
}

// Copies the whole block, pixels and any trailing bytes too, so the indices keep pointing at the
// same entries; only red, green and blue of each entry change, rgbReserved stays.
HGLOBAL GrayTableCopy(const DibLayout &src) {
    OwnedGlobal copy(AllocZeroedBlock(src.blockSize));
    GlobalLockGuard lock(copy.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    std::memcpy(out, src.base, src.blockSize);
    auto *table = reinterpret_cast<RGBQUAD *>(out + kDibHeaderSize);
    for (size_t i = 0; i < src.colorCount; ++i)
        table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue =
            Gray(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    lock.Release();
    return copy.Release();
}

}  // namespace

HGLOBAL DibToGray(HGLOBAL dib) {
    LockedDib src(dib);
    // Compressed pictures are turned away, since their rows cannot be read or grayed pixel by
    // pixel.
    if (!src || src->header.biCompression != BI_RGB) return nullptr;
    switch (src->bits) {
    case 24:
        return GrayFromTrueColor(*src);
    case 1:
    case 4:
    case 8:
        return GrayTableCopy(*src);
    default:
        return nullptr;
    }
}

WORD DibBitCount(HGLOBAL dib) {
    // Reads only the header, without checking the layout, so it answers even for a block that
    // ReadDibLayout would refuse; the size test comes before the lock.
    if (!dib || GlobalSize(dib) < kDibHeaderSize) return 0;
    GlobalLockGuard lock(dib);
    return lock ? lock.as<BITMAPINFOHEADER>()->biBitCount : WORD{0};
}

}  // namespace qz
