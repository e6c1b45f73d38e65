// Pass 2 of the quantiser: each pixel row to palette indices.
//
// Method: a pixel's nearest entry is read from its histogram cell, which
// pass 2 uses as a cache; an empty cell has its whole block solved first
// (FillCacheBox). The plain mapper looks up each pixel's own colour. The
// dithered mapper diffuses each pixel's error with the Floyd-Steinberg
// weights 7/16 ahead, 3/16 behind-below, 5/16 below and 1/16 ahead-below,
// walking the rows alternately left-to-right and right-to-left so that the
// error does not drift to one side. Before an accumulated error is added
// to a pixel it is damped: small errors pass unchanged, medium ones are
// halved above 16 and large ones capped at 32. Full-strength diffusion of
// large errors smears colour over edges and flat regions; the damping
// keeps flat regions flat while still breaking up banding in gradients.
// The running sums per row are carried in three registers (cur, below,
// before) so that each error-row cell is written once, just after it was
// read for the last time.
#include <algorithm>

#include "colour/quantize.h"

namespace qz {
namespace {

int16_t DampError(int x) {
    int magnitude = x < 0 ? -x : x;
    int damped = magnitude < 16 ? magnitude : magnitude < 48 ? 16 + (magnitude - 16) / 2 : 32;
    return static_cast<int16_t>(x < 0 ? -damped : damped);
}

int LookUp(const ColorHistogram &h, const ColorMap &map, int entries, int red, int green,
           int blue) {
    const int c0 = red >> 3, c1 = green >> 2, c2 = blue >> 3;
    uint32_t &cell = h.At(c0, c1, c2);
    if (cell == 0) FillCacheBox(h, entries, c0, c1, c2, map);
    return int(cell & 0xFFFF) - 1;
}

// The first pixel of a byte in scan order writes the whole byte, the
// second completes it, so every byte is written in every row.
void WriteNibble(uint8_t *row, int x, int index, bool firstOfByte) {
    const int shift = (x & 1) ? 0 : 4;
    uint8_t value = static_cast<uint8_t>(index << shift);
    uint8_t &byte = row[x >> 1];
    byte = firstOfByte ? value : static_cast<uint8_t>(byte | value);
}

uint8_t ClampChannel(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

ErrorLimitTable BuildErrorLimitTable() {
    ErrorLimitTable table{};
    for (int x = -kErrorLimitSpan; x <= kErrorLimitSpan; ++x)
        table[size_t(x + kErrorLimitSpan)] = DampError(x);
    return table;
}

void MapRowPlain(const uint8_t *source, uint8_t *result, const ColorHistogram &h,
                 const ColorMap &map, int entries, int width, int bits) {
    for (int x = 0; x < width; ++x) {
        const uint8_t *p = source + 3 * x;
        int index = LookUp(h, map, entries, p[2], p[1], p[0]);
        if (bits == 8)
            result[x] = static_cast<uint8_t>(index);
        else
            WriteNibble(result, x, index, (x & 1) == 0);
    }
}

namespace {

// One channel's share of the diffusion: the damped error that reaches this
// pixel, and the carries it leaves behind. An error is at most 255 either
// way, so no carry passes 9 x 255 and the 16-bit error row holds them all.
struct ChannelCarry {
    int cur = 0, below = 0, before = 0;

    uint8_t Target(int fromAbove, int value, const ErrorLimitTable &limits) const {
        int sum = (cur + fromAbove + 8) >> 4;
        sum = std::clamp(sum, -kErrorLimitSpan, kErrorLimitSpan);
        return ClampChannel(limits[size_t(sum + kErrorLimitSpan)] + value);
    }
    // Returns what the column behind the pixel receives.
    int16_t Pass(int err) {
        const int behind = before + 3 * err;
        before = below + 5 * err;
        below = err;
        cur = 7 * err;
        return static_cast<int16_t>(behind);
    }
};

template <int Bits>
void DitherRow(const uint8_t *source, uint8_t *result, const ColorHistogram &h,
               const ColorMap &map, int entries, int width, ErrorCell *errors,
               const ErrorLimitTable &limits, bool oddRow) {
    const int step = oddRow ? -1 : 1;
    ErrorCell *column = errors + 1;  // column[-1] .. column[width]
    ChannelCarry red, green, blue;
    int x = oddRow ? width - 1 : 0;
    for (int n = 0; n < width; ++n, x += step) {
        const uint8_t *p = source + 3 * x;
        const ErrorCell above = column[x];
        const uint8_t r = red.Target(above.red, p[2], limits);
        const uint8_t g = green.Target(above.green, p[1], limits);
        const uint8_t b = blue.Target(above.blue, p[0], limits);
        const int index = LookUp(h, map, entries, r, g, b);
        if constexpr (Bits == 8) {
            result[x] = static_cast<uint8_t>(index);
        } else {
            const bool first = oddRow ? ((x & 1) == 1 || x == width - 1) : (x & 1) == 0;
            WriteNibble(result, x, index, first);
        }
        const RgbEntry &chosen = map[size_t(index)];
        ErrorCell &behind = column[x - step];
        behind.red = red.Pass(r - chosen.red);
        behind.green = green.Pass(g - chosen.green);
        behind.blue = blue.Pass(b - chosen.blue);
    }
    column[x - step] = ErrorCell{static_cast<int16_t>(red.before),
                                 static_cast<int16_t>(green.before),
                                 static_cast<int16_t>(blue.before)};
}

}  // namespace

void MapRowDithered(const uint8_t *source, uint8_t *result, const ColorHistogram &h,
                    const ColorMap &map, int entries, int width, int bits, ErrorCell *errors,
                    const ErrorLimitTable &limits, bool oddRow) {
    if (width <= 0) return;
    if (bits == 8)
        DitherRow<8>(source, result, h, map, entries, width, errors, limits, oddRow);
    else
        DitherRow<4>(source, result, h, map, entries, width, errors, limits, oddRow);
}

}  // namespace qz
