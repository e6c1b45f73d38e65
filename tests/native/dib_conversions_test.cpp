// Bit-depth conversions of packed DIBs: exact headers, tables and rows,
// the black-and-white diffusion, and what malformed blocks get.
#include <functional>

#include "dib/depth_conversions.h"
#include "dib_test_support.h"

namespace {

using dibtest::Rgb;
using dibtest::Take;
using dibtest::TestDib;
using Conversion = HGLOBAL(WINAPI *)(HGLOBAL);

// Index 0 is black and index 1 is white, so a set bit in a 1-bit picture reads as white and a
// clear bit as black.
const std::vector<RGBQUAD> kBlackWhite = {Rgb(0x000000), Rgb(0xFFFFFF)};

// Builds a 16-entry gray ramp: entry i has all three channels equal to i times 0x11, so entry 0 is
// black and entry 15 is 0xFFFFFF.
std::vector<RGBQUAD> Ramp16() {
    std::vector<RGBQUAD> t;
    for (unsigned i = 0; i < 16; ++i) t.push_back(Rgb(i * 0x111111));
    return t;
}

// A nonzero biClrUsed wins at any depth, even 24. Otherwise 1, 4 and 8 bits give 2 to the power of
// the bit count, 16 bits give 65536, and 24 and 32 give 0.
TEST(DibColorCount, FollowsClrUsedThenBitCount) {
    struct Case {
        WORD bits;
        DWORD clrUsed, expected;
    } cases[] = {{1, 0, 2},  {4, 0, 16},     {8, 0, 256}, {24, 0, 0},
                 {32, 0, 0}, {16, 0, 65536}, {8, 5, 5},   {24, 5, 5}};
    for (auto c : cases) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biBitCount = c.bits;
        h.biClrUsed = c.clrUsed;
        EXPECT_EQ(GetColorsInPalette(&h), c.expected) << c.bits << " bits, clrUsed " << c.clrUsed;
    }
    EXPECT_EQ(GetColorsInPalette(nullptr), 0u);
}

TEST(DibConversions, OneToFourWidensEverySourceBitOfTheRowPaddingIncluded) {
    qztest::LeakCheck leaks;
    // A 9-pixel 1-bit row is 9 bits, rounded up to 4 bytes. The 4-bit output needs 5 bytes per
    // row, rounded up to 8, so two rows give the biSizeImage of 16.
    TestDib src(9, 2, 1, kBlackWhite);
    src.row(0)[0] = 0xB2;  // 1011 0010
    src.row(0)[1] = 0xD5;  // 1 then seven padding bits 101 0101
    src.row(1)[0] = 0xFF;
    HGLOBAL in = src.Block();
    auto out = Take(DIB1to4(in));
    ASSERT_FALSE(out.null());
    // 40 header bytes, plus 16 table entries of 4 bytes, make 104 before the 16 pixel bytes.
    EXPECT_EQ(out.bytes.size(), 104u + 16);
    auto h = out.header();
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 16u);
    EXPECT_EQ(h.biClrImportant, 2u);
    EXPECT_EQ(h.biSizeImage, 16u);
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(h.biYPelsPerMeter, 2835);
    EXPECT_EQ(out.bytes.substr(40, 8), src.Bytes().substr(40, 8));
    EXPECT_EQ(out.bytes.substr(48, 56), std::string(56, '\0'));
    EXPECT_EQ(out.bytes.substr(104, 8), std::string("\x10\x11\x00\x10\x11\x01\x01\x01", 8));
    EXPECT_EQ(out.bytes.substr(112, 8), std::string("\x11\x11\x11\x11\x00\x00\x00\x00", 8));
    // The source block is byte-for-byte as built, so the widening only reads its input.
    EXPECT_EQ(dibtest::BlockBytes(in), src.Bytes());
    GlobalFree(in);
}

TEST(DibConversions, FourToEightKeepsIndicesAndPadsTheTableWithBlack) {
    qztest::LeakCheck leaks;
    // Three 4-bit indices widen to one byte each. The fourth byte of the 4-byte row is padding and
    // stays zero.
    TestDib src(3, 1, 4, Ramp16());
    src.Set(0, 0, 0xA);
    src.Set(1, 0, 0x3);
    src.Set(2, 0, 0xF);
    HGLOBAL in = src.Block();
    auto out = Take(DIB4To8(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.bytes.size(), 1064u + 4);
    auto h = out.header();
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 16u);
    EXPECT_EQ(out.bytes.substr(40, 64), src.Bytes().substr(40, 64));
    // Entries 16 to 255 are zero: 240 entries times 4 bytes is 960.
    EXPECT_EQ(out.bytes.substr(104, 960), std::string(960, '\0'));
    EXPECT_EQ(out.bytes.substr(1064), std::string("\x0A\x03\x0F\x00", 4));
}

TEST(DibConversions, EightToTwentyFourUsesTableColoursAndBlackPastTheTable) {
    qztest::LeakCheck leaks;
    // Pixel 200 lies past the 2-entry table, so it must come out black rather than read past the
    // table.
    TestDib src(2, 1, 8, {Rgb(0x102030), Rgb(0xA0B0C0)});  // biClrUsed 2
    src.Set(0, 0, 1);
    src.Set(1, 0, 200);
    HGLOBAL in = src.Block();
    auto out = Take(DIB8To24(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    auto h = out.header();
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(h.biSizeImage, 8u);
    // 2 pixels of 3 bytes make 6, padded to 8, after the 40-byte header; no table follows a 24-bit
    // header.
    EXPECT_EQ(out.bytes.size(), 48u);
    // Pixel 0 uses entry 1, stored blue-green-red as C0 B0 A0; pixel 1 is black, then two padding
    // bytes.
    EXPECT_EQ(out.bytes.substr(40), std::string("\xC0\xB0\xA0\x00\x00\x00\x00\x00", 8));
}

TEST(DibConversions, OneBitBlackAndWhiteToTwentyFourIsExactlyBlackAndWhite) {
    qztest::LeakCheck leaks;
    // Source bytes 0xA8 and 0x50 alternate, so pixel (x,y) is white exactly when x+y is even.
    TestDib src(5, 2, 1, kBlackWhite);
    src.row(0)[0] = 0xA8;  // 1 0 1 0 1
    src.row(1)[0] = 0x50;  // 0 1 0 1 0
    HGLOBAL in = src.Block();
    auto out = Take(DIB1To24(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 5; ++x)
            EXPECT_EQ(out.pixel(x, y), (x + y) % 2 ? 0u : 0xFFFFFFu) << x << "," << y;
    // A 5-pixel 24-bit row fills 15 bytes, so byte 15 is the padding up to 16.
    EXPECT_EQ(out.row(0)[15], 0);  // row padding
}

// Error diffused by hand on a 2 x 2 mid-gray picture: (0,0) white, its
// error -127 gives 81 right and below and 97 below-right; (1,0) black
// sends 30 below-right (127); (0,1) black sends 30 right (157): white.
TEST(DibConversions, TwentyFourToOneDiffusesTheErrorOnACopy) {
    qztest::LeakCheck leaks;
    TestDib src(2, 2, 24);
    src.Fill(0x808080);
    HGLOBAL in = src.Block();
    auto out = Take(DIB24To1(in));
    // Checking the input after the call shows the diffused error went into a private copy, not
    // into the caller's pixels.
    EXPECT_EQ(dibtest::BlockBytes(in), src.Bytes());
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    // 40 header bytes, 8 for a black-then-white table, and two 4-byte rows.
    EXPECT_EQ(out.bytes.size(), 56u);
    auto h = out.header();
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(h.biClrImportant, 2u);
    EXPECT_EQ(h.biSizeImage, 8u);
    EXPECT_EQ(out.bytes.substr(40, 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    // Row 0 is 0x80, so only pixel 0 is set; row 1 is 0x40, so only pixel 1 is set. This matches
    // the hand trace above.
    EXPECT_EQ(out.bytes.substr(48), std::string("\x80\0\0\0\x40\0\0\0", 8));
}

TEST(DibConversions, TwentyFourToOneOfFlatWhiteAndBlackSpreadsNothing) {
    // Pure white or black has zero error, so 11 pixels give a full first byte, 0xE0 for the last
    // three, and nothing in the padding byte.
    for (unsigned color : {0xFFFFFFu, 0x000000u}) {
        TestDib src(11, 3, 24);
        src.Fill(color);
        HGLOBAL in = src.Block();
        auto out = Take(DIB24To1(in));
        GlobalFree(in);
        ASSERT_FALSE(out.null());
        for (size_t y = 0; y < 3; ++y) {
            EXPECT_EQ(out.row(y)[0], color ? 0xFF : 0);
            EXPECT_EQ(out.row(y)[1], color ? 0xE0 : 0);
            EXPECT_EQ(out.row(y)[2], 0);
        }
    }
}

// A table in front of 24-bit pixels is skipped, not read as pixels.
TEST(DibConversions, TwentyFourToOneSkipsAColourTable) {
    // The table is all black and the pixels all white. An output of 0xC0 means both pixels were
    // taken from past the table.
    TestDib src(2, 1, 24, {Rgb(0x000000), Rgb(0x000000)});
    src.header.biClrUsed = 2;
    src.Fill(0xFFFFFF);
    HGLOBAL in = src.Block();
    auto out = Take(DIB24To1(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.row(0)[0], 0xC0);
}

// The chains give what their steps give one after the other.
TEST(DibConversions, ChainsEqualTheirSteps) {
    qztest::LeakCheck leaks;
    TestDib four(7, 3, 4, Ramp16());
    for (size_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 7; ++x) four.Set(x, y, unsigned(x * 3 + y * 5) % 16);
    TestDib one(13, 2, 1, {Rgb(0x3060F0), Rgb(0xF0A010)});
    one.row(0)[0] = 0x5A;
    one.row(0)[1] = 0xC3;
    one.row(1)[0] = 0x0F;

    auto run = [](Conversion f, HGLOBAL h) {
        HGLOBAL r = f(h);
        return r;
    };
    // Each intermediate result is freed once the next step has read it. The caller's h is never
    // freed, and the final block is taken for its bytes.
    auto chain = [&](HGLOBAL h, std::vector<Conversion> steps) {
        HGLOBAL cur = h;
        for (auto s : steps) {
            HGLOBAL next = run(s, cur);
            if (cur != h) GlobalFree(cur);
            cur = next;
        }
        return Take(cur).bytes;
    };
    HGLOBAL in4 = four.Block(), in1 = one.Block();
    EXPECT_EQ(Take(DIB4To24(in4)).bytes, chain(in4, {DIB4To8, DIB8To24}));
    EXPECT_EQ(Take(DIB4To1(in4)).bytes, chain(in4, {DIB4To8, DIB8To24, DIB24To1}));
    // DIB8To1 refuses a 4-bit block, so Take of its null result yields empty bytes.
    EXPECT_EQ(Take(DIB8To1(in4)).bytes, "");
    EXPECT_EQ(Take(DIB1To24(in1)).bytes, chain(in1, {DIB1to4, DIB4To8, DIB8To24}));
    EXPECT_EQ(Take(DIB1To8(in1)).bytes, chain(in1, {DIB1to4, DIB4To8}));
    // An 8-bit copy lets DIB8To1 be compared with its two-step chain. It is freed separately
    // because chain never frees its input.
    HGLOBAL in8 = DIB4To8(in4);
    EXPECT_EQ(Take(DIB8To1(in8)).bytes, chain(in8, {DIB8To24, DIB24To1}));
    GlobalFree(in8);
    GlobalFree(in4);
    GlobalFree(in1);
}

// A 1-bit table that claims more entries than 16 keeps what fits.
TEST(DibConversions, LargerTableThanTheNewOneIsCut) {
    std::vector<RGBQUAD> twenty;
    for (unsigned i = 0; i < 20; ++i) twenty.push_back(Rgb(0x010101 * (i + 1)));
    TestDib src(8, 1, 1, twenty);
    HGLOBAL in = src.Block();
    auto out = Take(DIB1to4(in));
    GlobalFree(in);
    ASSERT_FALSE(out.null());
    EXPECT_EQ(out.header().biClrUsed, 16u);
    EXPECT_EQ(out.header().biClrImportant, 16u);
    EXPECT_EQ(out.bytes.substr(40, 64), src.Bytes().substr(40, 64));
}

// Each case builds its bytes on demand, so every call yields a fresh picture.
struct Malformed {
    const char *what;
    std::function<std::string()> bytes;
};

// Every conversion refuses what it cannot read whole, and leaves the
// caller's block as it was.
TEST(DibConversions, MalformedBlocksGiveNull) {
    // Builds a 9 by 3 picture of the given depth, with a zero table of 2^bits entries up to 8
    // bits, applies the edit, and returns the packed bytes.
    auto with = [](unsigned bits, std::function<void(TestDib &)> edit) {
        return [=] {
            TestDib d(9, 3, bits, bits <= 8 ? std::vector<RGBQUAD>(size_t(1) << bits) : std::vector<RGBQUAD>{});
            edit(d);
            return d.Bytes();
        };
    };
    std::vector<Malformed> cases;
    for (unsigned bits : {1u, 4u, 8u, 24u}) {
        cases.push_back({"header of 12", with(bits, [](TestDib &d) { d.header.biSize = 12; })});
        cases.push_back({"header of 108", with(bits, [](TestDib &d) { d.header.biSize = 108; })});
        cases.push_back({"top-down", with(bits, [](TestDib &d) { d.header.biHeight = -3; })});
        cases.push_back({"zero width", with(bits, [](TestDib &d) { d.header.biWidth = 0; })});
        cases.push_back({"zero height", with(bits, [](TestDib &d) { d.header.biHeight = 0; })});
        cases.push_back({"huge table", with(bits, [](TestDib &d) { d.header.biClrUsed = 0xFFFFFFFF; })});
        cases.push_back({"rows past the block", [=] {
                             // Dropping the last byte leaves the final row one byte short of the
                             // stride times height.
                             std::string b = with(bits, [](TestDib &) {})();
                             b.pop_back();
                             return b;
                         }});
        cases.push_back({"huge width", with(bits, [](TestDib &d) { d.header.biWidth = 0x7FFFFFFF; })});
    }
    cases.push_back({"RLE4", with(4, [](TestDib &d) { d.header.biCompression = BI_RLE4; })});
    cases.push_back({"RLE8", with(8, [](TestDib &d) { d.header.biCompression = BI_RLE8; })});
    cases.push_back({"16 bits", with(16, [](TestDib &) {})});
    cases.push_back({"32 bits", with(32, [](TestDib &) {})});
    // 39 bytes cannot hold even a 40-byte header.
    cases.push_back({"short header", [] { return std::string(39, '\x28'); }});

    const std::pair<const char *, Conversion> conversions[] = {
        {"1to4", DIB1to4},   {"4To8", DIB4To8},   {"8To24", DIB8To24}, {"1To24", DIB1To24},
        {"4To24", DIB4To24}, {"1To8", DIB1To8},   {"24To1", DIB24To1}, {"8To1", DIB8To1},
        {"4To1", DIB4To1}};
    // Set after the cases are built, so only the conversions' own allocations are watched.
    qztest::LeakCheck leaks;
    for (const auto &c : cases) {
        std::string bytes = c.bytes();
        HGLOBAL in = qztest::MakeBlock(bytes);
        // Every conversion runs on the same block. Each must return null, keep the bytes, and
        // leave no lock behind for the next one.
        for (auto [name, f] : conversions) {
            EXPECT_EQ(f(in), nullptr) << name << " on " << c.what;
            EXPECT_EQ(dibtest::BlockBytes(in), bytes) << name << " on " << c.what;
            EXPECT_EQ(GlobalFlags(in) & GMEM_LOCKCOUNT, 0u) << name << " left it locked";
        }
        GlobalFree(in);
    }
    // A null handle gives null from every conversion.
    for (auto [name, f] : conversions) EXPECT_EQ(f(nullptr), nullptr) << name;
}

// Out of memory at any step: null, and nothing made so far stays behind.
TEST(DibConversions, AllocationFailureAtAnyStepLeaksNothing) {
    TestDib one(10, 4, 1, kBlackWhite);
    // Gives row 1 a mix of set and clear bits, so the 1-bit sources are not uniform.
    one.row(1)[0] = 0x33;
    HGLOBAL in = one.Block();
    TestDib gray(10, 4, 24);
    gray.Fill(0x7F7F7F);
    HGLOBAL in24 = gray.Block();
    const std::pair<Conversion, HGLOBAL> runs[] = {{DIB1To24, in}, {DIB1To8, in}, {DIB24To1, in24}};
    for (auto [f, src] : runs) {
        // Moves the first failing allocation later and later. Each failed attempt must return null
        // with nothing leaked, until one attempt gets every allocation it needs.
        for (long n = 1;; ++n) {
            qztest::LeakCheck leaks;
            QzFailAllocationAfter(n);
            HGLOBAL r = f(src);
            // Failure injection is reset with 0 before GlobalFree and the leak check run, so the
            // test's own cleanup is never failed.
            QzFailAllocationAfter(0);
            if (r) {
                GlobalFree(r);
                break;
            }
            // Each conversion must finish before n reaches 10; needing more allocations than that
            // fails the test.
            ASSERT_LT(n, 10);
        }
    }
    GlobalFree(in);
    GlobalFree(in24);
}

}  // namespace
