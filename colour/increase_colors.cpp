// Wider pixels for the same picture: indices are copied into a larger
// colour table (the new entries black), or replaced by their colours for
// a 24-bit result. Requests whose pixel data would pass 16,000,000 bytes
// are refused before anything is allocated.
#include <algorithm>
#include <cstring>

#include "colour/alloc_dib.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

using qz::DibLayout;

constexpr uint64_t kMaxPixelBytes = 16000000;

// Pixel bytes of a width x height picture at the wanted depth, the half
// byte of 4 bits truncated (a factor of 1/2, 1 or 3).
uint64_t EstimatedPixelBytes(uint64_t pixels, int wantedBits) {
    switch (wantedBits) {
    case 4:
        return pixels / 2;
    case 8:
        return pixels;
    default:
        return pixels * 3;
    }
}

inline unsigned ReadIndex(const unsigned char *row, size_t x, unsigned bits) {
    switch (bits) {
    case 1:
        return row[x / 8] >> (7 - x % 8) & 1;
    case 4:
        return x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4;
    default:
        return row[x];
    }
}

void WidenPixels(const DibLayout &src, unsigned char *out, unsigned outBits, size_t tableEntries) {
    // Indices past the source's table read black for a 24-bit result.
    RGBQUAD colors[256] = {};
    std::memcpy(colors, src.ColorTable(), 4 * std::min<size_t>(src.colorCount, 256));
    const size_t outStride = static_cast<size_t>(qz::RowStride(src.width, outBits));
    unsigned char *pixels = out + qz::kDibHeaderSize + 4 * tableEntries;
    for (size_t r = 0; r < src.height; ++r) {
        const unsigned char *s = src.Row(r);
        unsigned char *d = pixels + r * outStride;
        for (size_t x = 0; x < src.width; ++x) {
            unsigned v = ReadIndex(s, x, src.bits);
            if (outBits == 4) {
                d[x / 2] = static_cast<unsigned char>(d[x / 2] | (x % 2 ? v & 15 : (v & 15) << 4));
            } else if (outBits == 8) {
                d[x] = static_cast<unsigned char>(v);
            } else {
                d[3 * x] = colors[v].rgbBlue;
                d[3 * x + 1] = colors[v].rgbGreen;
                d[3 * x + 2] = colors[v].rgbRed;
            }
        }
    }
}

}  // namespace

extern "C" QZDXF_API HGLOBAL WINAPI ImgIncreaseColors(HGLOBAL dib, int bitsPerPixel) {
    const int wanted = static_cast<int16_t>(bitsPerPixel);
    // Only the depths the widening rules are made for; a 16-bit request
    // gives 24 bits like a 24-bit one.
    if (wanted != 4 && wanted != 8 && wanted != 16 && wanted != 24) return nullptr;
    qz::LockedDib src(dib);
    if (!src || (src->bits != 1 && src->bits != 4 && src->bits != 8)) return nullptr;
    if (static_cast<int>(src->bits) >= wanted) return nullptr;
    // The size check works on the full product, so no picture wraps past it.
    if (EstimatedPixelBytes(uint64_t{src->width} * src->height, wanted) > kMaxPixelBytes)
        return nullptr;

    qz::OwnedGlobal block(qz::AllocDib(1L << wanted, src->width, src->height));
    qz::GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    auto *out = lock.as<unsigned char>();
    const unsigned outBits = lock.as<BITMAPINFOHEADER>()->biBitCount;
    const size_t tableEntries = outBits == 4 ? 16 : outBits == 8 ? 256 : 0;
    if (tableEntries)
        std::memcpy(out + qz::kDibHeaderSize, src->ColorTable(),
                    4 * std::min<size_t>(src->colorCount, tableEntries));
    WidenPixels(*src, out, outBits, tableEntries);
    lock.Release();
    return block.Release();
}
