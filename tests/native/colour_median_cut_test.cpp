// The median-cut palette: which boxes a picture's colours fall into, their
// mean colours and the lookup cells they mark.
#include <memory>
#include <set>
#include <utility>

#include "colour/median_cut.h"
#include "dib_test_support.h"

namespace {

using dibtest::Rgb;
using dibtest::TestDib;

// One 24-bit row holding each colour (0xRRGGBB) as many times as given.
TestDib RowOf(const std::vector<std::pair<unsigned, int>> &runs) {
    long width = 0;
    for (auto &r : runs) width += r.second;
    TestDib dib(width, 1, 24);
    size_t x = 0;
    for (auto &r : runs)
        for (int i = 0; i < r.second; ++i) dib.Set(x++, 0, r.first);
    return dib;
}

// The lookup the median cut builds for a picture, copied out of its block.
std::unique_ptr<qz::ColorLookup> MedianCutOf(const TestDib &dib, unsigned long colors) {
    HGLOBAL h = dib.Block();
    std::unique_ptr<qz::ColorLookup> copy;
    {
        qz::LockedDib src(h);
        EXPECT_TRUE(src);
        if (src) {
            qz::SourcePixels pixels(*src);
            qz::ColorLookup *lookup = qz::BuildMedianCutLookup(pixels, colors);
            EXPECT_NE(lookup, nullptr);
            if (lookup) {
                copy = std::make_unique<qz::ColorLookup>(*lookup);
                qz::FreeColorLookup(lookup);
            }
        }
    }
    GlobalFree(h);
    return copy;
}

unsigned Cell(const qz::ColorLookup &l, unsigned rgb) {
    return l.cells[qz::ColorKey(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255)];
}
unsigned Entry(const qz::ColorLookup &l, unsigned index) {
    const RGBQUAD &q = l.palette[index];
    return unsigned(q.rgbRed) << 16 | unsigned(q.rgbGreen) << 8 | q.rgbBlue;
}

TEST(MedianCut, FewColoursGetOneBoxEachAtFiveBitPrecision) {
    qztest::LeakCheck leaks;
    auto l = MedianCutOf(RowOf({{0xFFFFFF, 3}, {0x000000, 1}, {0x6432C8, 2}, {0x081018, 1}}), 16);
    ASSERT_TRUE(l);
    std::set<unsigned> entries;
    for (unsigned i = 0; i < 4; ++i) entries.insert(Entry(*l, i));
    EXPECT_EQ(entries, (std::set<unsigned>{0xF8F8F8, 0x000000, 0x6030C8, 0x081018}));
    // Every colour's cell names the entry holding that colour.
    for (unsigned rgb : {0xFFFFFFu, 0x000000u, 0x6432C8u, 0x081018u})
        EXPECT_EQ(Entry(*l, Cell(*l, rgb)), rgb & 0xF8F8F8) << std::hex << rgb;
    // Biggest box first; entries past the last box are black with a zero
    // reserved byte.
    EXPECT_EQ(Entry(*l, 0), 0xF8F8F8u);
    for (unsigned i = 4; i < 256; ++i) {
        EXPECT_EQ(Entry(*l, i), 0u) << i;
        EXPECT_EQ(l->palette[i].rgbReserved, 0) << i;
    }
}

TEST(MedianCut, NoneOrOneColourWantedGivesThePictureMean) {
    qztest::LeakCheck leaks;
    for (unsigned long colors : {0ul, 1ul}) {
        // 5-bit means: red (0 + 0 + 10 + 2) / 4 = 3, green (20 + 1) / 4 = 5,
        // blue 30 / 4 = 7, each times 8.
        auto l = MedianCutOf(RowOf({{0x000000, 2}, {0x50A0F0, 1}, {0x100800, 1}}), colors);
        ASSERT_TRUE(l);
        EXPECT_EQ(Entry(*l, 0), 0x182838u) << colors;
        EXPECT_EQ(Cell(*l, 0x50A0F0), 0u);
        EXPECT_EQ(Cell(*l, 0x283838), 0u) << "inside the box's ranges";
        EXPECT_EQ(Cell(*l, 0xFFFFFF), 0xFFFFu) << "outside every box";
    }
}

// The walk adds counters until the sum passes half the box's pixels; the
// last key is never added, so a heavy last key ends up alone.
TEST(MedianCut, SplitsWherePixelSumPassesHalf) {
    qztest::LeakCheck leaks;
    struct Case {
        std::vector<std::pair<unsigned, int>> runs;
        unsigned entry0, entry1;  // the heavier box comes first
        std::vector<std::pair<unsigned, unsigned>> cells;
    } cases[] = {
        // 1, 1, 10: sums 1 and 2 never pass 6; {1, 1} and {10}.
        {{{0x000000, 1}, {0x100000, 1}, {0x200000, 10}},
         0x200000, 0x080000,
         {{0x000000, 1}, {0x080000, 1}, {0x100000, 1}, {0x180000, 0xFFFF}, {0x200000, 0}}},
        // 10, 1, 1: 10 passes 6 at once; {10} and {1, 1}.
        {{{0x000000, 10}, {0x100000, 1}, {0x200000, 1}},
         0x000000, 0x180000,
         {{0x000000, 0}, {0x100000, 1}, {0x180000, 1}, {0x200000, 1}}},
    };
    for (const auto &c : cases) {
        auto l = MedianCutOf(RowOf(c.runs), 2);
        ASSERT_TRUE(l);
        EXPECT_EQ(Entry(*l, 0), c.entry0);
        EXPECT_EQ(Entry(*l, 1), c.entry1);
        for (auto [rgb, cell] : c.cells) EXPECT_EQ(Cell(*l, rgb), cell) << std::hex << rgb;
    }
}

// Boxes of equal pixel count keep the order they entered the list in: the
// kept part of a split goes in before the new part, and later boxes go
// after earlier ones of the same count.
TEST(MedianCut, EqualCountsKeepTheirOrderOfEntry) {
    qztest::LeakCheck leaks;
    struct Case {
        std::vector<std::pair<unsigned, int>> runs;
        unsigned long colors;
        std::vector<unsigned> entries;
    } cases[] = {
        // Two keys of one pixel: the walk stops at the last key.
        {{{0x000000, 1}, {0x200000, 1}}, 2, {0x000000, 0x200000}},
        // Red 0, 16, 32, 48: {0, 16, 32} {48}, then {0, 16} {32}; {32}
        // joins after {48}, which has as many pixels.
        {{{0x000000, 1}, {0x100000, 1}, {0x200000, 1}, {0x300000, 1}}, 3,
         {0x080000, 0x300000, 0x200000}},
    };
    for (const auto &c : cases) {
        auto l = MedianCutOf(RowOf(c.runs), c.colors);
        ASSERT_TRUE(l);
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(Entry(*l, unsigned(i)), c.entries[i]) << c.colors << " entry " << i;
    }
}

// Keys equal on the cut channel can land on both sides, and the box later
// in the list claims every cell its ranges cover, even a colour that has
// a box of its own.
TEST(MedianCut, EqualComponentsSplitAndLaterBoxWinsOverlap) {
    qztest::LeakCheck leaks;
    // 5-bit (red, green): A (0, 0) x1, B (0, 1) x10, C (4, 2) x1. Red is
    // widest; sorted by red B comes before A, and B alone passes half.
    auto l = MedianCutOf(RowOf({{0x000000, 1}, {0x000800, 10}, {0x201000, 1}}), 2);
    ASSERT_TRUE(l);
    EXPECT_EQ(Entry(*l, 0), 0x000800u) << "B's box";
    EXPECT_EQ(Entry(*l, 1), 0x100800u) << "mean of A and C";
    EXPECT_EQ(Cell(*l, 0x000000), 1u);
    EXPECT_EQ(Cell(*l, 0x201000), 1u);
    EXPECT_EQ(Cell(*l, 0x000800), 1u) << "B lies inside the later box";
}

TEST(MedianCut, SplitAxisIsWidestChannelTiesToRedThenGreen) {
    struct Case {
        unsigned high;  // second key's 5-bit (red, green, blue); the first is 0, 0, 0
        char axis;
    } cases[] = {{0x030301, 'R'}, {0x030303, 'R'}, {0x010303, 'G'}, {0x010103, 'B'},
                 {0x000000, 'R'}, {0x000100, 'G'}, {0x000001, 'B'}};
    std::vector<qz::KeyCount> counts(32768);
    for (auto c : cases) {
        uint16_t high = uint16_t((c.high >> 16) << 10 | (c.high >> 8 & 31) << 5 | (c.high & 31));
        uint16_t keys[2] = {0, high};
        counts.assign(32768, 0);
        counts[0] = 70000;  // beyond 16 bits: counts are not cut short
        counts[high] += 3;
        qz::MedianBox box{};
        box.first = 0;
        box.last = high ? 1 : 0;
        qz::ShrinkMedianBox(counts.data(), keys, box);
        EXPECT_EQ(box.splitAxis, c.axis) << std::hex << c.high;
        EXPECT_EQ(box.pixelCount, 70003u);
        EXPECT_EQ(box.redMax, c.high >> 16);
        EXPECT_EQ(box.greenMax, c.high >> 8 & 31);
        EXPECT_EQ(box.blueMax, c.high & 31);
        EXPECT_EQ(box.redMin + box.greenMin + box.blueMin, 0);
    }
}

// A colour with 65,536 pixels still counts as present and, being the
// bigger box, comes first.
TEST(MedianCut, ColourWithSixteenBitsOfPixelsStillCounts) {
    qztest::LeakCheck leaks;
    TestDib dib(256, 257, 24);
    dib.Fill(0xFFFFFF);
    for (size_t x = 0; x < 256; ++x) dib.Set(x, 100, 0x000000);
    auto l = MedianCutOf(dib, 2);
    ASSERT_TRUE(l);
    EXPECT_EQ(Cell(*l, 0xFFFFFF), 0u);
    EXPECT_EQ(Entry(*l, 0), 0xF8F8F8u);
    EXPECT_EQ(Cell(*l, 0x000000), 1u);
}

// Rows of a 4-bit picture of odd width end in a half-used byte and
// padding; neither may be counted as a pixel.
TEST(MedianCut, FourBitOddWidthCountsOnlyRealPixels) {
    qztest::LeakCheck leaks;
    std::vector<RGBQUAD> table(16, Rgb(0xF80000));
    for (unsigned i = 1; i <= 6; ++i) table[i] = Rgb(0x08 * i << 8 | 0x10 * i);
    TestDib dib(3, 2, 4, table);
    std::fill(dib.pixels.begin(), dib.pixels.end(), 0xFF);  // index 15 everywhere else
    for (unsigned x = 0; x < 3; ++x) dib.Set(x, 0, 1 + x), dib.Set(x, 1, 4 + x);
    auto l = MedianCutOf(dib, 16);
    ASSERT_TRUE(l);
    std::set<unsigned> entries;
    for (unsigned i = 0; i < 16; ++i) entries.insert(Entry(*l, i));
    std::set<unsigned> expected{0};
    for (unsigned i = 1; i <= 6; ++i) expected.insert(0x08 * i << 8 | 0x10 * i);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(Cell(*l, 0xF80000), 0xFFFFu);
}

}  // namespace
