// The three upward conversions every other depth change is built from:
// 1 to 4 bits, 4 to 8 bits (both keep the indices and widen the colour
// table with black entries) and 8 to 24 bits (indices replaced by their
// table colours). Each writes a fresh block and leaves the source alone.
#include <algorithm>
#include <cstring>

#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

using qz::DibLayout;

// A new DIB of the given depth with the source's size and resolution,
// locked and with its header written, freed unless handed over.
struct NewDib {
    qz::OwnedGlobal block;
    qz::GlobalLockGuard lock;
    size_t stride;
    size_t pixelOffset;

    NewDib(const DibLayout &src, unsigned bits, DWORD tableEntries, DWORD clrImportant)
        : block(Allocate(src, bits, tableEntries)),
          lock(block.get()),
          stride(static_cast<size_t>(qz::RowStride(src.width, bits))),
          pixelOffset(qz::kDibHeaderSize + 4 * size_t{tableEntries}) {
        if (!lock) return;
        uint64_t image = uint64_t{stride} * src.height;
        qz::WriteDibHeader(lock.get(), src.width, src.height, bits, static_cast<DWORD>(image),
                           src.header.biXPelsPerMeter, src.header.biYPelsPerMeter, tableEntries,
                           clrImportant);
    }
    static HGLOBAL Allocate(const DibLayout &src, unsigned bits, DWORD tableEntries) {
        uint64_t image = qz::RowStride(src.width, bits) * src.height;
        if (image > 0xFFFFFFFF) return nullptr;
        return qz::AllocZeroedBlock(qz::kDibHeaderSize + 4 * uint64_t{tableEntries} + image);
    }
    explicit operator bool() const { return static_cast<bool>(lock); }
    unsigned char *Base() const { return lock.as<unsigned char>(); }
    unsigned char *Row(size_t i) const { return Base() + pixelOffset + i * stride; }
    HGLOBAL Hand() {
        lock.Release();
        return block.Release();
    }
};

// Copies the source table into a larger one; a source claiming more
// entries than the new table holds keeps only what fits.
DWORD CopyColorTable(const DibLayout &src, unsigned char *dst, DWORD capacity) {
    DWORD n = std::min(src.colorCount, capacity);
    std::memcpy(dst + qz::kDibHeaderSize, src.ColorTable(), 4 * size_t{n});
    return n;
}

}  // namespace

namespace qz {

HGLOBAL Dib1To4(HGLOBAL dib) {
    LockedDib src(dib);
    if (!src || src->bits != 1) return nullptr;
    DWORD kept = std::min<DWORD>(src->colorCount, 16);
    NewDib out(*src, 4, 16, kept);
    if (!out) return nullptr;
    CopyColorTable(*src, out.Base(), 16);
    size_t bytesPerRow = (size_t{src->width} + 7) / 8;
    for (size_t r = 0; r < src->height; ++r) {
        const unsigned char *s = src->Row(r);
        unsigned char *d = out.Row(r);
        // Every source bit becomes a nibble, padding bits of the last byte too.
        for (size_t i = 0; i < bytesPerRow; ++i) {
            unsigned b = s[i];
            for (unsigned k = 0; k < 4; ++k) {
                unsigned hi = (b >> (7 - 2 * k)) & 1, lo = (b >> (6 - 2 * k)) & 1;
                *d++ = static_cast<unsigned char>(hi << 4 | lo);
            }
        }
    }
    return out.Hand();
}

HGLOBAL Dib4To8(HGLOBAL dib) {
    LockedDib src(dib);
    if (!src || src->bits != 4 || src->header.biCompression != BI_RGB) return nullptr;
    DWORD kept = std::min<DWORD>(src->colorCount, 256);
    NewDib out(*src, 8, 256, kept);
    if (!out) return nullptr;
    CopyColorTable(*src, out.Base(), 256);
    size_t bytesPerRow = (size_t{src->width} + 1) / 2;
    for (size_t r = 0; r < src->height; ++r) {
        const unsigned char *s = src->Row(r);
        unsigned char *d = out.Row(r);
        for (size_t i = 0; i < bytesPerRow; ++i) {
            *d++ = static_cast<unsigned char>(s[i] >> 4);
            *d++ = static_cast<unsigned char>(s[i] & 15);
        }
    }
    return out.Hand();
}

HGLOBAL Dib8To24(HGLOBAL dib) {
    LockedDib src(dib);
    if (!src || src->bits != 8 || src->header.biCompression != BI_RGB) return nullptr;
    NewDib out(*src, 24, 0, 0);
    if (!out) return nullptr;
    // Indices past the source's table read black, as the zero entries of a
    // widened table would.
    RGBQUAD colors[256] = {};
    std::memcpy(colors, src->ColorTable(), 4 * size_t{std::min<DWORD>(src->colorCount, 256)});
    for (size_t r = 0; r < src->height; ++r) {
        const unsigned char *s = src->Row(r);
        unsigned char *d = out.Row(r);
        for (size_t i = 0; i < src->width; ++i) {
            const RGBQUAD &c = colors[s[i]];
            *d++ = c.rgbBlue;
            *d++ = c.rgbGreen;
            *d++ = c.rgbRed;
        }
    }
    return out.Hand();
}

}  // namespace qz

extern "C" {

QZDXF_API HGLOBAL WINAPI DIB1to4(HGLOBAL dib) { return qz::Dib1To4(dib); }
QZDXF_API HGLOBAL WINAPI DIB4To8(HGLOBAL dib) { return qz::Dib4To8(dib); }
QZDXF_API HGLOBAL WINAPI DIB8To24(HGLOBAL dib) { return qz::Dib8To24(dib); }

}  // extern "C"
