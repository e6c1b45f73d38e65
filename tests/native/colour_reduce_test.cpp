// The two exported reductions: what they refuse, the shapes they return,
// the fixed palettes, error diffusion on small pictures worked by hand,
// and that no failure leaks or leaves the source locked.
#include <functional>

#include "colour/color_lookup.h"
#include "colour/colour_tables.h"
#include "colour/fixed_lookup_resources.h"
#include "dib_test_support.h"

namespace {

using dibtest::Result;
using dibtest::Rgb;
using dibtest::Take;
using dibtest::TestDib;

class ColourReduce : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qz::RegisterFixedLookupResources()); }
};

// A 24-bit picture with a spread of colours, some repeated.
TestDib Photo(long width, long height) {
    TestDib dib(width, height, 24);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            dib.Set(size_t(x), size_t(y),
                    unsigned(x * 37 % 256) << 16 | unsigned(y * 61 % 256) << 8 |
                        unsigned((x + y) * 23 % 256));
    return dib;
}

TestDib Palette4(long width, long height) {
    std::vector<RGBQUAD> table;
    for (unsigned i = 0; i < 16; ++i) table.push_back(Rgb(0x0F0703 * i));
    TestDib dib(width, height, 4, table);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) dib.Set(size_t(x), size_t(y), unsigned(x + 3 * y) % 16);
    return dib;
}

unsigned LockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

TEST_F(ColourReduce, RefusedRequestsGiveNullAndLeaveTheSourceAlone) {
    qztest::LeakCheck leaks;
    using Export = HGLOBAL(WINAPI *)(HGLOBAL, DWORD, int);
    TestDib oneBit(8, 2, 1, {Rgb(0), Rgb(0xFFFFFF)});
    TestDib sixteen(4, 2, 16), thirtyTwo(4, 2, 32), empty(0, 3, 24);
    std::string truncated = Photo(5, 4).Bytes();
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char *what;
        Export call;
        std::string bytes;
        DWORD colors;
        int flags;
    } cases[] = {
        {"300 colours", ImgReduceColors, Photo(5, 4).Bytes(), 300, 0},
        {"300 colours, gray flag", ImgReduceColors, Photo(5, 4).Bytes(), 300, 8},
        {"300 colours direct", ReduceColorToColor, Photo(5, 4).Bytes(), 300, 0},
        {"4-bit for 20", ReduceColorToColor, Palette4(5, 4).Bytes(), 20, 0},
        {"4-bit for 20 via the general entry", ImgReduceColors, Palette4(5, 4).Bytes(), 20, 2},
        {"1-bit for 2", ImgReduceColors, oneBit.Bytes(), 2, 0},
        {"1-bit reduced", ReduceColorToColor, oneBit.Bytes(), 2, 0},
        {"16-bit", ReduceColorToColor, sixteen.Bytes(), 16, 0},
        {"32-bit", ImgReduceColors, thirtyTwo.Bytes(), 256, 2},
        {"no pixels", ReduceColorToColor, empty.Bytes(), 16, 0},
        {"rows past the block", ReduceColorToColor, truncated, 16, 2},
        {"rows past the block, fixed", ImgReduceColors, truncated, 256, 16},
    };
    for (const auto &c : cases) {
        HGLOBAL source = qztest::MakeBlock(c.bytes);
        EXPECT_EQ(c.call(source, c.colors, c.flags), nullptr) << c.what;
        EXPECT_EQ(dibtest::BlockBytes(source), c.bytes) << c.what;
        EXPECT_EQ(LockCount(source), 0u) << c.what;
        GlobalFree(source);
    }
    EXPECT_EQ(ImgReduceColors(nullptr, 16, 0), nullptr);
    EXPECT_EQ(ReduceColorToColor(nullptr, 16, 0), nullptr);
}

// Two colours go to the black-and-white dither; the gray flag to the
// grayscale copy, whatever the count.
TEST_F(ColourReduce, DelegatesToDitherAndGrayscale) {
    qztest::LeakCheck leaks;
    for (const TestDib &dib : {Photo(9, 5), Palette4(7, 3)}) {
        HGLOBAL source = dib.Block();
        for (int flags : {0, 1, 2, 4, 6}) {
            Result expected = Take(DitherToBW(source, flags));
            ASSERT_FALSE(expected.null());
            EXPECT_EQ(Take(ImgReduceColors(source, 2, flags)).bytes, expected.bytes) << flags;
        }
        Result gray = Take(ColorToGrayscale(source));
        ASSERT_FALSE(gray.null());
        for (DWORD colors : {0u, 5u, 256u, 300u, 70000u})
            EXPECT_EQ(Take(ReduceColorToColor(source, colors, 8 | 2)).bytes, gray.bytes) << colors;
        EXPECT_EQ(Take(ImgReduceColors(source, 16, 8)).bytes, gray.bytes);
        EXPECT_EQ(LockCount(source), 0u);
        GlobalFree(source);
    }
}

TEST_F(ColourReduce, ResultDepthFollowsTheCount) {
    qztest::LeakCheck leaks;
    struct Case {
        bool palette4;
        DWORD colors;
        int flags;
        unsigned bits;
    } cases[] = {{true, 16, 0, 4},   {true, 3, 2, 4},      {false, 0, 0, 4},  {false, 1, 4, 4},
                 {false, 16, 16, 4}, {false, 17, 0, 8},    {false, 17, 16, 8}, {false, 256, 2, 8},
                 {false, 3, 0, 4},   {false, 255, 16 | 4, 8}};
    for (auto c : cases) {
        TestDib dib = c.palette4 ? Palette4(7, 3) : Photo(7, 3);
        HGLOBAL source = dib.Block();
        Result r = Take(ImgReduceColors(source, c.colors, c.flags));
        GlobalFree(source);
        ASSERT_FALSE(r.null()) << c.colors;
        BITMAPINFOHEADER h = r.header();
        EXPECT_EQ(h.biBitCount, c.bits) << c.colors;
        EXPECT_EQ(h.biWidth, 7);
        EXPECT_EQ(h.biHeight, 3);
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(h.biXPelsPerMeter, 3780);
        EXPECT_EQ(h.biYPelsPerMeter, 2835);
        const size_t entries = c.bits == 4 ? 16 : 256;
        EXPECT_EQ(r.bytes.size(), 40 + 4 * entries + dibtest::Stride(7, c.bits) * 3 + 32);
        // Plain median-cut pixels name one of the boxes; the diffused search
        // also sees the black entries past them.
        const size_t made = (c.flags & (16 | 2 | 4)) ? entries : std::max<size_t>(c.colors, 1);
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 7; ++x) EXPECT_LT(r.pixel(x, y), made) << c.colors;
    }
}

// With the fixed palettes the colour table is exactly the palette and the
// plain mapping is exactly the host's table.
TEST_F(ColourReduce, FixedPalettesComeOutExactly) {
    qztest::LeakCheck leaks;
    const auto small = qz::BuildFixedLookup(qz::FixedPalette16);
    const auto large = qz::BuildFixedLookup(qz::FixedPalette256);
    TestDib dib = Photo(13, 11);
    HGLOBAL source = dib.Block();
    for (DWORD colors : {2u, 16u, 17u, 256u}) {
        Result r = Take(ReduceColorToColor(source, colors, 16));
        ASSERT_FALSE(r.null());
        const bool isSmall = colors <= 16;
        const RGBQUAD *palette = isSmall ? qz::FixedPalette16.data() : qz::FixedPalette256.data();
        EXPECT_EQ(std::memcmp(r.bytes.data() + 40, palette, isSmall ? 64 : 1024), 0) << colors;
        const auto &cells = isSmall ? small : large;
        for (size_t y = 0; y < 11; ++y)
            for (size_t x = 0; x < 13; ++x) {
                unsigned rgb = unsigned(x * 37 % 256) << 16 | unsigned(y * 61 % 256) << 8 |
                               unsigned((x + y) * 23 % 256);
                unsigned key = qz::ColorKey(rgb >> 16, rgb >> 8 & 255, rgb & 255);
                ASSERT_EQ(r.pixel(x, y), cells[2 * key]) << colors << " at " << x << "," << y;
            }
    }
    GlobalFree(source);
}

// Gray 64 on the fixed 16 colours: plainly every pixel is entry 8 (128
// gray); diffused, the error of -64 pushes the next pixel to black, and so
// on, worked by hand through the fixed table.
TEST_F(ColourReduce, DiffusionCarriesErrorRightAndDown) {
    qztest::LeakCheck leaks;
    struct Case {
        long width, height;
        int flags;
        std::vector<unsigned> pixels;  // top row first
    } cases[] = {
        {4, 1, 0, {8, 8, 8, 8}},
        {4, 1, 2, {8, 0, 8, 0}},
        {4, 1, 4, {8, 0, 8, 0}},
        {4, 1, 6, {8, 0, 8, 0}},
        {4, 1, 1, {8, 8, 8, 8}},  // the ordered bit means nothing here
        {1, 2, 2, {8, 0}},        // 5/16 of -64 goes below: 64 - 20 = 44 is black
    };
    for (const auto &c : cases) {
        TestDib dib(c.width, c.height, 24);
        dib.Fill(0x404040);
        HGLOBAL source = dib.Block();
        Result r = Take(ImgReduceColors(source, 16, 16 | c.flags));
        GlobalFree(source);
        ASSERT_FALSE(r.null());
        std::vector<unsigned> got;
        for (long y = c.height; y-- > 0;)
            for (long x = 0; x < c.width; ++x) got.push_back(r.pixel(size_t(x), size_t(y)));
        EXPECT_EQ(got, c.pixels) << "flags " << c.flags << ", " << c.width << "x" << c.height;
    }
}

// A picture whose colours are all exact palette colours has no error to
// spread: plain and diffused mappings agree, and every pixel keeps its
// colour. The odd width makes 4-bit rows end mid-byte.
TEST_F(ColourReduce, ExactColoursMapTheSameWithOrWithoutDiffusion) {
    qztest::LeakCheck leaks;
    std::vector<RGBQUAD> table;
    for (unsigned i = 0; i < 16; ++i) table.push_back(Rgb((i * 0x10 % 256) << 16 | 0x0800 * i | 0xF8));
    for (unsigned bits : {4u, 8u}) {
        TestDib dib(5, 3, bits, table);
        for (size_t y = 0; y < 3; ++y)
            for (size_t x = 0; x < 5; ++x) dib.Set(x, y, unsigned(x * 3 + y * 5) % 16);
        HGLOBAL source = dib.Block();
        const DWORD colors = bits == 4 ? 16 : 200;
        Result plain = Take(ReduceColorToColor(source, colors, 0));
        for (int flags : {2, 4})
            EXPECT_EQ(Take(ReduceColorToColor(source, colors, flags)).bytes, plain.bytes) << flags;
        GlobalFree(source);
        ASSERT_FALSE(plain.null());
        for (size_t y = 0; y < 3; ++y) {
            for (size_t x = 0; x < 5; ++x) {
                RGBQUAD want = table[(x * 3 + y * 5) % 16], got = plain.color(plain.pixel(x, y));
                EXPECT_EQ(std::memcmp(&want, &got, 3), 0) << x << "," << y;
            }
            if (colors == 16) EXPECT_EQ(plain.row(y)[2] & 15, 0) << "odd last pixel";
        }
    }
}

// Indices past a short colour table read as black instead of reading past
// the table.
TEST_F(ColourReduce, IndicesPastTheColourTableReadAsBlack) {
    qztest::LeakCheck leaks;
    TestDib dib(4, 1, 8, {Rgb(0xF8F8F8), Rgb(0x0000F8)});
    dib.Set(1, 0, 1);
    dib.Set(2, 0, 200);
    dib.Set(3, 0, 255);
    HGLOBAL source = dib.Block();
    for (int flags : {0, 2}) {
        Result r = Take(ReduceColorToColor(source, 16, flags));
        ASSERT_FALSE(r.null());
        EXPECT_EQ(r.color(r.pixel(0, 0)).rgbRed, 0xF8);
        EXPECT_EQ(r.color(r.pixel(1, 0)).rgbBlue, 0xF8);
        for (size_t x : {2, 3}) {
            RGBQUAD q = r.color(r.pixel(x, 0));
            EXPECT_EQ(q.rgbRed + q.rgbGreen + q.rgbBlue, 0) << x;
        }
    }
    GlobalFree(source);
}

// Every allocation the reduction makes may fail: each failure gives null
// and frees everything, and the source stays unlocked.
TEST_F(ColourReduce, AllocationFailuresGiveNullWithoutLeaks) {
    TestDib dib = Photo(9, 7);
    HGLOBAL source = dib.Block();
    for (int flags : {0, 2, 16, 16 | 4}) {
        for (DWORD colors : {16u, 256u}) {
            bool succeeded = false;
            for (long n = 1; n < 400 && !succeeded; ++n) {
                qztest::LeakCheck leaks;
                QzFailAllocationAfter(n);
                HGLOBAL r = ImgReduceColors(source, colors, flags);
                QzFailAllocationAfter(0);
                succeeded = r != nullptr;
                if (r) GlobalFree(r);
                EXPECT_EQ(LockCount(source), 0u);
            }
            EXPECT_TRUE(succeeded) << flags << " " << colors;
        }
    }
    GlobalFree(source);
}

}  // namespace
