// Small hand-made packed DIBs for the DIB and colour tests, and a way to
// read a result block back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "support.h"

namespace dibtest {

// Packs 0xRRGGBB into an RGBQUAD, whose byte order is blue, green, red, reserved, so Rgb(0x0000FF)
// gives rgbBlue 255 and leaves the other three bytes 0.
inline RGBQUAD Rgb(unsigned rgb) {
    return RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb >> 16),
                   0};
}

// Gives the bytes per stored row, rounded up to whole 32-bit words. For example, 19 pixels at 1
// bit take (19 + 31) / 32 * 4 = 4 bytes, and 32 pixels at 24 bits take 96.
inline size_t Stride(long width, unsigned bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// A DIB being built: header, table and pixel rows (bottom row first).
struct TestDib {
    // Value-initialised, so compression and image size stay 0.
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> table;
    std::vector<unsigned char> pixels;

    TestDib(long width, long height, unsigned bits, std::vector<RGBQUAD> colors = {})
        : table(std::move(colors)) {
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bits);
        // These two resolutions differ from each other and from the 2953 that the tools are
        // expected to write, so a value carried over from the source shows.
        header.biXPelsPerMeter = 3780;
        header.biYPelsPerMeter = 2835;
        // biClrUsed stays 0 when the table has the full 2^bits entries or the depth is above 8. A
        // 2-entry table at 4 bits records 2.
        if (bits <= 8 && table.size() != (size_t(1) << bits))
            header.biClrUsed = static_cast<DWORD>(table.size());
        // Rows are zero-filled and counted from the absolute height, so a negative (top-down)
        // height still gets storage.
        pixels.assign(Stride(width, bits) * size_t(height > 0 ? height : -height), 0);
    }
    size_t stride() const { return Stride(header.biWidth, header.biBitCount); }
    // With a positive height, storage row 0 is the bottom picture row.
    unsigned char *row(size_t storageIndex) { return pixels.data() + storageIndex * stride(); }

    // Sets pixel x of a stored row: an index, or 0xRRGGBB for 24 bits.
    void Set(size_t x, size_t storageRow, unsigned value) {
        unsigned char *r = row(storageRow);
        switch (header.biBitCount) {
        case 1:
            // Bit 7 holds the leftmost pixel. For example, x = 10 lands in byte 1 under mask 0x80
            // >> 2 = 0x20, and only that bit is replaced.
            r[x / 8] = static_cast<unsigned char>((r[x / 8] & ~(0x80 >> x % 8)) | (value & 1) << (7 - x % 8));
            break;
        case 4:
            // Even x uses the high nibble and odd x the low one; the other nibble is kept.
            r[x / 2] = static_cast<unsigned char>(x % 2 ? (r[x / 2] & 0xF0) | (value & 15)
                                                        : (r[x / 2] & 0x0F) | (value & 15) << 4);
            break;
        case 8:
            r[x] = static_cast<unsigned char>(value);
            break;
        // Any other depth is written as three bytes, with the low byte of value (blue) first.
        default:
            r[3 * x] = static_cast<unsigned char>(value);
            r[3 * x + 1] = static_cast<unsigned char>(value >> 8);
            r[3 * x + 2] = static_cast<unsigned char>(value >> 16);
        }
    }
    // Walks every row of the absolute height and every column of the width.
    void Fill(unsigned value) {
        size_t h = size_t(header.biHeight > 0 ? header.biHeight : -header.biHeight);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < size_t(header.biWidth); ++x) Set(x, y, value);
    }
    // Builds a packed DIB: the 40-byte header, 4 bytes per table entry, then the pixels, with no
    // file header. The table's length comes from the vector, not from biClrUsed.
    std::string Bytes() const {
        std::string b(reinterpret_cast<const char *>(&header), sizeof header);
        b.append(reinterpret_cast<const char *>(table.data()), 4 * table.size());
        b.append(reinterpret_cast<const char *>(pixels.data()), pixels.size());
        return b;
    }
    HGLOBAL Block() const { return qztest::MakeBlock(Bytes()); }
};

// The bytes of a result block, which is freed; empty for null.
struct Result {
    std::string bytes;

    // Only an empty string counts as null, so a zero-sized block would also read as null.
    bool null() const { return bytes.empty(); }
    BITMAPINFOHEADER header() const {
        BITMAPINFOHEADER h{};
        std::memcpy(&h, bytes.data(), sizeof h);
        return h;
    }
    RGBQUAD color(size_t i) const {
        RGBQUAD q;
        // The table starts right after the 40-byte header, at 4 bytes per entry.
        std::memcpy(&q, bytes.data() + 40 + 4 * i, 4);
        return q;
    }
    size_t pixelOffset() const {
        BITMAPINFOHEADER h = header();
        // A set biClrUsed wins. Otherwise, depths up to 8 imply 2^bits entries and higher depths
        // imply none, so an 8-bit result with biClrUsed 0 has its pixels at 40 + 4 * 256 = 1064.
        size_t n = h.biClrUsed ? h.biClrUsed : h.biBitCount <= 8 ? size_t(1) << h.biBitCount : 0;
        return 40 + 4 * n;
    }
    const unsigned char *row(size_t storageIndex) const {
        BITMAPINFOHEADER h = header();
        return reinterpret_cast<const unsigned char *>(bytes.data()) + pixelOffset() +
               storageIndex * Stride(h.biWidth, h.biBitCount);
    }
    // A pixel's value: an index, or 0xRRGGBB for 24 bits.
    unsigned pixel(size_t x, size_t storageRow) const {
        const unsigned char *r = row(storageRow);
        switch (header().biBitCount) {
        case 1:
            // Mirrors Set: bit 7 is the leftmost pixel, and even x is the high nibble.
            return r[x / 8] >> (7 - x % 8) & 1;
        case 4:
            return x % 2 ? r[x / 2] & 15 : r[x / 2] >> 4;
        case 8:
            return r[x];
        default:
            // Reassembles the three stored bytes, blue lowest, into 0xRRGGBB.
            return unsigned(r[3 * x]) | unsigned(r[3 * x + 1]) << 8 | unsigned(r[3 * x + 2]) << 16;
        }
    }
};

// Copies a block's bytes without freeing it, so a caller can compare an input after a call and
// still free the input itself.
inline std::string BlockBytes(HGLOBAL h) {
    std::string b(GlobalSize(h), '\0');
    void *p = GlobalLock(h);
    // When the lock fails or the block is empty, the copy is skipped and the string keeps its zero
    // bytes.
    if (p && !b.empty()) std::memcpy(b.data(), p, b.size());
    GlobalUnlock(h);
    return b;
}

// A null handle yields an empty Result. Otherwise the block is copied and then freed, so the
// caller holds no block afterwards.
inline Result Take(HGLOBAL h) {
    Result r;
    if (!h) return r;
    r.bytes = BlockBytes(h);
    GlobalFree(h);
    return r;
}

}  // namespace dibtest
