// The two-pass palette quantiser behind ReduceDib and ReduceDib2: the
// colour histogram that pass 1 counts into and pass 2 reuses as a cache of
// nearest palette entries, the median cut that turns the histogram into a
// palette, and the row mappers of pass 2.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "qzdxf.h"

namespace qz {

// ---- the colour grid --------------------------------------------------
// Red and blue keep their top 5 bits, green its top 6: green carries the
// most of what the eye sees as brightness, so it gets the finer grid.
inline constexpr int kRedCells = 32;
inline constexpr int kGreenCells = 64;
inline constexpr int kBlueCells = 32;
inline constexpr size_t kHistogramCells = size_t(kRedCells) * kGreenCells * kBlueCells;

// Distances weigh red 2, green 3, blue 1.
inline constexpr int kRedWeight = 2;
inline constexpr int kGreenWeight = 3;
inline constexpr int kBlueWeight = 1;

constexpr size_t CellIndex(int c0, int c1, int c2) {
    return (size_t(c0) << 11) | (size_t(c1) << 5) | size_t(c2);
}
constexpr size_t CellOfColour(unsigned red, unsigned green, unsigned blue) {
    return CellIndex(int(red >> 3), int(green >> 2), int(blue >> 3));
}

// 65,536 counters in pass 1 (saturating at 2^32 - 1); in pass 2 each holds
// 0 (not known yet) or the index of the nearest palette entry plus one.
struct ColorHistogram {
    uint32_t *cells = nullptr;
    uint32_t &At(int c0, int c1, int c2) const { return cells[CellIndex(c0, c1, c2)]; }
};

struct RgbEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

inline constexpr int kMaxSlots = 256;
// The palette under construction; slots no palette kind fills stay black
// and still take part in the nearest-colour search.
using ColorMap = std::array<RgbEntry, kMaxSlots>;

// Counts a row of blue-green-red pixels into their cells; a cell stays at
// 2^32 - 1 once it gets there.
void CountRowColours(const uint8_t *row, int width, const ColorHistogram &histogram);

// ---- median cut ---------------------------------------------------------
// A box of histogram cells, bounds inclusive.
struct ColorBox {
    int16_t redMin = 0, redMax = 0;
    int16_t greenMin = 0, greenMax = 0;
    int16_t blueMin = 0, blueMax = 0;
    int32_t volume = 0;     // weighted squared diagonal
    int32_t cellCount = 0;  // non-empty cells inside
};

// Pulls each bound in to the first and last plane holding a counted cell,
// then recomputes volume and cell count.
void ShrinkBox(const ColorHistogram &histogram, ColorBox &box);
// Which axis a box is cut along: 0 red, 1 green, 2 blue.
int ChooseSplitAxis(const ColorBox &box);
// Cuts the counted colours into at most `slots` boxes and writes each
// box's mean colour into its slot. Returns the number of boxes made.
int BuildColorMap(const ColorHistogram &histogram, ColorMap &map, int slots);

// ---- pass 2 ---------------------------------------------------------------
// Damped error for every sum from -255 to 255, indexed by sum + 255.
inline constexpr int kErrorLimitSpan = 255;
using ErrorLimitTable = std::array<int16_t, 2 * kErrorLimitSpan + 1>;
ErrorLimitTable BuildErrorLimitTable();

// Fills the 4 x 8 x 4 cache block around cell (c0, c1, c2) with the
// nearest of the first `entries` palette entries (plus one) for each cell.
void FillCacheBox(const ColorHistogram &histogram, int entries, int c0, int c1, int c2,
                  const ColorMap &map);

// One row of blue-green-red pixels to palette indices; bits 8 gives one
// byte per pixel, anything else two pixels per byte, left in the high nibble.
void MapRowPlain(const uint8_t *source, uint8_t *result, const ColorHistogram &histogram,
                 const ColorMap &map, int entries, int width, int bits);

// Error row: (width + 2) columns of red, green, blue errors, column -1 first.
struct ErrorCell {
    int16_t red = 0, green = 0, blue = 0;
};
void MapRowDithered(const uint8_t *source, uint8_t *result, const ColorHistogram &histogram,
                    const ColorMap &map, int entries, int width, int bits, ErrorCell *errors,
                    const ErrorLimitTable &limits, bool oddRow);

// ---- the quantiser ---------------------------------------------------------
enum class PaletteKind { System = 0, Optimal = 1, Caller = 2 };

struct QuantizeRequest {
    const BITMAPINFOHEADER *source = nullptr;
    uint64_t sourceBytes = 0;         // readable bytes from `source` on
    unsigned char *result = nullptr;  // the locked, zero-filled result block
    int bits = 8;                     // 8, or 4
    int slots = 256;                  // 256, or 16
    bool dither = false;
    PaletteKind kind = PaletteKind::Optimal;
    int callerColors = 0;  // caller's kind: entries to use, 1..slots
    const PALETTEENTRY *callerPalette = nullptr;
    uint32_t importantColors = 0;  // the result header's biClrImportant
    int16_t showErrors = 0;
    ProgressCallback progress = nullptr;
};

// Whether the source is a 24-bit DIB whose header, table and pixel rows
// all lie within the sourceBytes readable from it.
bool IsWholeRgb24Source(const BITMAPINFOHEADER *source, uint64_t sourceBytes);

// Bytes of the result DIB for a picture; 0 when it cannot be addressed.
uint64_t QuantizedDibSize(int32_t width, int32_t height, int bits, int slots);

// 1 on success (also when the callback stopped the work), -103 when the
// source is not a whole 24-bit DIB, -91 when work memory is short.
int QuantizeRgb24(const QuantizeRequest &request);

}  // namespace qz
