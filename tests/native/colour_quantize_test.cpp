// The two-pass quantiser: median cut, nearest-entry cache, row mappers,
// and ReduceDib / ReduceDib2 as a caller sees them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "colour/quantize.h"
#include "colour/system_palette.h"
#include "core/messages.h"
#include "support.h"

namespace {

using qz::ColorHistogram;
using qz::ColorMap;
using qz::RgbEntry;

// Plain red, green, blue triple; the defaulted equality lets EXPECT_EQ compare whole colours, and
// the brace order is red, green, blue even though DIB bytes store blue first.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// ---- small hand-made DIBs ------------------------------------------------

uint32_t Stride(int width, int bits) { return uint32_t((width * bits + 31) / 32 * 4); }

// A packed DIB's bytes: 24 bits from a pixel function (x, y from the top),
// or `bits` of zero pixels with a gray table.
std::string DibBytes(int width, int height, int bits,
                     const std::function<Rgb(int, int)> &pixel = nullptr) {
    // Only depths up to 8 bits carry a colour table, of 2^bits entries, so 8 bits gives 256
    // entries (1024 bytes) and 24 bits gives none.
    const int colors = bits <= 8 ? 1 << bits : 0;
    const uint32_t stride = Stride(width, bits);
    // Header, table and rows are sized together; a negative height is clamped to zero rows, so the
    // "negative height" case gets a header with no pixel bytes. Example: width 13 at 24 bits has
    // stride (312 + 31) / 32 * 4 = 40, so 7 rows take 280 bytes after the 40-byte header.
    std::string bytes(40 + 4 * size_t(colors) + size_t(stride) * size_t(std::max(height, 0)), '\0');
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biSizeImage = stride * uint32_t(std::max(height, 0));
    std::memcpy(bytes.data(), &h, sizeof h);
    // Gray table: entry i gets blue = green = red = i, and its fourth byte stays zero from the
    // zero-filled string.
    for (int i = 0; i < colors; ++i) std::memset(&bytes[40 + 4 * size_t(i)], i, 3);
    // Only 24-bit pictures with a pixel function are drawn; every other depth keeps all-zero
    // pixels.
    if (bits == 24 && pixel) {
        for (int y = 0; y < height; ++y) {
            // Rows are stored bottom-up, so top row y is at slot height - 1 - y, and no table
            // precedes the rows at 24 bits.
            char *row = &bytes[40 + size_t(height - 1 - y) * stride];
            for (int x = 0; x < width; ++x) {
                Rgb c = pixel(x, y);
                // Each pixel is written blue, green, red, the DIB byte order.
                row[3 * x] = char(c.b);
                row[3 * x + 1] = char(c.g);
                row[3 * x + 2] = char(c.r);
            }
        }
    }
    return bytes;
}

// Copies the whole block and unlocks it again, so the lock count the tests check is the same
// before and after.
std::string BlockBytes(HGLOBAL h) {
    auto *p = static_cast<const char *>(GlobalLock(h));
    std::string bytes(p, GlobalSize(h));
    GlobalUnlock(h);
    return bytes;
}

BITMAPINFOHEADER HeaderOf(const std::string &dib) {
    BITMAPINFOHEADER h;
    // memcpy copies the header out of the string's bytes whatever their alignment.
    std::memcpy(&h, dib.data(), sizeof h);
    return h;
}

Rgb TableEntry(const std::string &dib, int i) {
    // Table entries are blue, green, red, reserved; the first entry starts right after the 40-byte
    // header.
    const auto *q = reinterpret_cast<const uint8_t *>(dib.data() + 40 + 4 * i);
    return {q[2], q[1], q[0]};
}

// Palette index of pixel (x, y from the top) of an 8- or 4-bit result.
int IndexAt(const std::string &dib, int x, int y) {
    BITMAPINFOHEADER h = HeaderOf(dib);
    // Rows start after biClrUsed table entries, so this only works on results that set biClrUsed
    // to the full table size.
    const size_t rows = 40 + 4 * size_t(h.biClrUsed);
    const uint8_t *row = reinterpret_cast<const uint8_t *>(dib.data()) + rows +
                         size_t(h.biHeight - 1 - y) * Stride(h.biWidth, h.biBitCount);
    if (h.biBitCount == 8) return row[x];
    // At 4 bits the even pixel is the high nibble: x = 3 reads the low nibble of byte 1.
    return (x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4;
}

// Message boxes the library shows, as their ids.
class MessageLog {
public:
    // Routes the library's message boxes to Record with this log as context; the destructor clears
    // the handler so no later message lands in a destroyed log.
    MessageLog() { QzSetMessageBoxHandler(&Record, this); }
    ~MessageLog() { QzSetMessageBoxHandler(nullptr, nullptr); }
    std::vector<int> ids;

private:
    static int Record(const char *text, const char *, UINT, void *self) {
        // Texts are compared by content; the ids match the status codes the calls return, so a
        // test can check that the last message equals the status.
        const std::pair<const char *, int> known[] = {
            {QZ_TEXT_NO_DIB_MEMORY, -86}, {QZ_TEXT_NO_TABLE_MEMORY, -91},
            {QZ_TEXT_REDUCE_FAILED, -102}, {QZ_TEXT_NOT_24_BITS, -103}};
        // An unknown text is recorded as 0, which no expected list contains, so it makes the
        // comparison fail.
        int id = 0;
        for (auto &[t, n] : known)
            if (std::string(text) == t) id = n;
        static_cast<MessageLog *>(self)->ids.push_back(id);
        // Answers each box with IDOK so the library carries on as if the user had clicked it.
        return IDOK;
    }
};

// A caller's block, locked as a caller would hold it.
struct CallerDib {
    // Holds one lock from the start, as a caller passing the header pointer would; ReduceDib must
    // give back this lock count.
    explicit CallerDib(const std::string &bytes) : handle(qztest::MakeBlock(bytes)) {
        header = static_cast<BITMAPINFOHEADER *>(GlobalLock(handle));
    }
    ~CallerDib() {
        while (GlobalFlags(handle) & GMEM_LOCKCOUNT) GlobalUnlock(handle);
        GlobalFree(handle);
    }
    HGLOBAL handle;
    BITMAPINFOHEADER *header;
};

Rgb Smooth(int x, int y) {
    // Gives many distinct colours, wrapping at 256: pixel (2, 3) is (17, 240, 6).
    return {uint8_t(x * 7 + y), uint8_t(255 - y * 5), uint8_t((x * y) & 255)};
}

// ---- the histogram as the median cut and the cache see it ----------------

struct Histogram {
    // One zeroed count per cell; a cell index takes red, green and blue cells in the ranges 0..31,
    // 0..63 and 0..31.
    std::vector<uint32_t> cells = std::vector<uint32_t>(qz::kHistogramCells);
    ColorHistogram view() { return ColorHistogram{cells.data()}; }
    // Adds n to one cell, which lets a test give a cell a chosen weight without building pixels.
    void Count(int c0, int c1, int c2, uint32_t n = 1) { cells[qz::CellIndex(c0, c1, c2)] += n; }
};

Rgb Of(const RgbEntry &e) { return {e.red, e.green, e.blue}; }

TEST(QuantizeHistogram, CountsByCellAndSaturates) {
    Histogram h;
    // White's cell starts one below the 32-bit maximum, so two more whites would wrap it if
    // counting did not saturate.
    h.cells[qz::CellOfColour(255, 255, 255)] = 0xFFFFFFFEu;
    // blue, green, red: two whites, and two colours sharing cell (1, 2, 3).
    const uint8_t row[] = {255, 255, 255, 255, 255, 255, 24, 8, 8, 31, 11, 15};
    qz::CountRowColours(row, 4, h.view());
    EXPECT_EQ(h.cells[qz::CellIndex(31, 63, 31)], 0xFFFFFFFFu);
    EXPECT_EQ(h.cells[qz::CellIndex(1, 2, 3)], 2u);
    EXPECT_EQ(std::count_if(h.cells.begin(), h.cells.end(), [](uint32_t c) { return c != 0; }), 2);
}

TEST(QuantizeMedianCut, OneBoxPerCellWhenCellsAreFewerThanSlots) {
    Histogram h;
    h.Count(31, 0, 0, 5);
    h.Count(0, 63, 0, 1);
    h.Count(10, 20, 30, 7);
    ColorMap map{};
    EXPECT_EQ(qz::BuildColorMap(h.view(), map, 16), 3);
    // A box of one cell takes that cell's centre: (31, 0, 0) gives red 8 * 31 + 4 = 252, green 2,
    // blue 4, and (10, 20, 30) gives (84, 82, 244).
    std::set<std::tuple<int, int, int>> got, centres{{252, 2, 4}, {4, 254, 4}, {84, 82, 244}};
    for (int i = 0; i < 3; ++i) got.insert({map[i].red, map[i].green, map[i].blue});
    EXPECT_EQ(got, centres);
    // Slots past the returned count are left black.
    for (int i = 3; i < 16; ++i) EXPECT_EQ(Of(map[i]), (Rgb{0, 0, 0})) << i;

    // The unfilled slots still compete: a colour nearest to black gets the
    // first of them.
    qz::FillCacheBox(h.view(), 16, 0, 0, 0, map);
    // The cache stores index + 1, so 0 can mean "not filled yet"; black sits in slot 3, which
    // makes the cell 4.
    EXPECT_EQ(h.cells[qz::CellIndex(0, 0, 0)], 3u + 1);
}

TEST(QuantizeMedianCut, BoxColourIsTheRoundedWeightedMean) {
    Histogram h;
    h.Count(0, 0, 0, 2);  // centre red 4
    // Both cells share green 2 and blue 4, so only red is averaged: 21 / 3 = 7.
    h.Count(1, 0, 0, 1);  // centre red 12: (2*4 + 12 + 1) / 3 = 7, truncation would give 6
    ColorMap map{};
    EXPECT_EQ(qz::BuildColorMap(h.view(), map, 1), 1);
    EXPECT_EQ(Of(map[0]), (Rgb{7, 2, 4}));
}

TEST(QuantizeMedianCut, SaturatedCountsDoNotOverflowTheSums) {
    Histogram h;
    // Two cells at the saturated maximum; sums kept in 32 bits would overflow, and equal weights
    // must give the plain midpoint.
    h.Count(31, 63, 31, 0xFFFFFFFFu);
    h.Count(31, 62, 31, 0xFFFFFFFFu);
    ColorMap map{};
    qz::BuildColorMap(h.view(), map, 1);
    EXPECT_EQ(Of(map[0]), (Rgb{252, 252, 252}));  // green (250 + 254) / 2
}

// Cluster A: 8 neighbouring cells of little extent; B: 2 cells far apart.
// While fewer than half the slots are used the box with more cells (A) is
// cut; after that the larger one (B).
TEST(QuantizeMedianCut, PopulationFirstThenVolume) {
    // A is the cells (0, g, 0) for g = 0..7 with green centres 2..30; B holds red centres 164 and
    // 252 at full green and blue.
    Histogram h;
    for (int g = 0; g < 8; ++g) h.Count(0, g, 0);
    h.Count(20, 63, 31);
    h.Count(31, 63, 31);
    const Rgb bLow{164, 254, 252}, bHigh{252, 254, 252};
    // The expected lists show the layout of a cut: the lower half keeps the box's slot and the
    // upper half is appended, so with 4 slots A's halves land in slots 0 and 2 and B's in 1 and 3.
    const struct {
        int slots;
        std::vector<Rgb> expected;
    } cases[] = {
        {2, {{4, 16, 4}, {208, 254, 252}}},
        {3, {{4, 16, 4}, bLow, bHigh}},                // volume from the start
        {4, {{4, 8, 4}, bLow, {4, 24, 4}, bHigh}},     // A cut first, by population
    };
    for (const auto &c : cases) {
        ColorMap map{};
        ASSERT_EQ(qz::BuildColorMap(h.view(), map, c.slots), c.slots);
        for (int i = 0; i < c.slots; ++i)
            EXPECT_EQ(Of(map[i]), c.expected[i]) << "slots " << c.slots << " box " << i;
    }
}

TEST(QuantizeMedianCut, SplitAxisTies) {
    // Lengths: red (max-min)*16, green *12, blue *8.
    const struct {
        int red, green, blue, axis;
    } cases[] = {
        {3, 4, 0, 1},  // red 48 = green 48: green
        {4, 4, 0, 0},  // red 64 > green 48
        {0, 4, 6, 1},  // blue 48 = green 48: green
        {3, 0, 6, 0},  // blue 48 = red 48: red
        {3, 4, 7, 2},  // blue 56 longest
        {0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        qz::ColorBox box;
        box.redMax = int16_t(c.red);
        box.greenMax = int16_t(c.green);
        box.blueMax = int16_t(c.blue);
        EXPECT_EQ(qz::ChooseSplitAxis(box), c.axis) << c.red << " " << c.green << " " << c.blue;
    }
}

TEST(QuantizeMedianCut, ShrinkBoxFindsTheUsedPlanes) {
    Histogram h;
    h.Count(3, 10, 7);
    h.Count(9, 5, 20);
    // Red 30 lies past the box's red maximum of 20, so this cell must not widen the result.
    h.Count(30, 40, 2);  // outside the box below
    qz::ColorBox box;
    box.redMax = 20;
    box.greenMax = 63;
    box.blueMax = 31;
    qz::ShrinkBox(h.view(), box);
    // The box shrinks to the cells it contains: red 3..9, green 5..10, blue 7..20.
    EXPECT_EQ(std::vector<int>({box.redMin, box.redMax, box.greenMin, box.greenMax, box.blueMin,
                                box.blueMax}),
              std::vector<int>({3, 9, 5, 10, 7, 20}));
    EXPECT_EQ(box.cellCount, 2);
    // The volume is the sum of squared weighted lengths, with the same weights as the split axis:
    // (9 - 3) * 16 = 96, (10 - 5) * 12 = 60 and (20 - 7) * 8 = 104.
    EXPECT_EQ(box.volume, 96 * 96 + 60 * 60 + 104 * 104);
}

// ---- the nearest-entry cache -----------------------------------------------

int NearestByFormula(const ColorMap &map, int entries, int c0, int c1, int c2) {
    const int r = 8 * c0 + 4, g = 4 * c1 + 2, b = 8 * c2 + 4;
    int best = 0, bestDistance = INT32_MAX;
    for (int i = 0; i < entries; ++i) {
        int dr = 2 * (r - map[i].red), dg = 3 * (g - map[i].green), db = b - map[i].blue;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

// Pruning and the incremental distances must agree with the plain formula
// in every cell, for clustered palettes (where pruning bites), spread ones,
// and a search limited to the first entries.
TEST(QuantizeCache, EveryCellHoldsTheNearestEntry) {
    // Spread 3 packs the palette into a tiny cluster, spread 256 scatters it, and entries 37 of
    // 256 checks that the search ignores later slots.
    const struct {
        int size, entries, spread;
        unsigned seed;
    } cases[] = {{256, 256, 256, 1}, {256, 256, 40, 2}, {16, 16, 256, 3}, {256, 37, 256, 4},
                 {2, 2, 256, 5},     {256, 256, 3, 6}};
    for (const auto &c : cases) {
        std::mt19937 random(c.seed);
        ColorMap map{};
        // Entries are base plus a random offset, wrapped by & 255, so the clustered palettes sit
        // at a random spot.
        const int base = int(random() % 200);
        for (int i = 0; i < c.size; ++i)
            map[i] = RgbEntry{uint8_t((base + random() % c.spread) & 255),
                              uint8_t((base + random() % c.spread) & 255),
                              uint8_t((base + random() % c.spread) & 255)};
        Histogram h;
        int wrong = 0;
        for (int c0 = 0; c0 < 32; ++c0)
            for (int c1 = 0; c1 < 64; ++c1)
                for (int c2 = 0; c2 < 32; ++c2) {
                    uint32_t &cell = h.cells[qz::CellIndex(c0, c1, c2)];
                    // FillCacheBox is called only for cells still empty, so cells filled as
                    // neighbours by an earlier call are checked as well.
                    if (cell == 0) qz::FillCacheBox(h.view(), c.entries, c0, c1, c2, map);
                    wrong += int(cell) - 1 != NearestByFormula(map, c.entries, c0, c1, c2);
                }
        EXPECT_EQ(wrong, 0) << "seed " << c.seed;
    }
}

TEST(QuantizeCache, EqualDistancesGoToTheLowerIndex) {
    // Cell (12, 25, 12) has its centre at (100, 102, 100).
    for (bool swapped : {false, true}) {
        ColorMap map{};
        // Both entries miss the cell centre (100, 102, 100) only by 10 in blue, so their distances
        // are equal in either order.
        map[0] = RgbEntry{100, 102, uint8_t(swapped ? 110 : 90)};
        map[1] = RgbEntry{100, 102, uint8_t(swapped ? 90 : 110)};
        Histogram h;
        qz::FillCacheBox(h.view(), 2, 12, 25, 12, map);
        // Value 1 means index 0 in both orders, so the lower index wins the tie.
        EXPECT_EQ(h.cells[qz::CellIndex(12, 25, 12)], 1u);
    }
}

// ---- the row mappers ---------------------------------------------------------

struct RowRun {
    // Source pixels in blue, green, red order, as the row mappers read them.
    std::vector<uint8_t> source;
    std::vector<uint8_t> result;
    std::vector<qz::ErrorCell> errors;
};

RowRun MapOneRow(const std::vector<Rgb> &pixels, const ColorMap &map, int entries, int bits,
                 bool dither, bool oddRow) {
    const int width = int(pixels.size());
    RowRun run;
    for (Rgb p : pixels) run.source.insert(run.source.end(), {p.b, p.g, p.r});
    // The result is prefilled with 0xEE so any byte the mapper skips shows; at 4 bits an odd width
    // rounds up to a whole byte.
    run.result.assign(bits == 8 ? size_t(width) : size_t(width + 1) / 2, 0xEE);
    // One extra error cell on each side, for column -1 and column width.
    run.errors.resize(size_t(width) + 2);
    // A fresh histogram per call, so every row starts with an empty nearest-entry cache.
    Histogram h;
    // Built once and shared by every call.
    static const qz::ErrorLimitTable limits = qz::BuildErrorLimitTable();
    if (dither)
        qz::MapRowDithered(run.source.data(), run.result.data(), h.view(), map, entries, width,
                           bits, run.errors.data(), limits, oddRow);
    else
        qz::MapRowPlain(run.source.data(), run.result.data(), h.view(), map, entries, width,
                        bits);
    return run;
}

TEST(QuantizeMapRow, ErrorDamping) {
    // The table is indexed by error + 255 and covers -255..255. Errors up to 15 in size pass
    // whole, 16..47 become 16 + (e - 16) / 2 (20 gives 18, 47 gives 31), and from 48 on they stop
    // at 32; negatives mirror this.
    const qz::ErrorLimitTable t = qz::BuildErrorLimitTable();
    const std::pair<int, int> cases[] = {{100, 32}, {20, 18}, {-5, -5},  {0, 0},    {15, 15},
                                         {16, 16},  {17, 16}, {47, 31},  {48, 32},  {255, 32},
                                         {-20, -18}, {-100, -32}, {-255, -32}};
    for (auto [in, out] : cases) EXPECT_EQ(t[size_t(in + 255)], out) << in;
}

TEST(QuantizeMapRow, OneEntryPaletteGivesIndexZero) {
    ColorMap map{};
    map[0] = RgbEntry{200, 10, 90};
    // With only one entry to choose, the result must be index 0 for every pixel.
    std::vector<Rgb> row = {{0, 0, 0}, {255, 255, 255}, {200, 10, 90}, {7, 99, 250}, {1, 2, 3}};
    for (int bits : {8, 4})
        for (bool dither : {false, true})
            for (bool odd : {false, true}) {
                RowRun run = MapOneRow(row, map, 1, bits, dither, odd);
                // Five pixels at 4 bits fill three bytes; the unused low nibble must be written 0
                // too, not left as 0xE.
                EXPECT_EQ(run.result, std::vector<uint8_t>(run.result.size(), 0))
                    << bits << dither << odd;
            }
}

// Exact palette colours leave no error, so every mapper and direction must
// give the same indices; the 4-bit bytes show the nibble order, and the
// 0xEE the buffer starts with shows every byte is written.
TEST(QuantizeMapRow, ExactColoursAndNibbleOrder) {
    ColorMap map{};
    const Rgb colours[] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255},
                           {200, 100, 50}};
    // Slots 6 and up stay black but are outside the 6 searched entries.
    for (int i = 0; i < 6; ++i) map[i] = RgbEntry{colours[i].r, colours[i].g, colours[i].b};
    const struct {
        std::vector<Rgb> row;
        std::vector<uint8_t> bytes4;
    } cases[] = {
        {{colours[1], colours[2], colours[3], colours[4]}, {0x12, 0x34}},
        {{colours[1], colours[2], colours[5]}, {0x12, 0x50}},
        {{colours[5], colours[5], colours[5], colours[5], colours[5]}, {0x55, 0x55, 0x50}},
    };
    for (const auto &c : cases) {
        for (bool dither : {false, true})
            for (bool odd : {false, true}) {
                // Exact colours leave no error, so dithering and direction cannot change the
                // bytes; 0x12 is pixel 0 as index 1 in the high nibble and pixel 1 as index 2 in
                // the low nibble.
                EXPECT_EQ(MapOneRow(c.row, map, 6, 4, dither, odd).result, c.bytes4)
                    << dither << odd << c.row.size();
                RowRun run8 = MapOneRow(c.row, map, 6, 8, dither, odd);
                for (size_t x = 0; x < c.row.size(); ++x)
                    EXPECT_EQ(int(run8.result[x]),
                              (x & 1 ? c.bytes4[x / 2] & 15 : c.bytes4[x / 2] >> 4));
            }
    }
}

// Even rows run left to right and leave their first error behind them in
// column -1; odd rows start at the right and leave it in column `width`.
TEST(QuantizeMapRow, OddRowsRunFromTheRight) {
    ColorMap map{};
    // Entry 0 stays black, so gray 40 is nearer black than white and leaves a positive error to
    // push on.
    map[1] = RgbEntry{255, 255, 255};
    std::vector<Rgb> row(4, Rgb{40, 40, 40});
    RowRun even = MapOneRow(row, map, 2, 4, true, false);
    RowRun odd = MapOneRow(row, map, 2, 4, true, true);
    auto nonzero = [](const qz::ErrorCell &e) { return e.red || e.green || e.blue; };
    EXPECT_TRUE(nonzero(even.errors.front()));
    EXPECT_FALSE(nonzero(even.errors.back()));
    EXPECT_FALSE(nonzero(odd.errors.front()));
    EXPECT_TRUE(nonzero(odd.errors.back()));
    // The first pixel handled keeps its colour's error whole: 40 -> black.
    EXPECT_EQ(even.result[0] >> 4, 0);
    EXPECT_EQ(odd.result[1] & 15, 0);
}

// Dithering spreads error: a flat gray between two entries comes out as a
// mix whose mean is near the gray, which plain mapping cannot give.
TEST(QuantizeMapRow, DitheredFlatGrayAveragesOut) {
    ColorMap map{};
    map[1] = RgbEntry{255, 255, 255};
    // Gray 110 is 110 from black and 145 from white, so plain mapping gives black everywhere,
    // while a dithered mean of 110 would need about 28 whites out of 64; 16..48 allows slack.
    std::vector<Rgb> row(64, Rgb{110, 110, 110});
    RowRun plain = MapOneRow(row, map, 2, 8, false, false);
    RowRun dithered = MapOneRow(row, map, 2, 8, true, false);
    EXPECT_EQ(std::count(plain.result.begin(), plain.result.end(), 1), 0);
    const auto whites = std::count(dithered.result.begin(), dithered.result.end(), 1);
    EXPECT_GE(whites, 16);
    EXPECT_LE(whites, 48);
}

// ---- ReduceDib and ReduceDib2 ---------------------------------------------

TEST(ReduceDib, ReplacesTheCallersBlockUnderItsHandleAndLockCount) {
    qztest::LeakCheck leaks;
    for (int locks : {1, 2}) {
        for (int bits : {8, 4}) {
            CallerDib dib(DibBytes(13, 7, 24, Smooth));
            // The caller's lock plus these extra ones give lock counts of 1 and 2 going in.
            for (int i = 1; i < locks; ++i) GlobalLock(dib.handle);
            ASSERT_EQ(ReduceDib(dib.header, bits, 0, 0, nullptr, 0, nullptr), 1);
            EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, UINT(locks));
            std::string out = BlockBytes(dib.handle);
            const int slots = bits == 8 ? 256 : 16;
            const uint32_t stride = Stride(13, bits);
            // The block is exactly header, full table and rows: for 13 pixels the stride is 16
            // bytes at 8 bits and 8 at 4 bits.
            ASSERT_EQ(out.size(), 40 + 4u * slots + stride * 7);
            BITMAPINFOHEADER h = HeaderOf(out);
            EXPECT_EQ(h.biSize, 40u);
            EXPECT_EQ(h.biWidth, 13);
            EXPECT_EQ(h.biHeight, 7);
            EXPECT_EQ(h.biPlanes, 1);
            EXPECT_EQ(h.biBitCount, bits);
            EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
            EXPECT_EQ(h.biSizeImage, stride * 7);
            EXPECT_EQ(h.biClrUsed, DWORD(slots));
            EXPECT_EQ(h.biClrImportant, 0u);
            // The reserved byte of every table entry is zero.
            for (int i = 0; i < slots; ++i) EXPECT_EQ(out[40 + 4 * i + 3], 0);
            // Bytes per row that hold pixels: 13 at 8 bits, (13 + 1) / 2 = 7 at 4 bits; every byte
            // after them up to the stride must be zero.
            const size_t used = bits == 8 ? 13 : 7;
            for (int y = 0; y < 7; ++y)
                for (size_t x = used; x < stride; ++x)
                    EXPECT_EQ(out[40 + 4 * slots + y * stride + x], 0) << "padding";
        }
    }
}

TEST(ReduceDib, FewColoursComeBackExactlyAtCellCentres) {
    qztest::LeakCheck leaks;
    const Rgb colours[] = {{252, 2, 4}, {4, 254, 4}, {84, 82, 244}};
    // Each colour is a cell centre, so with only three cells the boxes hold them exactly and
    // dithering has no error to spread.
    CallerDib dib(DibBytes(9, 5, 24, [&](int x, int y) { return colours[(x + y) % 3]; }));
    ASSERT_EQ(ReduceDib(dib.header, 8, 1, 0, nullptr, 0, nullptr), 1);
    std::string out = BlockBytes(dib.handle);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(TableEntry(out, IndexAt(out, x, y)), colours[(x + y) % 3]);
}

TEST(ReduceDib, CallerPaletteIsCutToTheSlots) {
    qztest::LeakCheck leaks;
    std::vector<PALETTEENTRY> palette(300);
    for (int i = 0; i < 300; ++i)
        palette[i] = PALETTEENTRY{uint8_t(i), uint8_t(255 - i % 256), uint8_t(i * 3), 0};
    const struct {
        int bits, colors, slots, important;
    } cases[] = {{8, 300, 256, 256}, {4, 300, 16, 16}, {8, 5, 256, 5}, {8, -3, 256, 0}};
    for (const auto &c : cases) {
        CallerDib dib(DibBytes(20, 4, 24, Smooth));
        ASSERT_EQ(ReduceDib(dib.header, c.bits, 0, c.colors, palette.data(), 0, nullptr), 1);
        std::string out = BlockBytes(dib.handle);
        BITMAPINFOHEADER h = HeaderOf(out);
        EXPECT_EQ(h.biClrUsed, DWORD(c.slots));
        EXPECT_EQ(h.biClrImportant, DWORD(c.important)) << c.colors;
        if (c.colors <= 0) continue;
        for (int i = 0; i < c.slots; ++i) {
            Rgb want = i < c.important ? Rgb{palette[i].peRed, palette[i].peGreen, palette[i].peBlue}
                                       : Rgb{0, 0, 0};
            EXPECT_EQ(TableEntry(out, i), want) << i;
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 20; ++x) EXPECT_LT(IndexAt(out, x, y), c.important);
    }
}

TEST(ReduceDib, BitsZeroUsesTheSystemColoursAndAlwaysDithers) {
    qztest::LeakCheck leaks;
    CallerDib dib(DibBytes(16, 16, 24, [](int, int) { return Rgb{160, 160, 160}; }));
    ASSERT_EQ(ReduceDib(dib.header, 0, 0, 0, nullptr, 0, nullptr), 1);
    std::string out = BlockBytes(dib.handle);
    // Bits 0 gives a 4-bit, 16-entry result.
    EXPECT_EQ(HeaderOf(out).biBitCount, 4);
    EXPECT_EQ(HeaderOf(out).biClrUsed, 16u);
    // This screen is true-colour: it has no system palette to give, so the
    // table holds the standard colours instead of 16 blacks.
    for (int i = 0; i < 16; ++i) {
        const PALETTEENTRY &vga = qz::kStandardVgaColours[i];
        // The gray 160 lies between the standard grays 128 and 192, so only dithering can use more
        // than one index.
        EXPECT_EQ(TableEntry(out, i), (Rgb{vga.peRed, vga.peGreen, vga.peBlue})) << i;
    }
    std::set<int> used;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) used.insert(IndexAt(out, x, y));
    EXPECT_GT(used.size(), 1u) << "a flat gray between two entries must be dithered";
}

TEST(SystemPalette, MissingEntriesTakeTheStandardColours) {
    const Rgb first3[3] = {{0, 0, 0}, {128, 0, 0}, {0, 128, 0}};
    PALETTEENTRY none[16];
    // With no entries given, completion starts at entry 0 and fills from the standard colours.
    qz::CompleteSystemPalette(none, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((Rgb{none[i].peRed, none[i].peGreen, none[i].peBlue}), first3[i]);

    PALETTEENTRY entries[16];
    for (auto &e : entries) e = PALETTEENTRY{1, 2, 3, 0};
    // Entries before the count keep their values; only those from index 3 on are replaced.
    qz::CompleteSystemPalette(entries, 3);
    EXPECT_EQ(entries[2].peRed, 1);
    const Rgb expected[13] = {{128, 128, 0}, {0, 0, 128},     {128, 0, 128}, {0, 128, 128},
                              {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {0, 255, 0},
                              {255, 255, 0}, {0, 0, 255},     {255, 0, 255}, {0, 255, 255},
                              {255, 255, 255}};
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ((Rgb{entries[i].peRed, entries[i].peGreen, entries[i].peBlue}), expected[i - 3]);
}

TEST(ReduceDib, OtherBitCountsGiveAWellFormedFourBitDib) {
    qztest::LeakCheck leaks;
    // None of these is 8, 4 or 0, and each one gives a 4-bit result.
    for (int bits : {1, 2, 3, 24, -1}) {
        CallerDib dib(DibBytes(5, 3, 24, Smooth));
        ASSERT_EQ(ReduceDib(dib.header, bits, 0, 0, nullptr, 0, nullptr), 1) << bits;
        std::string out = BlockBytes(dib.handle);
        EXPECT_EQ(HeaderOf(out).biBitCount, 4) << bits;
        // 40 header bytes, 16 entries of 4 bytes and 3 rows, where 5 pixels at 4 bits take 3 bytes
        // padded to a stride of 4.
        EXPECT_EQ(out.size(), 40 + 64 + 4 * 3u) << bits;
    }
}

TEST(ReduceDib, RefusedSourcesAreLeftAsTheyWere) {
    qztest::LeakCheck leaks;
    // One byte short of the last row.
    std::string truncated = DibBytes(8, 8, 24, Smooth);
    truncated.resize(truncated.size() - 1);
    std::string hugeTable = DibBytes(2, 2, 24, Smooth);
    BITMAPINFOHEADER h = HeaderOf(hugeTable);
    // A table this large runs far past the block's end.
    h.biClrUsed = 0x40000000;
    std::memcpy(hugeTable.data(), &h, sizeof h);
    const struct {
        const char *name;
        std::string bytes;
        std::vector<int> messages;
    } cases[] = {
        {"8 bits", DibBytes(4, 4, 8), {-103, -102}},
        {"rows past the block", truncated, {-103, -102}},
        {"table past the block", hugeTable, {-103, -102}},
        {"no width", DibBytes(0, 4, 24), {-102}},
        {"no height", DibBytes(4, 0, 24), {-102}},
        {"negative height", DibBytes(4, -4, 24), {-102}},
        {"only a header", DibBytes(4, 4, 24).substr(0, 20), {-102}},
    };
    for (const auto &c : cases) {
        for (bool second : {false, true}) {
            CallerDib dib(c.bytes);
            MessageLog log;
            HGLOBAL out = nullptr;
            int status = second ? ReduceDib2(dib.header, &out, 8, 0, 1, nullptr)
                                : ReduceDib(dib.header, 8, 0, 0, nullptr, 1, nullptr);
            // Each case is refused with -102 by both calls.
            EXPECT_EQ(status, -102) << c.name;
            EXPECT_EQ(log.ids, c.messages) << c.name;
            EXPECT_EQ(out, nullptr);
            // Neither the bytes nor the single caller lock may change on refusal.
            EXPECT_EQ(BlockBytes(dib.handle), c.bytes) << c.name;
            EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, 1u);
        }
    }
}

TEST(ReduceDib, MessagesOnlyWhenTheSwitchIsOne) {
    // Only show values whose low 16 bits equal 1 produce boxes, so 2 and 0x10000 are silent.
    for (int show : {0, 2, 0x10000}) {
        CallerDib dib(DibBytes(4, 4, 8));
        MessageLog log;
        EXPECT_EQ(ReduceDib(dib.header, 8, 0, 0, nullptr, show, nullptr), -102);
        EXPECT_TRUE(log.ids.empty()) << show;
    }
    CallerDib dib(DibBytes(4, 4, 8));
    MessageLog log;
    EXPECT_EQ(ReduceDib(dib.header, 8, 0, 0, nullptr, 0x10001, nullptr), -102);
    EXPECT_EQ(log.ids.size(), 2u) << "only the low 16 bits count";
}

TEST(ReduceDib, NullArgumentsAreRefused) {
    qztest::LeakCheck leaks;
    CallerDib dib(DibBytes(4, 4, 24, Smooth));
    const std::string before = BlockBytes(dib.handle);
    EXPECT_EQ(ReduceDib(nullptr, 8, 0, 0, nullptr, 0, nullptr), -102);
    // A positive count with no palette is refused, as are a missing out pointer and a missing
    // header.
    EXPECT_EQ(ReduceDib(dib.header, 8, 0, 5, nullptr, 0, nullptr), -102);  // count, no palette
    EXPECT_EQ(ReduceDib2(dib.header, nullptr, 8, 0, 0, nullptr), -102);
    HGLOBAL out = nullptr;
    EXPECT_EQ(ReduceDib2(nullptr, &out, 8, 0, 0, nullptr), -102);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(BlockBytes(dib.handle), before);
}

TEST(ReduceDib2, HandsBackANewUnlockedBlockAndKeepsTheSource) {
    qztest::LeakCheck leaks;
    CallerDib dib(DibBytes(11, 6, 24, Smooth));
    const std::string before = BlockBytes(dib.handle);
    for (int bits : {8, 4, 0}) {
        HGLOBAL out = nullptr;
        ASSERT_EQ(ReduceDib2(dib.header, &out, bits, 1, 0, nullptr), 1);
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, dib.handle);
        // The new block comes back unlocked and owned by the caller, who must free it.
        EXPECT_EQ(GlobalFlags(out) & GMEM_LOCKCOUNT, 0u);
        std::string result = BlockBytes(out);
        EXPECT_EQ(HeaderOf(result).biBitCount, bits == 8 ? 8 : 4);
        // No caller palette was given, so no entry is marked important.
        EXPECT_EQ(HeaderOf(result).biClrImportant, 0u);
        GlobalFree(out);
        EXPECT_EQ(BlockBytes(dib.handle), before);
    }
}

// Collects every percent reported; tests clear it before each call.
std::vector<int> progressSeen;
short AlwaysGoOn(int percent) {
    progressSeen.push_back(percent);
    // Returning nonzero lets the call go on; AlwaysStop returns 0 to stop it.
    return 1;
}
short AlwaysStop(int percent) {
    progressSeen.push_back(percent);
    return 0;
}

TEST(ReduceDib, ProgressAtAThirdAndTwoThirds) {
    CallerDib dib(DibBytes(3, 100, 24, Smooth));
    progressSeen.clear();
    ASSERT_EQ(ReduceDib(dib.header, 8, 1, 0, nullptr, 0, AlwaysGoOn), 1);
    // With a counting pass the reports run from 33 to 65 for counting and from 66 to 98 for
    // mapping.
    EXPECT_EQ(progressSeen, std::vector<int>({33, 37, 41, 45, 49, 53, 57, 61, 65, 66, 70, 74, 78,
                                              82, 86, 90, 94, 98}));
    // Fixed palettes have no counting pass.
    std::vector<PALETTEENTRY> palette(4);
    CallerDib small(DibBytes(3, 10, 24, Smooth));
    progressSeen.clear();
    ASSERT_EQ(ReduceDib(small.header, 8, 0, 4, palette.data(), 0, AlwaysGoOn), 1);
    // A fixed palette skips counting, so all ten reports fall in the last third.
    EXPECT_EQ(progressSeen, std::vector<int>({66, 70, 73, 76, 80, 83, 86, 90, 93, 96}));
}

TEST(ReduceDib, StoppingStillSucceedsWithWhatWasDone) {
    qztest::LeakCheck leaks;
    CallerDib dib(DibBytes(6, 4, 24, [](int, int) { return Rgb{200, 150, 100}; }));
    progressSeen.clear();
    ASSERT_EQ(ReduceDib(dib.header, 8, 0, 0, nullptr, 0, AlwaysStop), 1);
    // Stopped at the first report, which comes at 33, before any row is mapped; the call still
    // returns 1.
    EXPECT_EQ(progressSeen, std::vector<int>({33}));
    std::string out = BlockBytes(dib.handle);
    EXPECT_EQ(HeaderOf(out).biBitCount, 8);
    // Everything after the header is zero: the table is all black and every pixel is index 0.
    EXPECT_EQ(out.substr(40), std::string(out.size() - 40, '\0')) << "black table, zero pixels";

    // Stopped in pass 2 (a fixed palette has no pass 1): row 0 is mapped.
    std::vector<PALETTEENTRY> palette = {{9, 9, 9, 0}, {200, 150, 100, 0}};
    CallerDib fixed(DibBytes(6, 4, 24, [](int, int) { return Rgb{200, 150, 100}; }));
    ASSERT_EQ(ReduceDib(fixed.header, 8, 0, 2, palette.data(), 0, AlwaysStop), 1);
    out = BlockBytes(fixed.handle);
    for (int x = 0; x < 6; ++x) {
        // Only the first stored row, the bottom one, was mapped before the stop, and it matches
        // entry 1 exactly.
        EXPECT_EQ(IndexAt(out, x, 3), 1) << "bottom row, stored first";
        EXPECT_EQ(IndexAt(out, x, 2), 0);
    }
}

// Every allocation the call makes is made to fail in turn: each failure is
// a clean refusal that leaves the caller's block as it was and leaks
// nothing; once nothing fails the call succeeds.
TEST(ReduceDib, EveryAllocationFailureIsCleanlyRefused) {
    for (bool second : {false, true}) {
        for (bool dither : {false, true}) {
            bool succeeded = false;
            std::set<int> firstMessages;
            int noDibMemory = 0;
            // Tries failing the 1st, 2nd, ... allocation until a run succeeds; 19 is the upper
            // bound for how many allocations one call may make.
            for (long n = 1; n < 20 && !succeeded; ++n) {
                qztest::LeakCheck leaks;
                CallerDib dib(DibBytes(7, 5, 24, Smooth));
                const std::string before = BlockBytes(dib.handle);
                MessageLog log;
                HGLOBAL out = nullptr;
                QzFailAllocationAfter(n);
                int status = second ? ReduceDib2(dib.header, &out, 8, dither, 1, nullptr)
                                    : ReduceDib(dib.header, 8, dither, 0, nullptr, 1, nullptr);
                // Failing is switched off before the checks, so the test's own strings and the
                // block's release do not fail.
                QzFailAllocationAfter(0);
                if (status == 1) {
                    succeeded = true;
                    EXPECT_TRUE(log.ids.empty());
                    if (out) GlobalFree(out);
                    continue;
                }
                EXPECT_TRUE(status == -86 || status == -102) << status;
                ASSERT_FALSE(log.ids.empty());
                // The last message matches the returned status; when there are two, the first must
                // be the table-memory text.
                EXPECT_EQ(log.ids.back(), status);
                firstMessages.insert(log.ids.front());
                noDibMemory += status == -86;
                if (log.ids.size() == 2) EXPECT_EQ(log.ids.front(), -91);
                EXPECT_EQ(out, nullptr);
                EXPECT_EQ(BlockBytes(dib.handle), before) << "allocation " << n;
            }
            EXPECT_TRUE(succeeded);
            // The result block, the work memory and (ReduceDib) the resize.
            EXPECT_EQ(firstMessages, std::set<int>({-86, -91}));
            // ReduceDib has two allocations that report -86, the result block and the resize of
            // the caller's block, while ReduceDib2 has only the first.
            EXPECT_EQ(noDibMemory, second ? 1 : 2);
        }
    }
}

// A fixed caller block cannot move: it takes a smaller picture in place and
// refuses a larger one untouched.
TEST(ReduceDib, FixedCallerBlock) {
    qztest::LeakCheck leaks;
    for (int width : {400, 2}) {
        const std::string bytes = DibBytes(width, 3, 24, Smooth);
        // A GMEM_FIXED handle is the block's address, so it can be filled and cast directly.
        HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
        std::memcpy(block, bytes.data(), bytes.size());
        auto *header = static_cast<BITMAPINFOHEADER *>(static_cast<void *>(block));
        int status = ReduceDib(header, 8, 0, 0, nullptr, 0, nullptr);
        // Width 400 shrinks from 40 + 3 * 1200 = 3640 bytes to 40 + 1024 + 3 * 400 = 2264, which
        // fits in place; width 2 would grow from 40 + 3 * 8 = 64 to 40 + 1024 + 3 * 4 = 1076.
        if (width == 400) {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(header->biBitCount, 8);
            // The result is written into the same block, and the block keeps its old size.
            EXPECT_EQ(GlobalSize(block), bytes.size());
        } else {
            EXPECT_EQ(status, -86);
            EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);
        }
        GlobalFree(block);
    }
}

}  // namespace
