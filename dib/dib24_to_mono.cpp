// 24-bit to black and white by a luminance threshold at 128 with error
// diffusion: each pixel's error (per channel) goes 3/8 to the right, 3/8
// below and 2/8 below-right, nothing below-left. The source's own pixel
// bytes carry the diffused values, clamped to 0..255 after every deposit,
// so the pass needs no buffer beyond the copy it is given. Rows run in
// storage order, so "below" is the next stored row.
#include <algorithm>

#include "dib/depth_conversions.h"
#include "dib/packed_dib.h"

namespace {

// Adds a share of an error to one channel byte, keeping it in 0..255.
inline void Deposit(unsigned char &channel, int share) {
    channel = static_cast<unsigned char>(std::clamp(channel + share, 0, 255));
}

void DepositPixel(unsigned char *pixel, const int error[3], int numerator, int denominator) {
    for (int c = 0; c < 3; ++c) Deposit(pixel[c], numerator * error[c] / denominator);
}

// Decides one pixel: 1 for white. Its error is left in `error` (b, g, r).
inline unsigned DecidePixel(const unsigned char *pixel, int error[3]) {
    int b = pixel[0], g = pixel[1], r = pixel[2];
    int y = ((77 * r + 151 * g + 28 * b) & 0xFFFF) / 256;
    unsigned bit = y > 127 ? 1 : 0;
    int target = bit ? 255 : 0;
    error[0] = b - target;
    error[1] = g - target;
    error[2] = r - target;
    return bit;
}

}  // namespace

namespace qz {

HGLOBAL Dib24ToMono(HGLOBAL dib24) {
    // A table in front of the pixels is skipped like in every other DIB
    // (biClrUsed counts it), rather than read as pixels.
    LockedDib src(dib24);
    if (!src || src->bits != 24) return nullptr;
    const uint32_t w = src->width, h = src->height;
    const size_t stride = static_cast<size_t>(RowStride(w, 1));
    uint64_t image = uint64_t{stride} * h;
    OwnedGlobal block(AllocZeroedBlock(48 + image));
    GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    unsigned char *out = lock.as<unsigned char>();
    WriteDibHeader(out, w, h, 1, static_cast<DWORD>(image), src->header.biXPelsPerMeter,
                   src->header.biYPelsPerMeter, 2, 2);
    const unsigned char white[4] = {255, 255, 255, 0};
    std::copy(white, white + 4, out + 44);

    for (size_t j = 0; j < h; ++j) {
        unsigned char *row = src->Row(j);
        unsigned char *below = j + 1 < h ? src->Row(j + 1) : nullptr;
        unsigned char *bits = out + 48 + j * stride;
        for (size_t i = 0; i < w; ++i) {
            int error[3];
            if (DecidePixel(row + 3 * i, error)) bits[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
            bool right = i + 1 < w;
            if (right) DepositPixel(row + 3 * (i + 1), error, 3, 8);
            if (below) {
                DepositPixel(below + 3 * i, error, 3, 8);
                if (right) DepositPixel(below + 3 * (i + 1), error, 1, 4);
            }
        }
    }
    lock.Release();
    return block.Release();
}

}  // namespace qz
