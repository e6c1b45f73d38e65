// Mapping a picture onto a palette through its 5:5:5 lookup. The plain
// pass reads each pixel's cell and writes its low byte. The dithered pass
// is Floyd-Steinberg without serpentine order: one row of error sums
// (columns -1 .. width) carries the errors for the row below, a running
// sum carries the error to the right, and errors leaving the picture on
// either side are dropped. Its adjusted colours may land on keys the
// lookup has no entry for; those are filled once, by a search over the
// palette sorted by red that walks outwards from the colour's own red and
// stops in each direction as soon as the red difference alone is worse
// than the best distance found.
#include "colour/palette_map.h"

#include <algorithm>
#include <cstdlib>

#include "colour/colour_tables.h"
#include "colour/pivot_sort.h"

namespace qz {

namespace {

constexpr uint16_t kEmptyCell = 0xFFFF;

inline unsigned KeyOf(unsigned red, unsigned green, unsigned blue) {
    return (red & 0xF8) << 7 | (green & 0xF8) << 2 | blue >> 3;
}

// 8-bit results take the index's low byte; 4-bit results put an even
// column's index in the high nibble (clearing the low one) and add an odd
// column's low four bits into the low nibble.
inline void WriteIndex(unsigned char *row, uint32_t x, unsigned bits, unsigned index) {
    if (bits == 8) {
        row[x] = static_cast<unsigned char>(index);
    } else if (x % 2 == 0) {
        row[x / 2] = static_cast<unsigned char>(index << 4);
    } else {
        row[x / 2] = static_cast<unsigned char>(row[x / 2] + (index & 15));
    }
}

inline unsigned Distance(unsigned red, unsigned green, unsigned blue,
                         const SortedPaletteRecord &r) {
    return SquareTable[static_cast<unsigned>(std::abs(int(red) - int(r.red)))] +
           SquareTable[static_cast<unsigned>(std::abs(int(green) - int(r.green)))] +
           SquareTable[static_cast<unsigned>(std::abs(int(blue) - int(r.blue)))];
}

unsigned EntriesOf(const DibLayout &result) { return result.bits == 4 ? 16 : 256; }

// A zero-filled local block of `bytes`, or null; refuses sizes a 32-bit
// host could not address rather than letting them wrap.
void *AllocLocalZeroed(uint64_t bytes) {
    if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
    return LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
}

struct ErrorCell {
    int32_t red, green, blue;
};

}  // namespace

SourcePixels::SourcePixels(const DibLayout &source) : source_(source) {
    if (source.bits == 24) return;
    const size_t n = std::min<size_t>(source.colorCount, 256);
    const RGBQUAD *table = source.ColorTable();
    for (size_t i = 0; i < n; ++i) table_[i] = table[i];
}

SortedPalette *BuildSortedPalette(unsigned count, const RGBQUAD *palette) {
    auto *sorted = static_cast<SortedPalette *>(AllocLocalZeroed(sizeof(SortedPalette)));
    if (!sorted) return nullptr;
    count = std::min(count, 256u);
    sorted->count = count;
    for (unsigned i = 0; i < count; ++i)
        sorted->records[i] = {i, palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue};
    RunPivotSort(sorted->records, 0, long(count) - 1,
                 [](const SortedPaletteRecord &r) { return unsigned(r.red); });
    unsigned position = 0;
    for (unsigned j = 0; j < 256; ++j) {
        while (position + 1 < count && sorted->records[position].red < j) ++position;
        sorted->redIndex[j] = position;
    }
    return sorted;
}

void FreeSortedPalette(SortedPalette *sorted) {
    if (sorted) LocalFree(static_cast<HLOCAL>(static_cast<void *>(sorted)));
}

unsigned NearestPaletteIndex(unsigned red, unsigned green, unsigned blue,
                             const SortedPalette &sorted) {
    const long n = long(sorted.count);
    if (n == 0) return 0;
    const long start = long(sorted.redIndex[red & 255]);
    long best = start;
    unsigned bestDistance = Distance(red, green, blue, sorted.records[start]);
    long down = start, up = start;
    bool searchDown = true, searchUp = true;
    auto visit = [&](long at) {
        const SortedPaletteRecord &r = sorted.records[at];
        if (bestDistance < SquareTable[static_cast<unsigned>(std::abs(int(red) - int(r.red)))])
            return false;
        unsigned d = Distance(red, green, blue, r);
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
        return true;
    };
    while (searchDown || searchUp) {
        if (searchDown) searchDown = --down >= 0 && visit(down);
        if (searchUp) searchUp = ++up < n && visit(up);
    }
    return sorted.records[best].index;
}

void MapToPalette(const SourcePixels &source, const DibLayout &result, const uint16_t *cells) {
    const unsigned bits = result.bits;
    for (size_t y = 0; y < source.Height(); ++y) {
        unsigned char *out = result.Row(y);
        source.ForEachPixel(y, [&](uint32_t x, unsigned r, unsigned g, unsigned b) {
            WriteIndex(out, x, bits, cells[KeyOf(r, g, b)] & 0xFF);
        });
    }
}

bool MapToPaletteDithered(const SourcePixels &source, const DibLayout &result, uint16_t *cells) {
    const unsigned entries = EntriesOf(result);
    const RGBQUAD *palette = result.ColorTable();
    SortedPalette *sorted = BuildSortedPalette(entries, palette);
    if (!sorted) return false;
    const uint32_t w = source.Width();
    // Cell k belongs to column k - 1, so columns -1 and width have cells.
    auto *errors = static_cast<ErrorCell *>(AllocLocalZeroed((uint64_t{w} + 2) * sizeof(ErrorCell)));
    if (!errors) {
        FreeSortedPalette(sorted);
        return false;
    }
    ErrorCell *column = errors + 1;
    const unsigned bits = result.bits;

    for (size_t y = source.Height(); y-- > 0;) {
        unsigned char *out = result.Row(y);
        ErrorCell run = column[0];
        column[0] = {};
        // Column -1 only collects what falls off the left edge; keeping it
        // at zero stops it growing over a tall picture.
        column[-1] = {};
        source.ForEachPixel(y, [&](uint32_t x, unsigned r, unsigned g, unsigned b) {
            const int red = ClampTable(int(r) + (run.red >> 4));
            const int green = ClampTable(int(g) + (run.green >> 4));
            const int blue = ClampTable(int(b) + (run.blue >> 4));
            uint16_t &cell = cells[KeyOf(unsigned(red), unsigned(green), unsigned(blue))];
            // A cell naming no entry of the palette (only a broken host
            // table holds one) is searched like an empty one.
            if (cell == kEmptyCell || cell >= entries)
                cell = static_cast<uint16_t>(
                    NearestPaletteIndex(unsigned(red), unsigned(green), unsigned(blue), *sorted));
            const unsigned c = cell;
            WriteIndex(out, x, bits, c);
            const ErrorCell d{red - palette[c].rgbRed, green - palette[c].rgbGreen,
                              blue - palette[c].rgbBlue};
            ErrorCell &left = column[long(x) - 1], &here = column[x], &right = column[x + 1];
            left = {left.red + 3 * d.red, left.green + 3 * d.green, left.blue + 3 * d.blue};
            here = {here.red + 5 * d.red, here.green + 5 * d.green, here.blue + 5 * d.blue};
            run = {7 * d.red + right.red, 7 * d.green + right.green, 7 * d.blue + right.blue};
            right = d;
        });
    }
    LocalFree(static_cast<HLOCAL>(static_cast<void *>(errors)));
    FreeSortedPalette(sorted);
    return true;
}

}  // namespace qz
