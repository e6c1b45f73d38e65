// Black and white from a 4-, 8- or 24-bit picture. Each pixel's luminance
// (30 R + 59 G + 11 B) / 100 goes through the tone curve, and the gray
// level is decided by one of four rules: a threshold at 128, an 8 x 8
// ordered matrix compared with gray / 4, or error diffusion with the
// Burkes kernel (8 4 / 2 4 8 4 2, over 32) or the Floyd-Steinberg kernel
// (7 / 3 5 1, over 16). Diffusion keeps only two rows of errors, the one
// being decided and the one below, each with two spare cells at either
// end so deposits past the picture's edge need no test. The picture is
// walked from its top row down, so rows are read in reverse storage order.
#include <algorithm>
#include <array>
#include <cstring>

#include "colour/colour_tables.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

using qz::DibLayout;

constexpr int kOrdered = 1, kBurkes = 2, kFloydSteinberg = 4;

// Threshold for column x, image row y: entry (x mod 8) * 8 + (y mod 8).
constexpr std::array<uint8_t, 64> OrderedDitherMatrix = {
    0,  32, 8,  40, 2,  34, 10, 42,  //
    48, 16, 56, 24, 50, 18, 58, 26,  //
    12, 44, 4,  36, 14, 46, 6,  38,  //
    60, 28, 52, 20, 62, 30, 54, 22,  //
    3,  35, 11, 43, 1,  33, 9,  41,  //
    51, 19, 59, 27, 49, 17, 57, 25,  //
    15, 47, 7,  39, 13, 45, 5,  37,  //
    63, 31, 55, 23, 61, 29, 53, 21,
};

inline uint8_t GrayOf(unsigned red, unsigned green, unsigned blue) {
    return qz::ToneCurve[(30 * red + 59 * green + 11 * blue) / 100];
}

// Gray levels of one image row, whatever the source depth. Palette
// pictures go through a per-entry table; indices past the colour table
// read as black.
class GrayReader {
public:
    explicit GrayReader(const DibLayout &src) : src_(src) {
        if (src.bits == 24) return;
        size_t n = std::min<size_t>(src.colorCount, 256);
        paletteGray_.fill(GrayOf(0, 0, 0));
        const RGBQUAD *table = src.ColorTable();
        for (size_t i = 0; i < n; ++i)
            paletteGray_[i] = GrayOf(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    }
    void ReadRow(size_t storageIndex, uint8_t *gray) const {
        const unsigned char *p = src_.Row(storageIndex);
        const uint32_t w = src_.width;
        switch (src_.bits) {
        case 24:
            for (uint32_t x = 0; x < w; ++x, p += 3) gray[x] = GrayOf(p[2], p[1], p[0]);
            break;
        case 8:
            for (uint32_t x = 0; x < w; ++x) gray[x] = paletteGray_[p[x]];
            break;
        default:  // 4
            for (uint32_t x = 0; x < w; ++x)
                gray[x] = paletteGray_[x % 2 ? p[x / 2] & 15 : p[x / 2] >> 4];
        }
    }

private:
    const DibLayout &src_;
    std::array<uint8_t, 256> paletteGray_{};
};

void ThresholdRow(const uint8_t *gray, uint32_t w, unsigned char *out) {
    for (uint32_t x = 0; x < w; ++x)
        if (gray[x] > 127) out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

void OrderedRow(const uint8_t *gray, uint32_t w, uint32_t y, unsigned char *out) {
    for (uint32_t x = 0; x < w; ++x)
        if (OrderedDitherMatrix[(x % 8) * 8 + (y % 8)] < gray[x] / 4)
            out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// Error rows index pixel x at cell x + 2.
constexpr size_t kSpare = 2;

// Decides one diffused pixel from its gray level and the error gathered
// for it; returns the error to spread (v - 255 for white, v for black).
inline int DecideDiffused(int gray, int gathered, unsigned char *out, uint32_t x) {
    int v = qz::ClampTable(gray + gathered);
    if (v > 127) {
        out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        return v - 255;
    }
    return v;
}

void BurkesRow(const uint8_t *gray, uint32_t w, int16_t *cur, int16_t *next, unsigned char *out) {
    for (uint32_t x = 0; x < w; ++x) {
        int16_t *c = cur + x + kSpare, *n = next + x + kSpare;
        int err = DecideDiffused(gray[x], *c / 32, out, x);
        c[1] = static_cast<int16_t>(c[1] + 8 * err);
        c[2] = static_cast<int16_t>(c[2] + 4 * err);
        n[-2] = static_cast<int16_t>(n[-2] + 2 * err);
        n[-1] = static_cast<int16_t>(n[-1] + 4 * err);
        n[0] = static_cast<int16_t>(n[0] + 8 * err);
        n[1] = static_cast<int16_t>(n[1] + 4 * err);
        n[2] = static_cast<int16_t>(n[2] + 2 * err);
    }
}

void FloydSteinbergRow(const uint8_t *gray, uint32_t w, int16_t *cur, int16_t *next,
                       unsigned char *out) {
    for (uint32_t x = 0; x < w; ++x) {
        int16_t *c = cur + x + kSpare, *n = next + x + kSpare;
        int err = DecideDiffused(gray[x], *c / 16, out, x);
        c[1] = static_cast<int16_t>(c[1] + 7 * err);
        n[-1] = static_cast<int16_t>(n[-1] + 3 * err);
        n[0] = static_cast<int16_t>(n[0] + 5 * err);
        n[1] = static_cast<int16_t>(n[1] + err);
    }
}

// Holds a zero-filled local block, freed on every path.
class LocalBlock {
public:
    explicit LocalBlock(size_t bytes) : handle_(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes)) {}
    ~LocalBlock() {
        if (handle_) LocalFree(handle_);
    }
    LocalBlock(const LocalBlock &) = delete;
    LocalBlock &operator=(const LocalBlock &) = delete;
    template <class T> T *as() const { return static_cast<T *>(static_cast<void *>(handle_)); }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HLOCAL handle_;
};

}  // namespace

extern "C" QZDXF_API HGLOBAL WINAPI DitherToBW(HGLOBAL dib, int flags) {
    // 1-, 16- and 32-bit pictures have no reading here (the rule for 24 bits
    // would misread them), so they are refused.
    qz::LockedDib src(dib);
    if (!src || (src->bits != 4 && src->bits != 8 && src->bits != 24)) return nullptr;
    const uint32_t w = src->width, h = src->height;
    const size_t stride = static_cast<size_t>(qz::RowStride(w, 1));
    const uint64_t image = uint64_t{stride} * h;

    qz::OwnedGlobal block(qz::AllocZeroedBlock(48 + image));
    qz::GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    unsigned char *out = lock.as<unsigned char>();
    qz::WriteDibHeader(out, w, h, 1, 0, src->header.biXPelsPerMeter, src->header.biYPelsPerMeter,
                       0, 0);
    std::memset(out + 44, 0xFF, 4);

    // The two error rows, then one row of gray levels, in one local block.
    const size_t cells = size_t{w} + 6;
    LocalBlock work(2 * cells * sizeof(int16_t) + w);
    if (!work) return nullptr;
    int16_t *cur = work.as<int16_t>(), *next = cur + cells;
    uint8_t *gray = reinterpret_cast<uint8_t *>(next + cells);
    GrayReader reader(*src);

    for (uint32_t y = 0; y < h; ++y) {
        size_t storage = h - 1 - y;
        reader.ReadRow(storage, gray);
        unsigned char *row = out + 48 + storage * stride;
        if (flags & kOrdered) {
            OrderedRow(gray, w, y, row);
        } else if (flags & (kBurkes | kFloydSteinberg)) {
            if (flags & kBurkes)
                BurkesRow(gray, w, cur, next, row);
            else
                FloydSteinbergRow(gray, w, cur, next, row);
            std::swap(cur, next);
            std::memset(next, 0, cells * sizeof(int16_t));
        } else {
            ThresholdRow(gray, w, row);
        }
    }
    lock.Release();
    return block.Release();
}
