// ConvertDib and ConvertDib2 as a caller sees them (where the result
// lands, what stays untouched, what a failure leaves), GetPalette, and the
// way from a packed DIB back to a bitmap and palette.
#include <cstring>
#include <string>
#include <vector>

#include "dib/block_contents.h"
#include "dib_test_support.h"
#include "support.h"

namespace {

using dibtest::Rgb;
using dibtest::TestDib;

// Sixteen colours far enough apart that every one is its own nearest.
const unsigned kSixteen[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<RGBQUAD> SixteenTable() {
    std::vector<RGBQUAD> t;
    for (unsigned c : kSixteen) t.push_back(Rgb(c));
    return t;
}

// A 4-bit picture whose pixel x of every row is colour x % 16.
TestDib FourBitRamp(long width = 16, long height = 3) {
    TestDib dib(width, height, 4, SixteenTable());
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) dib.Set(size_t(x), size_t(y), unsigned(x % 16));
    return dib;
}

TestDib EightBitRamp(long width = 20, long height = 4) {
    std::vector<RGBQUAD> table(256);
    for (unsigned i = 0; i < 256; ++i) table[i] = Rgb(i << 16 | (255 - i) << 8 | (i * 7 & 255));
    TestDib dib(width, height, 8, table);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) dib.Set(size_t(x), size_t(y), unsigned(x * 13 + y) & 255);
    return dib;
}

TestDib TrueColour(long width = 17, long height = 5) {
    TestDib dib(width, height, 24);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            dib.Set(size_t(x), size_t(y), unsigned(x * 15) << 16 | unsigned(y * 50) << 8 | 0x40);
    return dib;
}

TestDib OneBit() {
    TestDib dib(9, 2, 1, {Rgb(0), Rgb(0xFFFFFF)});
    dib.Set(3, 1, 1);
    return dib;
}

TestDib OfBits(int bits) {
    switch (bits) {
    case 1: return OneBit();
    case 4: return FourBitRamp();
    case 8: return EightBitRamp();
    default: return TrueColour();
    }
}

// The caller's block, locked as a caller holds it while it calls.
struct CallerDib {
    explicit CallerDib(const TestDib &dib) : handle(dib.Block()) {
        header = static_cast<BITMAPINFOHEADER *>(GlobalLock(handle));
    }
    ~CallerDib() {
        while (GlobalFlags(handle) & GMEM_LOCKCOUNT) GlobalUnlock(handle);
        GlobalFree(handle);
    }
    CallerDib(const CallerDib &) = delete;
    CallerDib &operator=(const CallerDib &) = delete;
    std::string bytes() const { return dibtest::BlockBytes(handle); }
    dibtest::Result result() const { return dibtest::Result{bytes()}; }
    HGLOBAL handle;
    BITMAPINFOHEADER *header;
};

const HGLOBAL kUntouched = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EED});

// ---- ConvertDib2 ----------------------------------------------------------

// Every pair of the depths read and made, both directions: a status of 1
// always comes with a whole picture of the asked depth in the out place (a
// copy when the depths are equal); a pair no conversion serves is refused.
TEST(ConvertDib2, EveryPairOfDepths) {
    struct Case {
        int source, target;
        int wantStatus, wantBits;
        int wantTable;  // entries in the colour table; -1: a copy of the source
    };
    const Case cases[] = {
        {1, 0, 1, 4, 16},    {1, 1, 1, 1, -1},     {1, 4, 1, 4, 16},    {1, 8, 1, 8, 256},
        {1, 24, 1, 24, 0},   {4, 0, 1, 4, 16},     {4, 1, 1, 1, 2},     {4, 4, 1, 4, -1},
        {4, 8, 1, 8, 256},   {4, 24, 1, 24, 0},    {8, 0, 1, 4, 16},    {8, 1, 1, 1, 2},
        {8, 4, 1, 4, 16},    {8, 8, 1, 8, -1},     {8, 24, 1, 24, 0},   {24, 0, 1, 4, 16},
        {24, 1, 1, 1, 2},    {24, 4, 1, 4, 16},    {24, 8, 1, 8, 256},  {24, 24, 1, 24, -1},
        // Targets outside the four depths: read as 4 bits through the
        // quantiser where it serves, else refused.
        {8, 3, 1, 4, 16},    {24, 2, 1, 4, 16},    {4, 2, -102, 0, 0},  {1, 16, -102, 0, 0},
        {4, 16, -102, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
        qztest::LeakCheck leaks;
        HGLOBAL source = OfBits(c.source).Block();
        const std::string before = dibtest::BlockBytes(source);
        HGLOBAL out = kUntouched;
        EXPECT_EQ(ConvertDib2(source, &out, c.source, c.target, 0, 0, nullptr), c.wantStatus);
        EXPECT_EQ(dibtest::BlockBytes(source), before) << "the caller's DIB is never changed";
        EXPECT_EQ(GlobalFlags(source) & GMEM_LOCKCOUNT, 0u);
        if (c.wantStatus != 1) {
            EXPECT_EQ(out, kUntouched);
        } else {
            ASSERT_NE(out, kUntouched);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(GlobalFlags(out) & GMEM_LOCKCOUNT, 0u) << "handed over unlocked";
            dibtest::Result r = dibtest::Take(out);
            const BITMAPINFOHEADER h = r.header();
            EXPECT_EQ(h.biBitCount, c.wantBits);
            if (c.wantTable < 0)
                EXPECT_EQ(r.bytes, before);
            else
                EXPECT_EQ(r.pixelOffset(), 40 + 4 * size_t(c.wantTable));
            EXPECT_EQ(h.biWidth, OfBits(c.source).header.biWidth);
            EXPECT_EQ(h.biHeight, OfBits(c.source).header.biHeight);
            if (c.source == 24 && c.wantBits == 8)
                EXPECT_EQ(h.biClrImportant, 0u) << "the quantiser's second face";
        }
        GlobalFree(source);
    }
}

TEST(ConvertDib2, EqualDepthsWithNothingToCopyAreRefused) {
    EXPECT_EQ(ConvertDib2(nullptr, nullptr, 8, 8, 1, 1, nullptr), -102);
    HGLOBAL out = kUntouched;
    EXPECT_EQ(ConvertDib2(nullptr, &out, 0x10004, 4, 0, 0, nullptr), -102) << "16-bit counts";
    EXPECT_EQ(out, kUntouched);
}

TEST(ConvertDib2, FailuresLeaveNothingBehind) {
    qztest::LeakCheck leaks;
    HGLOBAL eight = EightBitRamp().Block();
    // Every failure, with or without the quantiser, is refused and keeps
    // the out place as it was.
    HGLOBAL out = kUntouched;
    EXPECT_EQ(ConvertDib2(nullptr, &out, 8, 1, 0, 0, nullptr), -102);
    EXPECT_EQ(ConvertDib2(nullptr, &out, 8, 24, 0, 0, nullptr), -102);
    EXPECT_EQ(ConvertDib2(nullptr, &out, 8, 4, 0, 0, nullptr), -102);
    EXPECT_EQ(ConvertDib2(eight, &out, 24, 8, 0, 0, nullptr), -102) << "not really 24 bits";
    EXPECT_EQ(ConvertDib2(eight, nullptr, 8, 1, 0, 0, nullptr), -102) << "nowhere to put it";
    EXPECT_EQ(out, kUntouched);
    // Out of memory at each allocation in turn: a result, or nothing at all.
    for (long n = 1; n < 40; ++n) {
        out = kUntouched;
        QzFailAllocationAfter(n);
        const int status = ConvertDib2(eight, &out, 8, 4, 1, 0, nullptr);
        QzFailAllocationAfter(0);
        if (status == 1) {
            ASSERT_NE(out, kUntouched);
            GlobalFree(out);
            break;
        }
        EXPECT_TRUE(status == -86 || status == -102) << n;
        EXPECT_EQ(out, kUntouched) << n;
    }
    GlobalFree(eight);
}

// ---- ConvertDib ---------------------------------------------------------------

TEST(ConvertDib, RemapsToTheCallersPaletteAtTheSameDepth) {
    qztest::LeakCheck leaks;
    CallerDib dib(FourBitRamp());
    std::vector<PALETTEENTRY> reversed;
    for (int i = 15; i >= 0; --i) {
        const unsigned c = kSixteen[i];
        reversed.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
    }
    EXPECT_EQ(ConvertDib(dib.header, 4, 4, 0, 16, reversed.data(), 0, nullptr), 1);
    EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, 1u) << "the caller's lock stays";
    dibtest::Result r = dib.result();
    ASSERT_EQ(r.header().biBitCount, 4);
    EXPECT_EQ(r.header().biClrImportant, 16u);
    for (size_t i = 0; i < 16; ++i) {
        const RGBQUAD q = r.color(i);
        EXPECT_EQ(unsigned(q.rgbRed) << 16 | unsigned(q.rgbGreen) << 8 | q.rgbBlue, kSixteen[15 - i]);
    }
    for (size_t y = 0; y < 3; ++y)
        for (size_t x = 0; x < 16; ++x) EXPECT_EQ(r.pixel(x, y), 15 - x) << x << "," << y;
}

// Every pair, both directions: a status of 1 leaves a whole picture of the
// asked depth in the caller's block; a pair no conversion serves is refused
// and leaves the block as it was.
TEST(ConvertDib, EachPairLandsInTheCallersBlock) {
    struct Case {
        int source, target, colors;
        int wantStatus;
        int wantBits;  // 0: nothing changes
    };
    const Case cases[] = {
        {1, 0, 0, 1, 4},     {1, 1, 2, 1, 0},    {1, 4, 0, 1, 4},     {1, 8, 0, 1, 8},
        {1, 24, 0, 1, 24},   {4, 0, 0, 1, 4},    {4, 1, 0, 1, 1},     {4, 4, 0, 1, 0},
        {4, 8, 0, 1, 8},     {4, 24, 0, 1, 24},  {8, 0, 0, 1, 4},     {8, 1, 0, 1, 1},
        {8, 4, 0, 1, 4},     {8, 8, 0, 1, 0},    {8, 24, 0, 1, 24},   {24, 0, 0, 1, 4},
        {24, 1, 0, 1, 1},    {24, 4, 0, 1, 4},   {24, 8, 0, 1, 8},    {24, 24, 5, 1, 0},
        // The caller's palette at the same depth or a deeper one.
        {8, 8, 256, 1, 8},   {1, 4, 16, 1, 4},   {4, 8, 256, 1, 8},
        // Targets outside the four depths.
        {4, 2, 0, 1, 4},     {8, 16, 0, 1, 4},   {4, 16, 0, -102, 0}, {1, 16, 0, -102, 0},
        {16, 8, 0, -102, 0},
    };
    std::vector<PALETTEENTRY> palette(256);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << " colors " << c.colors);
        qztest::LeakCheck leaks;
        CallerDib dib(OfBits(c.source == 16 ? 24 : c.source));
        const std::string before = dib.bytes();
        EXPECT_EQ(ConvertDib(dib.header, c.source, c.target, 0, c.colors, palette.data(), 0, nullptr),
                  c.wantStatus);
        EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, 1u);
        if (c.wantBits == 0) {
            EXPECT_EQ(dib.bytes(), before);
            continue;
        }
        dibtest::Result r = dib.result();
        EXPECT_EQ(r.header().biBitCount, c.wantBits);
        EXPECT_EQ(r.header().biWidth, OfBits(c.source).header.biWidth);
        const size_t rows = r.pixelOffset() +
                            dibtest::Stride(r.header().biWidth, c.wantBits) * size_t(r.header().biHeight);
        EXPECT_GE(r.bytes.size(), rows);
    }
}

TEST(ConvertDib, AFailureLeavesTheCallersBlockAsItWas) {
    qztest::LeakCheck leaks;
    {
        CallerDib dib(FourBitRamp());
        const std::string before = dib.bytes();
        // A colour count promises a palette.
        EXPECT_EQ(ConvertDib(dib.header, 4, 4, 0, 16, nullptr, 0, nullptr), -102);
        // The header does not say 8 bits, so the widening refuses it.
        EXPECT_EQ(ConvertDib(dib.header, 8, 4, 0, 0, nullptr, 0, nullptr), -102);
        EXPECT_EQ(ConvertDib(nullptr, 8, 1, 0, 0, nullptr, 0, nullptr), -102);
        EXPECT_EQ(dib.bytes(), before);
        EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, 1u);
    }
    // Out of memory at each allocation in turn, through widening, reduction
    // and the final resize of the caller's block.
    for (const int target : {1, 4}) {
        for (long n = 1; n < 60; ++n) {
            CallerDib dib(EightBitRamp(40, 30));
            const std::string before = dib.bytes();
            QzFailAllocationAfter(n);
            const int status = ConvertDib(dib.header, 8, target, 1, 0, nullptr, 0, nullptr);
            QzFailAllocationAfter(0);
            EXPECT_EQ(GlobalFlags(dib.handle) & GMEM_LOCKCOUNT, 1u);
            if (status == 1) {
                EXPECT_EQ(dib.result().header().biBitCount, target);
                break;
            }
            EXPECT_TRUE(status == -86 || status == -102) << status;
            EXPECT_EQ(dib.bytes(), before) << target << " bits, allocation " << n;
        }
    }
}

TEST(ConvertDib, MessagesOnlyWhenTheSwitchIsOne) {
    std::vector<std::string> texts;
    QzSetMessageBoxHandler(
        [](const char *text, const char *, UINT, void *log) {
            static_cast<std::vector<std::string> *>(log)->push_back(text);
            return IDOK;
        },
        &texts);
    CallerDib dib(FourBitRamp());
    EXPECT_EQ(ConvertDib(dib.header, 8, 4, 0, 0, nullptr, 2, nullptr), -102);
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(ConvertDib(dib.header, 8, 4, 0, 0, nullptr, 1, nullptr), -102);
    EXPECT_EQ(texts.size(), 1u);
    QzSetMessageBoxHandler(nullptr, nullptr);
}

TEST(BlockContents, FixedBlocksTakeOnlyWhatFits) {
    qztest::LeakCheck leaks;
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 8);
    HGLOBAL small = qztest::MakeBlock("abc");
    HGLOBAL large = qztest::MakeBlock(std::string(32, 'x'));
    EXPECT_TRUE(qz::ReplaceBlockContents(fixed, small));
    EXPECT_EQ(std::memcmp(fixed, "abc\0\0\0\0\0", 8), 0) << "the rest is cleared";
    EXPECT_FALSE(qz::ReplaceBlockContents(fixed, large));
    EXPECT_FALSE(qz::ReplaceBlockContents(large, large));
    EXPECT_FALSE(qz::ReplaceBlockContents(nullptr, small));
    GlobalFree(fixed);
    GlobalFree(small);
    GlobalFree(large);
}

// ---- GetPalette ---------------------------------------------------------------

HPALETTE MakePalette(size_t count) {
    std::vector<unsigned char> bytes(8 + 4 * count);
    auto *log = reinterpret_cast<LOGPALETTE *>(bytes.data());
    log->palVersion = 0x300;
    log->palNumEntries = WORD(count);
    for (size_t i = 0; i < count; ++i)
        log->palPalEntry[i] = PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(255 - i), 0};
    return CreatePalette(log);
}

TEST(GetPalette, CopiesUpTo256Entries) {
    qztest::LeakCheck leaks;
    std::vector<PALETTEENTRY> room(300, PALETTEENTRY{7, 7, 7, 7});
    EXPECT_EQ(GetPalette(nullptr, room.data()), 0);
    EXPECT_EQ(room[0].peRed, 7) << "nothing written";
    for (size_t count : {1, 16, 256}) {
        HPALETTE palette = MakePalette(count);
        EXPECT_EQ(GetPalette(palette, room.data()), int(count));
        EXPECT_EQ(room[count - 1].peGreen, BYTE((count - 1) * 3));
        EXPECT_EQ(room[count - 1].peBlue, BYTE(255 - (count - 1)));
        EXPECT_EQ(GetPalette(palette, nullptr), 0) << "no room";
        DeleteObject(palette);
    }
    HPALETTE tooLarge = MakePalette(257);
    room[256].peRed = 9;
    EXPECT_EQ(GetPalette(tooLarge, room.data()), 0);
    EXPECT_EQ(room[256].peRed, 9);
    DeleteObject(tooLarge);
}

}  // namespace
