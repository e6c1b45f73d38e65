// Gray copies of a picture. A palette picture keeps its indices and gets
// its table entries replaced by the tone-curved luminance of their colour;
// a 24-bit picture becomes 8 bits over a linear 0..255 gray ramp, each
// pixel its plain luminance (30 R + 59 G + 11 B) / 100. The two branches
// therefore give different grays on purpose: palette grays stay within
// 1..254, true-colour grays use the full range.
#include <cstring>

#include "colour/alloc_dib.h"
#include "colour/colour_tables.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

using qz::DibLayout;

inline uint8_t Luminance(unsigned red, unsigned green, unsigned blue) {
    return static_cast<uint8_t>((30 * red + 59 * green + 11 * blue) / 100);
}

HGLOBAL GrayPaletteCopy(const DibLayout &src) {
    qz::OwnedGlobal copy(qz::AllocZeroedBlock(src.blockSize));
    qz::GlobalLockGuard lock(copy.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    std::memcpy(out, src.base, src.blockSize);
    auto *table = reinterpret_cast<RGBQUAD *>(out + qz::kDibHeaderSize);
    for (size_t i = 0; i < src.colorCount; ++i) {
        uint8_t g = qz::ToneCurve[Luminance(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue)];
        table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = g;
    }
    lock.Release();
    return copy.Release();
}

HGLOBAL GrayFromTrueColor(const DibLayout &src) {
    qz::OwnedGlobal block(qz::AllocDib(256, src.width, src.height));
    qz::GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    auto *header = lock.as<BITMAPINFOHEADER>();
    header->biXPelsPerMeter = src.header.biXPelsPerMeter;
    header->biYPelsPerMeter = src.header.biYPelsPerMeter;
    auto *ramp = reinterpret_cast<RGBQUAD *>(out + qz::kDibHeaderSize);
    for (unsigned i = 0; i < 256; ++i)
        ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const size_t outStride = static_cast<size_t>(qz::RowStride(src.width, 8));
    unsigned char *pixels = out + qz::kDibHeaderSize + 1024;
    for (size_t r = 0; r < src.height; ++r) {
        const unsigned char *s = src.Row(r);
        unsigned char *d = pixels + r * outStride;
        for (size_t x = 0; x < src.width; ++x, s += 3) d[x] = Luminance(s[2], s[1], s[0]);
    }
    lock.Release();
    return block.Release();
}

}  // namespace

extern "C" QZDXF_API HGLOBAL WINAPI ColorToGrayscale(HGLOBAL dib) {
    // The palette branch copies the pixels as they are, so a run-length
    // compressed picture keeps working there.
    qz::LockedDib src(dib, qz::RowsNeeded::kUnlessCompressed);
    if (!src) return nullptr;
    switch (src->bits) {
    case 4:
    case 8:
        return GrayPaletteCopy(*src);
    case 24:
        return src->rowsInBlock ? GrayFromTrueColor(*src) : nullptr;
    default:  // 1 bit has no gray rule; 16 and 32 bits have no reading here
        return nullptr;
    }
}
