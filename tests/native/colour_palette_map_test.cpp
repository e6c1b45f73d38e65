// Mapping pixels through a lookup: the nearest-colour search over the
// red-sorted palette, and how the plain pass writes cells it finds empty.
#include <memory>
#include <random>

#include "colour/alloc_dib.h"
#include "colour/colour_tables.h"
#include "colour/palette_map.h"
#include "dib_test_support.h"

namespace {

using dibtest::Rgb;
using dibtest::TestDib;

struct SortedOwner {
    qz::SortedPalette *sorted;
    ~SortedOwner() { qz::FreeSortedPalette(sorted); }
};

unsigned SquaredDistance(unsigned rgb, const RGBQUAD &q) {
    int dr = int(rgb >> 16 & 255) - q.rgbRed, dg = int(rgb >> 8 & 255) - q.rgbGreen,
        db = int(rgb & 255) - q.rgbBlue;
    return unsigned(dr * dr + dg * dg + db * db);
}

unsigned Nearest(const std::vector<RGBQUAD> &palette, unsigned rgb) {
    SortedOwner owner{qz::BuildSortedPalette(unsigned(palette.size()), palette.data())};
    EXPECT_NE(owner.sorted, nullptr);
    return qz::NearestPaletteIndex(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255, *owner.sorted);
}

// Ties go to the entry met first walking out from the first entry at least
// as red as the colour: itself, then one below, then one above.
TEST(PaletteMap, NearestEntryTiesGoToTheSearchOrder) {
    qztest::LeakCheck leaks;
    struct Case {
        std::vector<std::pair<unsigned, unsigned>> entries;  // index, colour
        unsigned colour, expected;
    } cases[] = {
        // The search starts at red 104; red 100 is as near, not nearer.
        {{{3, 0x640000}, {7, 0x680000}}, 0x660000, 7},
        {{{7, 0x640000}, {3, 0x680000}}, 0x660000, 3},
        // Start (red 100) loses; red 90 below and 110 above tie: below wins.
        {{{2, 0x641E00}, {5, 0x5A0000}, {9, 0x6E0000}}, 0x640000, 5},
        {{{2, 0x641E00}, {9, 0x5A0000}, {5, 0x6E0000}}, 0x640000, 9},
        // Redder than every entry: the search starts at the reddest.
        {{{4, 0xC8C8C8}, {6, 0xC0FFFF}}, 0xFFFFFF, 6},
        // A far red can still be nearest when green and blue differ a lot.
        {{{1, 0x80FFFF}, {8, 0x000000}}, 0x00F0F0, 1},
    };
    for (const auto &c : cases) {
        std::vector<RGBQUAD> palette(16, Rgb(0x808080));
        for (auto [index, rgb] : c.entries) palette[index] = Rgb(rgb);
        EXPECT_EQ(Nearest(palette, c.colour), c.expected) << std::hex << c.colour;
    }
}

// Whatever the ties, the entry found is never farther than the nearest.
TEST(PaletteMap, NearestEntryIsAtTheLeastDistance) {
    std::mt19937 random(7);
    for (unsigned size : {16u, 256u}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<RGBQUAD> palette(size);
            // Few distinct reds, so equal reds and long runs are common.
            for (auto &q : palette)
                q = RGBQUAD{BYTE(random()), BYTE(random()), BYTE(random() % 8 * 32), 0};
            SortedOwner owner{qz::BuildSortedPalette(size, palette.data())};
            ASSERT_NE(owner.sorted, nullptr);
            for (int i = 0; i < 200; ++i) {
                unsigned rgb = random() & 0xFFFFFF;
                unsigned best = ~0u;
                for (auto &q : palette) best = std::min(best, SquaredDistance(rgb, q));
                unsigned got = qz::NearestPaletteIndex(rgb >> 16, rgb >> 8 & 255, rgb & 255,
                                                       *owner.sorted);
                ASSERT_LT(got, size);
                ASSERT_EQ(SquaredDistance(rgb, palette[got]), best) << std::hex << rgb;
            }
        }
    }
}

// A result DIB made the way the exports make it, locked for the test.
struct ResultDib {
    HGLOBAL block;
    qz::GlobalLockGuard lock;
    std::optional<qz::DibLayout> layout;
    ResultDib(long colors, long width, long height)
        : block(qz::AllocDib(colors, width, height)), lock(block) {
        if (lock) layout = qz::ReadDibLayout(lock.get(), GlobalSize(block));
    }
    ~ResultDib() {
        lock.Release();
        GlobalFree(block);
    }
};

// The plain pass never searches: an empty cell becomes index 255, or 15 in
// a 4-bit result; an odd last pixel sits in the high nibble and the row's
// padding stays zero.
TEST(PaletteMap, PlainPassWritesEmptyCellsAsIs) {
    qztest::LeakCheck leaks;
    auto lookup = std::make_unique<qz::ColorLookup>();
    std::fill(std::begin(lookup->cells), std::end(lookup->cells), 0xFFFF);
    lookup->cells[qz::ColorKey(0x10, 0x20, 0x30)] = 0x0103;  // low byte (or nibble) is used

    TestDib picture(3, 2, 24);
    picture.Fill(0x102030);
    picture.Set(1, 0, 0xABCDEF);
    picture.Set(2, 1, 0xABCDEF);
    HGLOBAL source = picture.Block();
    {
        qz::LockedDib src(source);
        ASSERT_TRUE(src);
        qz::SourcePixels pixels(*src);
        struct Case {
            long colors;
            std::vector<unsigned char> row0, row1;
        } cases[] = {{16, {0x3F, 0x30, 0, 0}, {0x33, 0xF0, 0, 0}},
                     {256, {3, 255, 3, 0}, {3, 3, 255, 0}}};
        for (const auto &c : cases) {
            ResultDib result(c.colors, 3, 2);
            ASSERT_TRUE(result.layout);
            qz::MapToPalette(pixels, *result.layout, lookup->cells);
            const unsigned char *r0 = result.layout->Row(0), *r1 = result.layout->Row(1);
            EXPECT_EQ(std::vector<unsigned char>(r0, r0 + 4), c.row0) << c.colors;
            EXPECT_EQ(std::vector<unsigned char>(r1, r1 + 4), c.row1) << c.colors;
        }
    }
    GlobalFree(source);
}

// The dithered pass fills an empty cell with the nearest entry and keeps
// it; a cell naming no entry of the palette is searched the same way. The
// carried error is shifted, so -7 / 16 moves a colour down by one.
TEST(PaletteMap, DitheredPassFillsEmptyCellsOnce) {
    qztest::LeakCheck leaks;
    struct Case {
        unsigned first, second;  // the two pixels' gray levels
        unsigned char written;   // the 4-bit result's one byte
        std::vector<std::pair<unsigned, unsigned>> cells;  // gray, cell afterwards
    } cases[] = {
        // 0x80 -> 0x88 (entry 8), error -8; the second pixel becomes
        // 0x80 + (-56 >> 4) = 0x7C, another empty cell, nearest 0x77.
        {0x80, 0x80, 0x87, {{0x80, 8}, {0x7C, 7}, {0x70, 0xFFFF}}},
        // 0x87 -> 0x88, error -1; 0x80 + (-7 >> 4) = 0x7F, nearest 0x77.
        {0x87, 0x80, 0x87, {{0x87, 8}, {0x7F, 7}}},
    };
    for (const auto &c : cases) {
        auto lookup = std::make_unique<qz::ColorLookup>();
        std::fill(std::begin(lookup->cells), std::end(lookup->cells), 0xFFFF);
        lookup->cells[qz::ColorKey(c.first, c.first, c.first)] = 300;

        TestDib picture(2, 1, 24);
        picture.Set(0, 0, c.first * 0x010101);
        picture.Set(1, 0, c.second * 0x010101);
        HGLOBAL source = picture.Block();
        {
            qz::LockedDib src(source);
            ASSERT_TRUE(src);
            qz::SourcePixels pixels(*src);
            ResultDib result(16, 2, 1);
            ASSERT_TRUE(result.layout);
            auto *table = reinterpret_cast<RGBQUAD *>(result.layout->base + 40);
            for (unsigned i = 0; i < 16; ++i) table[i] = Rgb(0x111111 * i);
            ASSERT_TRUE(qz::MapToPaletteDithered(pixels, *result.layout, lookup->cells));
            EXPECT_EQ(result.layout->Row(0)[0], c.written) << std::hex << c.first;
            for (auto [gray, cell] : c.cells)
                EXPECT_EQ(lookup->cells[qz::ColorKey(gray, gray, gray)], cell) << std::hex << gray;
        }
        GlobalFree(source);
    }
}

}  // namespace
