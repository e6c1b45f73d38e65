// Crop, gray copy and bit count of DIBs for the library's own use.
#include "dib/dib_tools.h"
#include "dib_test_support.h"

namespace {

using dibtest::Rgb;
using dibtest::Take;
using dibtest::TestDib;

// Source pixel value at (x, storage row y) for a depth: distinct enough
// that a shifted or mis-paired copy shows.
unsigned Pattern(size_t x, size_t y, unsigned bits) {
    // Each depth mixes x and y with different factors so that neighbouring columns and rows
    // differ. At 1 bit, (x * 7 + y * 3) % 5 < 2 gives 1 at (0, 0) and 0 at (1, 0).
    switch (bits) {
    case 1: return unsigned((x * 7 + y * 3) % 5 < 2);
    case 4: return unsigned(x * 5 + y * 3) % 16;
    case 8: return unsigned(x * 11 + y * 17) % 256;
    // Each column steps the three channels by different amounts, and each row adds to the red byte
    // alone. The mask keeps 24 bits.
    default: return unsigned(x * 0x010203 + y * 0x300000) & 0xFFFFFF;
    }
}

// First columns 3, 13 and 25 fall inside a byte at 1 and 4 bits, so the crop must shift bits
// across byte boundaries. Column 31 with width 1 takes the last 24-bit pixel.
TEST(CropDib, CopiesTheRectangleAtAnyColumn) {
    struct Case {
        unsigned bits;
        long firstColumn, firstRow, width, height;
    } cases[] = {{1, 0, 0, 19, 3}, {1, 3, 1, 10, 2},  {1, 13, 0, 19, 1}, {4, 0, 1, 5, 2},
                 {4, 3, 0, 7, 3},  {4, 25, 2, 7, 1},  {8, 5, 1, 9, 2},   {24, 31, 0, 1, 3},
                 {24, 2, 1, 17, 2}};
    qztest::LeakCheck leaks;
    for (auto c : cases) {
        std::vector<RGBQUAD> table;
        // Entry i holds i in all three channels, so every index has its own entry.
        if (c.bits <= 8)
            for (size_t i = 0; i < (size_t(1) << c.bits); ++i) table.push_back(Rgb(unsigned(i) * 0x010101));
        TestDib src(32, 3, c.bits, table);
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 32; ++x) src.Set(x, y, Pattern(x, y, c.bits));
        HGLOBAL in = src.Block();
        // firstRow counts storage rows, as the expectation below adds it to the stored row k.
        auto out = Take(qz::CropDib(in, c.firstColumn, c.firstRow, c.width, c.height));
        // The source block must come back unchanged.
        EXPECT_EQ(dibtest::BlockBytes(in), src.Bytes());
        GlobalFree(in);
        ASSERT_FALSE(out.null()) << c.bits << " bits from " << c.firstColumn;
        auto h = out.header();
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biBitCount, c.bits);
        // The output records its colour count explicitly, 256 at 8 bits, although the source left
        // biClrUsed 0 for its full table.
        EXPECT_EQ(h.biClrUsed, table.size());
        // The resolution is 2953 whatever the source's 3780 and 2835.
        EXPECT_EQ(h.biXPelsPerMeter, 2953);
        EXPECT_EQ(h.biYPelsPerMeter, 2953);
        EXPECT_EQ(out.bytes.substr(40, 4 * table.size()), src.Bytes().substr(40, 4 * table.size()));
        for (size_t k = 0; k < size_t(c.height); ++k)
            for (size_t x = 0; x < size_t(c.width); ++x)
                ASSERT_EQ(out.pixel(x, k), Pattern(x + size_t(c.firstColumn), k + size_t(c.firstRow), c.bits))
                    << c.bits << " bits from " << c.firstColumn << ": " << x << "," << k;
    }
}

TEST(CropDib, RefusesRectanglesPastThePicture) {
    TestDib src(16, 4, 8, std::vector<RGBQUAD>(256));
    HGLOBAL in = src.Block();
    // In order: width past 16, column plus width past 16, first row at the height, rows 2 to 4
    // past it, negative column, zero width, negative height.
    const long cases[][4] = {{0, 0, 17, 1}, {1, 0, 16, 1}, {0, 4, 1, 1}, {0, 2, 1, 3},
                             {-1, 0, 2, 1}, {0, 0, 0, 1},  {0, 0, 1, -1}};
    for (auto &c : cases) EXPECT_EQ(qz::CropDib(in, c[0], c[1], c[2], c[3]), nullptr) << c[0] << "," << c[2];
    GlobalFree(in);
    // A 16-bit source is refused even for a rectangle inside it.
    TestDib sixteen(4, 4, 16);
    in = sixteen.Block();
    EXPECT_EQ(qz::CropDib(in, 0, 0, 1, 1), nullptr);
    GlobalFree(in);
}

TEST(DibToGray, TrueColourAndPaletteWeights) {
    qztest::LeakCheck leaks;
    TestDib full(2, 1, 24);
    full.Set(0, 0, 0x6496C8);  // (100, 150, 200): 35950 / 256
    full.Set(1, 0, 0x0000FF);  // blue alone: 27, not 28
    HGLOBAL in = full.Block();
    // The grey level is truncated, not rounded: 35950 / 256 = 140.4 gives 140, and pure blue gives
    // 27 rather than 28.
    auto out = Take(qz::DibToGray(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.header().biBitCount, 8);
    EXPECT_EQ(out.header().biXPelsPerMeter, 2953);
    // Output palette entry 77 carries level 77 in green.
    EXPECT_EQ(out.color(77).rgbGreen, 77);
    EXPECT_EQ(out.pixel(0, 0), 140u);
    EXPECT_EQ(out.pixel(1, 0), 27u);

    // Two entries make biClrUsed 2. Pixels 0 and 2 stay at index 0 (blue), and pixel 1 becomes
    // index 1 (white).
    TestDib pal(3, 1, 4, {Rgb(0x0000FF), Rgb(0xFFFFFF)});
    pal.Set(1, 0, 1);
    in = pal.Block();
    out = Take(qz::DibToGray(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    // Blue becomes 27 in each channel and white stays 255. From byte 48 on, the pixel bytes are
    // copied unchanged.
    EXPECT_EQ(out.bytes.substr(40, 8), std::string("\x1B\x1B\x1B\0\xFF\xFF\xFF\0", 8));
    EXPECT_EQ(out.bytes.substr(48), pal.Bytes().substr(48));
}

TEST(DibBitCount, ReadsTheHeader) {
    TestDib full(2, 1, 24);
    HGLOBAL in = full.Block();
    EXPECT_EQ(qz::DibBitCount(in), 24);
    GlobalFree(in);
    in = qztest::MakeBlock(std::string(20, '\x18'));
    // Twenty bytes are shorter than the 40-byte header, so 0 comes back. A null handle also gives
    // 0.
    EXPECT_EQ(qz::DibBitCount(in), 0);
    GlobalFree(in);
    EXPECT_EQ(qz::DibBitCount(nullptr), 0);
}

}  // namespace
