// Writing a reduced picture's pixels through a ColorLookup: reading the
// source's colours whatever its depth, the plain and the error-diffused
// mapping, and the nearest-colour search that fills the lookup's empty
// cells on demand.
#pragma once

#include <array>
#include <cstdint>

#include "colour/color_lookup.h"
#include "dib/packed_dib.h"

namespace qz {

// The colours of a 4-, 8- or 24-bit source, row by row. Palette pictures
// read through a copy of their colour table in which indices the table
// does not cover stand for black, so a stray index never reads past it.
class SourcePixels {
public:
    explicit SourcePixels(const DibLayout &source);

    uint32_t Width() const { return source_.width; }
    uint32_t Height() const { return source_.height; }
    const unsigned char *Row(size_t storageIndex) const { return source_.Row(storageIndex); }
    unsigned Bits() const { return source_.bits; }
    // The colour of a palette index (4- and 8-bit sources).
    const RGBQUAD &Entry(unsigned index) const { return table_[index]; }

    // Calls visit(x, red, green, blue) for every pixel of a stored row,
    // left to right.
    template <class Visit> void ForEachPixel(size_t storageIndex, Visit &&visit) const {
        const unsigned char *p = Row(storageIndex);
        const uint32_t w = Width();
        switch (Bits()) {
        case 24:
            for (uint32_t x = 0; x < w; ++x, p += 3) visit(x, p[2], p[1], p[0]);
            break;
        case 8:
            for (uint32_t x = 0; x < w; ++x) {
                const RGBQUAD &c = table_[p[x]];
                visit(x, c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
            break;
        default:  // 4
            for (uint32_t x = 0; x < w; ++x) {
                const RGBQUAD &c = table_[x % 2 ? p[x / 2] & 15 : p[x / 2] >> 4];
                visit(x, c.rgbRed, c.rgbGreen, c.rgbBlue);
            }
        }
    }

private:
    const DibLayout &source_;
    std::array<RGBQUAD, 256> table_{};
};

// The palette's entries sorted by red, with an index from every red value
// to the first sorted entry at least that red.
struct SortedPaletteRecord {
    uint32_t index;
    uint8_t red, green, blue;
};
struct SortedPalette {
    uint32_t count;
    uint32_t redIndex[256];
    SortedPaletteRecord records[256];
};

// A zero-filled local block holding the first `count` (16 or 256) entries
// of `palette` sorted by red; null when it cannot be allocated. Free it
// with FreeSortedPalette.
SortedPalette *BuildSortedPalette(unsigned count, const RGBQUAD *palette);
void FreeSortedPalette(SortedPalette *sorted);

// The palette index of the entry nearest (unweighted squared distance) to
// the colour. Ties go to the entry met first walking out from the first
// entry at least as red as the colour: that one, one below, one above, two
// below, and so on.
unsigned NearestPaletteIndex(unsigned red, unsigned green, unsigned blue,
                             const SortedPalette &sorted);

// Writes every result pixel as the low byte of its colour's cell; cells
// are used as found, so every colour of the source must have one.
void MapToPalette(const SourcePixels &source, const DibLayout &result, const uint16_t *cells);

// Floyd-Steinberg error diffusion (7 right, 3 below left, 5 below, 1 below
// right, over 16), rows from the top of the picture, each left to right.
// Cells still empty (0xFFFF) when an adjusted colour lands on them get the
// nearest entry of the result's colour table and keep it. False when the
// work memory cannot be had; the result's pixels are then untouched.
bool MapToPaletteDithered(const SourcePixels &source, const DibLayout &result, uint16_t *cells);

}  // namespace qz
