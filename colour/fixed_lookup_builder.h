// How the host's two fixed lookup tables are made: every 15-bit 5:5:5 key
// gets the index of the palette entry nearest (squared RGB distance) to
// the middle of the key's colour cell, the lowest index winning a tie.
// Cells are 16-bit little-endian, 65,536 bytes in all. Used by the build's
// generator and by the hosts that register the tables; the library itself
// only ever reads them from the host's resources.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "colour/colour_tables.h"

namespace qz {

constexpr size_t kFixedLookupBytes = 65536;

template <size_t N>
std::array<uint8_t, kFixedLookupBytes> BuildFixedLookup(const std::array<RGBQUAD, N> &palette) {
    std::array<uint8_t, kFixedLookupBytes> table{};
    for (unsigned key = 0; key < 32768; ++key) {
        int red = static_cast<int>((key >> 10) << 3 | 4);
        int green = static_cast<int>(((key >> 5) & 31) << 3 | 4);
        int blue = static_cast<int>((key & 31) << 3 | 4);
        unsigned best = 0;
        long bestDistance = -1;
        for (unsigned i = 0; i < N; ++i) {
            long dr = red - palette[i].rgbRed, dg = green - palette[i].rgbGreen,
                 db = blue - palette[i].rgbBlue;
            long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        table[2 * key] = static_cast<uint8_t>(best & 0xFF);
        table[2 * key + 1] = static_cast<uint8_t>(best >> 8);
    }
    return table;
}

}  // namespace qz
