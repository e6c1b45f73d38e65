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

void MapRowDithered(const uint8_t *source, uint8_t *result, const ColorHistogram &h,
                    const ColorMap &map, int entries, int width, int bits, ErrorCell *errors,
                    const ErrorLimitTable &limits, bool oddRow) {
    if (width <= 0) return;
    const int step = oddRow ? -1 : 1;
    ErrorCell *column = errors + 1;  // column[-1] .. column[width]
    ErrorCell cur, below, before;
    int x = oddRow ? width - 1 : 0;
    for (int n = 0; n < width; ++n, x += step) {
        const uint8_t *p = source + 3 * x;
        auto target = [&](int16_t carried, int16_t fromAbove, uint8_t value) {
            int sum = (carried + fromAbove + 8) >> 4;
            sum = std::clamp(sum, -kErrorLimitSpan, kErrorLimitSpan);
            return ClampChannel(limits[size_t(sum + kErrorLimitSpan)] + value);
        };
        const uint8_t red = target(cur.red, column[x].red, p[2]);
        const uint8_t green = target(cur.green, column[x].green, p[1]);
        const uint8_t blue = target(cur.blue, column[x].blue, p[0]);
        const int index = LookUp(h, map, entries, red, green, blue);
        if (bits == 8) {
            result[x] = static_cast<uint8_t>(index);
        } else {
            bool first = oddRow ? ((x & 1) == 1 || x == width - 1) : (x & 1) == 0;
            WriteNibble(result, x, index, first);
        }
        const RgbEntry &chosen = map[size_t(index)];
        auto carry = [](int16_t &curC, int16_t &belowC, int16_t &beforeC, int16_t &behindC,
                        int err) {
            behindC = static_cast<int16_t>(beforeC + 3 * err);
            beforeC = static_cast<int16_t>(belowC + 5 * err);
            belowC = static_cast<int16_t>(err);
            curC = static_cast<int16_t>(7 * err);
        };
        ErrorCell &behind = column[x - step];
        carry(cur.red, below.red, before.red, behind.red, red - chosen.red);
        carry(cur.green, below.green, before.green, behind.green, green - chosen.green);
        carry(cur.blue, below.blue, before.blue, behind.blue, blue - chosen.blue);
    }
    column[x - step] = before;
}

}  // namespace qz
