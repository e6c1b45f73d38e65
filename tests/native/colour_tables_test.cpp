// The colour reduction's shared tables and helpers: block layout of new
// DIBs, the host's fixed lookups, the pivot sort's order.
#include <algorithm>
#include <numeric>
#include <random>

#include "colour/alloc_dib.h"
#include "colour/color_lookup.h"
#include "colour/colour_tables.h"
#include "colour/fixed_lookup_resources.h"
#include "colour/pivot_sort.h"
#include "dib_test_support.h"

namespace {

// Each check sits where a table changes value. ToneCurve steps from 1 to 2 at index 39, from 126
// to 128 at 155 and from 251 to 254 at 212. ClampTable takes arguments below 0 and above 255 and
// clamps them into 0..255. SquareTable holds squares, so entry 255 is 65025.
TEST(ColourTables, ConstantsAtTheirEdges) {
    EXPECT_EQ(qz::ToneCurve[38], 1);
    EXPECT_EQ(qz::ToneCurve[39], 2);
    EXPECT_EQ(qz::ToneCurve[154], 126);
    EXPECT_EQ(qz::ToneCurve[155], 128);
    EXPECT_EQ(qz::ToneCurve[211], 251);
    EXPECT_EQ(qz::ToneCurve[212], 254);
    EXPECT_EQ(qz::ClampTable(-256), 0);
    EXPECT_EQ(qz::ClampTable(-1), 0);
    EXPECT_EQ(qz::ClampTable(77), 77);
    EXPECT_EQ(qz::ClampTable(255), 255);
    EXPECT_EQ(qz::ClampTable(511), 255);
    EXPECT_EQ(qz::SquareTable[255], 65025);
    // Entries 236 to 245 of the 256-entry palette must repeat as entries 246 to 255, compared as
    // whole 4-byte RGBQUADs.
    for (size_t i = 236; i < 246; ++i)
        EXPECT_EQ(std::memcmp(&qz::FixedPalette256[i], &qz::FixedPalette256[i + 10], 4), 0) << i;
    EXPECT_EQ(qz::FixedPalette256[9].rgbRed, 0xA4);  // stored blue, green, red
    EXPECT_EQ(qz::FixedPalette256[9].rgbBlue, 0xF0);
}

// The expected block is a 40-byte header, then 4 bytes per colour-table entry (16 entries at 4
// bits, 256 at 8, none at 24), then rows padded to 4 bytes, then 32 more bytes. For 16 colours at
// 3x2, each row needs 1.5 bytes and is padded to 4, giving 40 + 64 + 8 + 32 = 144. For 257
// colours, 3 pixels take 9 bytes, padded to 12, so two rows take 24. Two colours still get 4 bits.
TEST(ColourTables, AllocDibChoosesDepthAndSizeByColourCount) {
    struct Case {
        long colors, width, height;
        WORD bits;
        size_t bytes;
    } cases[] = {{16, 3, 2, 4, 144},
                 {2, 9, 1, 4, 40 + 64 + 8 + 32},
                 {17, 3, 2, 8, 40 + 1024 + 8 + 32},
                 {256, 5, 1, 8, 40 + 1024 + 8 + 32},
                 {257, 3, 2, 24, 40 + 24 + 32},
                 {1L << 24, 1, 1, 24, 40 + 4 + 32}};
    qztest::LeakCheck leaks;
    for (auto c : cases) {
        HGLOBAL h = qz::AllocDib(c.colors, c.width, c.height);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), c.bytes) << c.colors;
        auto r = dibtest::Take(h);
        auto hd = r.header();
        EXPECT_EQ(hd.biSize, 40u);
        EXPECT_EQ(hd.biWidth, c.width);
        EXPECT_EQ(hd.biHeight, c.height);
        EXPECT_EQ(hd.biPlanes, 1);
        EXPECT_EQ(hd.biBitCount, c.bits);
        // Byte 16 is where biCompression starts. From there on, the colour table and the pixels
        // must all be zero.
        EXPECT_EQ(r.bytes.find_first_not_of('\0', 16), std::string::npos) << "rest not zero";
    }
    // A zero width is refused with null instead of giving an empty DIB.
    EXPECT_EQ(qz::AllocDib(16, 0, 2), nullptr);
}

TEST(ColourTables, FixedLookupsComeFromTheHostWithTheirPalettes) {
    qztest::LeakCheck leaks;
    // A host whose table is too short gets nothing rather than a half table.
    ASSERT_TRUE(QzAddRawResource(nullptr, "LKUP16", "RAWDATA", "\0\0", 2));
    // A raw resource of only two bytes under the 16-colour name makes the load return null. The
    // cases below expect full tables once RegisterFixedLookupResources has run again.
    EXPECT_EQ(qz::LoadFixedLookup(16), nullptr);
    ASSERT_TRUE(qz::RegisterFixedLookupResources());

    const auto expected16 = qz::BuildFixedLookup(qz::FixedPalette16);
    const auto expected256 = qz::BuildFixedLookup(qz::FixedPalette256);
    struct Case {
        long colors;
        const RGBQUAD *palette;
        size_t entries;
        const uint8_t *cells;
    } cases[] = {{2, qz::FixedPalette16.data(), 16, expected16.data()},
                 {16, qz::FixedPalette16.data(), 16, expected16.data()},
                 {17, qz::FixedPalette256.data(), 256, expected256.data()},
                 {256, qz::FixedPalette256.data(), 256, expected256.data()}};
    // Counts up to 16 load the 16-entry palette and counts from 17 load the 256-entry one. The
    // cells must match BuildFixedLookup byte for byte, and every one of the 32768 keys must index
    // inside the palette. Each loaded lookup is released with FreeColorLookup.
    for (auto c : cases) {
        qz::ColorLookup *l = qz::LoadFixedLookup(c.colors);
        ASSERT_NE(l, nullptr) << c.colors;
        EXPECT_EQ(std::memcmp(l->palette, c.palette, 4 * c.entries), 0) << c.colors;
        EXPECT_EQ(std::memcmp(l->cells, c.cells, sizeof l->cells), 0) << c.colors;
        for (unsigned key = 0; key < 32768; ++key) ASSERT_LT(l->cells[key], c.entries) << key;
        qz::FreeColorLookup(l);
    }
}

// Spot checks of the generated tables: white, black and a pure red land
// on their palette entries (the lowest of repeated ones).
TEST(ColourTables, GeneratedLookupsPickTheNearestEntry) {
    const auto small = qz::BuildFixedLookup(qz::FixedPalette16);
    const auto large = qz::BuildFixedLookup(qz::FixedPalette256);
    // The cells are read as two bytes per key, low byte first, giving a 16-bit palette index.
    auto cell = [](const auto &t, unsigned r, unsigned g, unsigned b) {
        unsigned k = qz::ColorKey(r, g, b);
        return unsigned(t[2 * k]) | unsigned(t[2 * k + 1]) << 8;
    };
    EXPECT_EQ(cell(small, 255, 255, 255), 15u);
    EXPECT_EQ(cell(small, 0, 0, 0), 0u);
    EXPECT_EQ(cell(small, 200, 190, 195), 7u);
    EXPECT_EQ(cell(large, 255, 255, 255), 245u);
    EXPECT_EQ(cell(large, 255, 0, 0), 239u);
    EXPECT_EQ(cell(large, 0, 0, 0), 0u);
    EXPECT_EQ(cell(large, 0x77, 0x77, 0x77), 200u);
}

// The tag records where each item started, so the test can see how items with equal keys get
// reordered.
struct Tagged {
    unsigned key;
    char tag;
};

// RunPivotSort takes the first and last index, both inclusive. The sort does not keep equal keys
// in input order: 'a' and 'c' both have key 2 and come out as "bca".
TEST(ColourTables, PivotSortOrder) {
    auto byKey = [](const Tagged &t) { return t.key; };
    std::vector<Tagged> items = {{2, 'a'}, {1, 'b'}, {2, 'c'}};
    qz::RunPivotSort(items.data(), 0, 2, byKey);
    EXPECT_EQ(std::string({items[0].tag, items[1].tag, items[2].tag}), "bca");

    std::vector<Tagged> ascending = {{1, 'a'}, {3, 'b'}, {7, 'c'}, {9, 'd'}};
    qz::RunPivotSort(ascending.data(), 0, 3, byKey);
    EXPECT_EQ(std::string({ascending[0].tag, ascending[1].tag, ascending[2].tag, ascending[3].tag}),
              "abcd");

    // Only the given range moves.
    std::vector<Tagged> part = {{9, 'x'}, {5, 'a'}, {4, 'b'}, {0, 'y'}};
    // Only indices 1 and 2 are sorted. The 'x' and 'y' at the ends stay put even though their keys
    // are out of order.
    qz::RunPivotSort(part.data(), 1, 2, byKey);
    EXPECT_EQ(std::string({part[0].tag, part[1].tag, part[2].tag, part[3].tag}), "xbay");

    // The fixed seed makes the keys repeatable. Keys below 32 force many duplicates at sizes up to
    // 40000.
    std::mt19937 random(7);
    for (size_t n : {2u, 5u, 64u, 1000u, 40000u}) {
        std::vector<Tagged> many(n);
        for (auto &t : many) t = {unsigned(random() % 32), 0};
        qz::RunPivotSort(many.data(), 0, long(n) - 1, byKey);
        EXPECT_TRUE(std::is_sorted(many.begin(), many.end(),
                                   [](auto &a, auto &b) { return a.key < b.key; }))
            << n;
    }
}

}  // namespace
