// Black and white by threshold, ordered matrix and the two diffusion
// kernels; grayscale copies and depth increase.
#include "dib_test_support.h"

namespace {

using dibtest::Rgb;
using dibtest::Take;
using dibtest::TestDib;

// Bits of the flags argument: 0 alone is the threshold, 1 the ordered matrix, 2 Burkes and 4
// Floyd-Steinberg, and the tests combine them.
constexpr int kThreshold = 0, kOrdered = 1, kBurkes = 2, kFloyd = 4;

// The source block is compared with the picture's bytes after the call, so DitherToBW must leave
// its input untouched; the result is taken out before the source is freed.
dibtest::Result Dither(const TestDib &src, int flags) {
    HGLOBAL in = src.Block();
    auto out = Take(DitherToBW(in, flags));
    EXPECT_EQ(dibtest::BlockBytes(in), src.Bytes()) << "source changed";
    GlobalFree(in);
    return out;
}

// A 9 by 2 picture gives 40 header bytes, a two-entry table of 8 bytes, and two rows of 9 bits
// each padded to 4 bytes, 56 in all.
TEST(DitherToBW, HeaderAndWhiteEntry) {
    qztest::LeakCheck leaks;
    TestDib src(9, 2, 24);
    src.Fill(0xFFFFFF);
    auto out = Dither(src, kThreshold);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.bytes.size(), 48u + 8);
    auto h = out.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 9);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 0u);
    // The resolution fields are expected at these fixed values in the result.
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(h.biYPelsPerMeter, 2835);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    // Entry 0 is all zero and entry 1 all 0xFF, reserved byte included, so bit 1 means white.
    EXPECT_EQ(out.bytes.substr(40, 8), std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8));
    // Width 9: the second byte holds one pixel, the rest of the row is 0.
    EXPECT_EQ(out.bytes.substr(48), std::string("\xFF\x80\0\0\xFF\x80\0\0", 8));
}

// The unfilled picture is black, and every mode must give all black for it; white is all ones
// except where the ordered matrix marks one pixel per tile.
TEST(DitherToBW, FlatPicturesInEveryMode) {
    TestDib white(16, 16, 24), black(16, 16, 24);
    white.Fill(0xFFFFFF);
    for (int flags : {kThreshold, kOrdered, kBurkes, kFloyd, kBurkes | kFloyd}) {
        auto w = Dither(white, flags), b = Dither(black, flags);
        ASSERT_FALSE(w.null());
        ASSERT_FALSE(b.null());
        for (size_t row = 0; row < 16; ++row) {
            size_t y = 15 - row;  // image rows count from the top
            for (size_t x = 0; x < 16; ++x) {
                // The ordered matrix's 63 is not below 254 / 4: one black
                // pixel per tile, at x mod 8 = 7 and y mod 8 = 0.
                unsigned expected = flags == kOrdered && x % 8 == 7 && y % 8 == 0 ? 0 : 1;
                EXPECT_EQ(w.pixel(x, row), expected) << flags << ": " << x << "," << y;
                EXPECT_EQ(b.pixel(x, row), 0u) << flags << ": " << x << "," << y;
            }
        }
    }
}

// Gray 0x9B comes out white and 0x9A black, so the cut lies between them; pure red and pure green
// fall below it, while cyan (green and blue full) stays above.
TEST(DitherToBW, ThresholdFollowsTheToneCurve) {
    struct Case {
        unsigned color, white;
    } cases[] = {{0x9B9B9B, 1}, {0x9A9A9A, 0}, {0xFF0000, 0}, {0x00FF00, 0}, {0x00FFFF, 1}};
    for (auto c : cases) {
        TestDib src(1, 1, 24);
        src.Fill(c.color);
        EXPECT_EQ(Dither(src, kThreshold).pixel(0, 0), c.white) << std::hex << c.color;
    }
}

// A 2 x 2 mid-gray picture (gray level 89) diffused by hand. Burkes:
// (0,0) black sends 712 right and 712 below, 356 below-left of (1,0)...;
// the bottom-right pixel ends white. Floyd-Steinberg: the bottom-left.
TEST(DitherToBW, DiffusionKernelsByHand) {
    // The whole picture is gray 0x80. Stored rows run bottom-up, so row(1) is the top image row,
    // and the high bit of each byte is x = 0.
    TestDib src(2, 2, 24);
    src.Fill(0x808080);
    struct Case {
        int flags;
        unsigned char top, bottom;
    } cases[] = {{kBurkes, 0x00, 0x40},
                 {kFloyd, 0x00, 0x80},
                 {kBurkes | kFloyd, 0x00, 0x40},
                 {kOrdered | kBurkes | kFloyd, 0x80, 0x40},
                 {8, 0x00, 0x00}};
    // With Burkes set, Floyd-Steinberg adds nothing, as the equal expectations show; adding the
    // ordered bit turns the top-left pixel white, and the bit 8 alone leaves every pixel black.
    for (auto c : cases) {
        auto out = Dither(src, c.flags);
        ASSERT_FALSE(out.null());
        EXPECT_EQ(out.row(1)[0], c.top) << c.flags;
        EXPECT_EQ(out.row(0)[0], c.bottom) << c.flags;
    }
}

// The bytes 0x10, 0x10 give indices 1, 0, 1 for the three pixels, white, black, white, which packs
// into 0xA0.
TEST(DitherToBW, PaletteSourcesReadTheirIndices) {
    // 4 bits: the left pixel of each byte is the high nibble.
    TestDib four(3, 1, 4, {Rgb(0x000000), Rgb(0xFFFFFF)});
    four.row(0)[0] = 0x10;
    four.row(0)[1] = 0x10;
    EXPECT_EQ(Dither(four, kThreshold).row(0)[0], 0xA0);
    // 8 bits, with an index past the two-entry table reading black.
    TestDib eight(3, 1, 8, {Rgb(0x000000), Rgb(0xFFFFFF)});
    eight.Set(0, 0, 1);
    eight.Set(1, 0, 200);
    eight.Set(2, 0, 1);
    EXPECT_EQ(Dither(eight, kThreshold).row(0)[0], 0xA0);
}

// One-, 16- and 32-bit sources, a negative (top-down) height and a colour count of 300 are each
// refused with null, and LeakCheck shows the refusals keep nothing; a null handle gives null.
TEST(DitherToBW, RefusesWhatItCannotRead) {
    qztest::LeakCheck leaks;
    TestDib one(8, 1, 1, {Rgb(0), Rgb(0xFFFFFF)}), sixteen(8, 1, 16), thirtyTwo(8, 1, 32);
    TestDib topDown(8, 1, 24);
    topDown.header.biHeight = -1;
    TestDib shortTable(8, 1, 8, {Rgb(0)});
    shortTable.header.biClrUsed = 300;
    for (const TestDib *d : {&one, &sixteen, &thirtyTwo, &topDown, &shortTable})
        EXPECT_TRUE(Dither(*d, kFloyd).null()) << d->header.biBitCount;
    EXPECT_EQ(DitherToBW(nullptr, 0), nullptr);
}

// Allocation n fails on attempt n, for n = 1, 2, ..., until a call succeeds; every failed attempt
// must leak nothing, and success must come before n reaches 5, so at most four allocations are
// made.
TEST(DitherToBW, AllocationFailureLeaksNothing) {
    TestDib src(20, 5, 8, {Rgb(0x202020), Rgb(0xE0E0E0)});
    HGLOBAL in = src.Block();
    for (long n = 1;; ++n) {
        qztest::LeakCheck leaks;
        QzFailAllocationAfter(n);
        HGLOBAL r = DitherToBW(in, kBurkes);
        QzFailAllocationAfter(0);
        if (r) {
            GlobalFree(r);
            break;
        }
        ASSERT_LT(n, 5);
    }
    GlobalFree(in);
}

// The result is 8-bit with a 256-entry gray ramp; rows of 3 bytes pad to 4, hence the 8 pixel
// bytes.
TEST(ColorToGrayscale, TrueColourBecomesEightBitsOverARamp) {
    qztest::LeakCheck leaks;
    TestDib src(3, 2, 24);
    src.Set(0, 0, 0x6496C8);  // (100, 150, 200)
    src.Set(1, 0, 0xFFFFFF);
    src.Set(2, 1, 0x000000);
    HGLOBAL in = src.Block();
    auto out = Take(ColorToGrayscale(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    auto h = out.header();
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(out.bytes.size(), 40u + 1024 + 8 + 32);
    for (unsigned i = 0; i < 256; ++i) {
        RGBQUAD c = out.color(i);
        EXPECT_TRUE(c.rgbRed == i && c.rgbGreen == i && c.rgbBlue == i && c.rgbReserved == 0) << i;
    }
    // (100, 150, 200) gives 140, which matches weights of 0.299, 0.587 and 0.114 with the fraction
    // dropped: 29.9 + 88.05 + 22.8 = 140.75.
    EXPECT_EQ(out.pixel(0, 0), 140u);
    EXPECT_EQ(out.pixel(1, 0), 255u);
    EXPECT_EQ(out.pixel(2, 1), 0u);
    // Byte 3 of a row is padding after the three pixels and must stay zero.
    EXPECT_EQ(out.row(0)[3], 0);
}

// For a palette picture only the 12 table bytes change: the header and everything from byte 52 on
// are copied, and the reserved byte 7 is carried over.
TEST(ColorToGrayscale, PaletteKeepsIndicesAndTonesTheTable) {
    qztest::LeakCheck leaks;
    RGBQUAD marked = Rgb(0xFFFFFF);
    marked.rgbReserved = 7;
    TestDib src(5, 1, 8, {Rgb(0x000000), marked, Rgb(0x6496C8)});
    for (size_t x = 0; x < 5; ++x) src.Set(x, 0, unsigned(x % 3));
    HGLOBAL in = qztest::MakeBlock(src.Bytes(), 6);  // the copy keeps the whole block
    auto out = Take(ColorToGrayscale(in));
    std::string original = dibtest::BlockBytes(in);
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    ASSERT_EQ(out.bytes.size(), original.size());
    EXPECT_EQ(out.bytes.substr(0, 40), original.substr(0, 40));
    EXPECT_EQ(out.bytes.substr(52), original.substr(52));
    // The toned entries come out as 1, 254 and 103 rather than 0, 255 and the ramp's 140.
    EXPECT_EQ(out.bytes.substr(40, 12), std::string("\x01\x01\x01\x00\xFE\xFE\xFE\x07\x67\x67\x67\x00", 12));
}

// Run-length data is shorter than the rows it encodes; the gray copy only
// changes the table, so such a picture is still taken, and its data kept.
TEST(ColorToGrayscale, RunLengthPictureKeepsItsData) {
    TestDib src(64, 64, 8, {Rgb(0xFFFFFF), Rgb(0x000000)});
    src.header.biCompression = BI_RLE8;
    src.pixels = {64, 1, 0, 1};  // hand-encoded, far shorter than 64 rows
    std::string bytes = src.Bytes();
    bytes.append(58 * 64, '\0');  // still short of 64 x 64 bytes
    HGLOBAL in = qztest::MakeBlock(bytes);
    auto out = Take(ColorToGrayscale(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.bytes.substr(40, 8), std::string("\xFE\xFE\xFE\0\x01\x01\x01\0", 8));
    EXPECT_EQ(out.bytes.substr(48), bytes.substr(48));
}

// The 1-bit picture is given its two-entry table, so that it is refused for its depth alone.
TEST(ColorToGrayscale, RefusesOneSixteenAndThirtyTwoBits) {
    for (unsigned bits : {1u, 16u, 32u}) {
        TestDib src(4, 2, bits, bits == 1 ? std::vector<RGBQUAD>{Rgb(0), Rgb(0xFFFFFF)}
                                          : std::vector<RGBQUAD>{});
        HGLOBAL in = src.Block();
        EXPECT_EQ(ColorToGrayscale(in), nullptr) << bits;
        GlobalFree(in);
    }
}

// Only widening counts: 1 or 4 bits go to a higher depth of 4, 8 or 24, and 16 asked of 4 bits
// gives 24; the same or a lower depth, 16- and 24-bit sources and the other depths give null, and
// 0x10008 acts as 8, as its low 16 bits would.
TEST(ImgIncreaseColors, WhichPairsAreWidened) {
    struct Case {
        unsigned srcBits;
        int wanted;
        WORD resultBits;  // 0: null
    } cases[] = {{1, 4, 4},  {1, 8, 8},   {1, 24, 24}, {4, 8, 8},   {4, 16, 24}, {8, 24, 24},
                 {8, 8, 0},  {8, 4, 0},   {4, 4, 0},   {24, 24, 0}, {16, 24, 0}, {8, 32, 0},
                 {1, 2, 0},  {4, 6, 0},   {1, 0x10008, 8}};
    qztest::LeakCheck leaks;
    for (auto c : cases) {
        TestDib src(5, 2, c.srcBits,
                    c.srcBits <= 8 ? std::vector<RGBQUAD>(size_t(1) << c.srcBits) : std::vector<RGBQUAD>{});
        HGLOBAL in = src.Block();
        auto out = Take(ImgIncreaseColors(in, c.wanted));
        EXPECT_EQ(dibtest::BlockBytes(in), src.Bytes());
        GlobalFree(in);
        EXPECT_EQ(out.null() ? 0 : out.header().biBitCount, c.resultBits)
            << c.srcBits << " to " << c.wanted;
    }
}

// The bytes 0x81, 0x40 hold the indices 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, written one byte each into a
// row padded from 10 to 12; the two source entries are copied and the other 254 stay zero.
TEST(ImgIncreaseColors, OneBitToEightKeepsIndicesOverABlackTable) {
    TestDib src(10, 1, 1, {Rgb(0x123456), Rgb(0xFEDCBA)});
    src.row(0)[0] = 0x81;
    src.row(0)[1] = 0x40;
    HGLOBAL in = src.Block();
    auto out = Take(ImgIncreaseColors(in, 8));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.bytes.size(), 40u + 1024 + 12 + 32);
    EXPECT_EQ(out.bytes.substr(40, 8), src.Bytes().substr(40, 8));
    EXPECT_EQ(out.bytes.substr(48, 1016), std::string(1016, '\0'));
    EXPECT_EQ(out.bytes.substr(1064, 12), std::string("\1\0\0\0\0\0\0\1\0\1\0\0", 12));
}

// Each row of three pixels becomes 9 bytes in blue, green, red order plus 3 padding bytes, and
// index 9, beyond the three-entry table, is written as black.
TEST(ImgIncreaseColors, OddWidthFourBitsToTwentyFourStaysAligned) {
    TestDib src(3, 2, 4, {Rgb(0x010203), Rgb(0x040506), Rgb(0x070809)});
    src.Set(0, 0, 1);
    src.Set(1, 0, 2);
    src.Set(2, 0, 0);
    src.Set(0, 1, 2);
    src.Set(1, 1, 9);  // past the table: black
    src.Set(2, 1, 1);
    HGLOBAL in = src.Block();
    auto out = Take(ImgIncreaseColors(in, 24));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.bytes.size(), 40u + 24 + 32);
    EXPECT_EQ(out.bytes.substr(40, 24),
              std::string("\x06\x05\x04\x09\x08\x07\x03\x02\x01\0\0\0"
                          "\x09\x08\x07\0\0\0\x06\x05\x04\0\0\0",
                          24));
}

// At 4000 by 4000, an 8-bit result takes 4000-byte rows, 16,000,000 bytes, and is made; a 24-bit
// one would take 48,000,000 and is refused.
TEST(ImgIncreaseColors, SixteenMillionBytesIsTheLimit) {
    qztest::LeakCheck leaks;
    TestDib src(4000, 4000, 1, {Rgb(0), Rgb(0xFFFFFF)});
    HGLOBAL in = src.Block();
    HGLOBAL eight = ImgIncreaseColors(in, 8);
    EXPECT_NE(eight, nullptr);
    GlobalFree(eight);
    EXPECT_EQ(ImgIncreaseColors(in, 24), nullptr);
    GlobalFree(in);
}

}  // namespace
