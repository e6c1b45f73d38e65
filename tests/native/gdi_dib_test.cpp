// DIB transfer (GetDIBits, CreateDIBitmap, StretchDIBits) and palettes on
// the true-colour display.
#include <cstring>

#include "gdi_support.h"

namespace {

using qztest::Canvas;

// A BITMAPINFO with room for 256 colours.
struct DibInfo {
    // The header is followed directly by room for 256 colours, in BITMAPINFO's own layout, which
    // is what lets info() reinterpret the object.
    BITMAPINFOHEADER header{};
    RGBQUAD colours[256]{};
    DibInfo(int width, int height, int bits) {
        header.biSize = sizeof header;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = WORD(bits);
    }
    BITMAPINFO *info() { return reinterpret_cast<BITMAPINFO *>(this); }
    // Packs an entry as 0xRRGGBB, the form the colour-table expectations are written in.
    uint32_t Colour(int i) const {
        return (uint32_t(colours[i].rgbRed) << 16) | (colours[i].rgbGreen << 8) | colours[i].rgbBlue;
    }
};

// Rows are padded to whole 32-bit words. Width 9 at 4 bits is 36 bits, and (36 + 31) / 32 = 2
// words, so the stride is 8 bytes. Width 3 at 24 bits gives 12 bytes.
size_t Stride(int width, int bits) { return ((size_t(width) * size_t(bits) + 31) / 32) * 4; }

// One pixel per colour along the top row of a canvas.
const COLORREF kProbe[] = {RGB(255, 255, 255), RGB(128, 128, 128), RGB(192, 192, 192),
                           RGB(255, 255, 0),   RGB(127, 127, 127), RGB(0, 255, 0),
                           RGB(255, 0, 0),     RGB(0, 0, 255),     RGB(64, 32, 0)};
// Must match the number of entries in kProbe.
constexpr int kProbes = 9;

struct DepthCase {
    int bits;
    // The expected indices list one entry per probe colour, in kProbe order.
    std::vector<int> indices;  // expected index per probe colour
    // The table lists (index, 0xRRGGBB) pairs, so only the entries named are checked.
    std::vector<std::pair<int, uint32_t>> table;  // colour-table entries to check
};

class GetDibitsDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(GetDibitsDepth, FillsTheDisplayTableAndMapsToTheNearestEntry) {
    qztest::LeakCheck leaks;
    const DepthCase &c = GetParam();
    Canvas canvas(kProbes, 2);
    for (int i = 0; i < kProbes; ++i) SetPixel(canvas.dc(), i, 0, kProbe[i]);
    DibInfo dib(kProbes, 2, c.bits);
    // A colour count of 7 is asked for, but the call must reset it to 0.
    dib.header.biClrUsed = 7;  // the display's table replaces whatever was asked
    // The buffer is filled with 0xEE so that unwritten pixels or padding show.
    std::vector<uint8_t> bits(Stride(kProbes, c.bits) * 2, 0xEE);
    EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), dib.info(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(dib.header.biClrUsed, 0u);
    // The image size must cover both padded rows, the whole buffer.
    EXPECT_EQ(dib.header.biSizeImage, bits.size());
    for (const auto &[index, colour] : c.table) EXPECT_EQ(dib.Colour(index), colour) << index;
    // Bottom-up: the canvas's top row is the second stored row.
    const uint8_t *top = bits.data() + Stride(kProbes, c.bits);
    for (int x = 0; x < kProbes; ++x) {
        // At 1 bit the first pixel is in the top bit, so x = 8 reads bit 7 of byte 1. At 4 bits an
        // even x reads the high nibble.
        int index = c.bits == 1 ? (top[x / 8] >> (7 - x % 8)) & 1
                    : c.bits == 4 ? (top[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                  : top[x];
        EXPECT_EQ(index, c.indices[size_t(x)]) << "probe " << x;
    }
    // Padding starts after the last byte holding pixels. At 9 pixels and 4 bits, (36 + 7) / 8 = 5,
    // so bytes 5 to 7 must be zero.
    for (size_t i = (size_t(kProbes) * size_t(c.bits) + 7) / 8; i < Stride(kProbes, c.bits); ++i)
        EXPECT_EQ(top[i], 0) << "row padding is zero";
}

// At 1 bit the grays 128 and 127 fall on opposite sides, white and black. At 4 and 8 bits the
// expected indices follow the display's standard tables given in each case.
INSTANTIATE_TEST_SUITE_P(
    Gdi, GetDibitsDepth,
    testing::Values(
        DepthCase{1, {1, 1, 1, 1, 0, 0, 0, 0, 0}, {{0, 0x000000}, {1, 0xffffff}}},
        DepthCase{4, {15, 7, 8, 11, 7, 10, 9, 12, 0},
                  {{0, 0x000000}, {1, 0x800000}, {7, 0x808080}, {8, 0xc0c0c0}, {15, 0xffffff}}},
        DepthCase{8, {255, 164, 7, 251, 164, 250, 249, 252, 10},
                  {{0, 0x000000}, {9, 0xa6caf0}, {10, 0x402000}, {245, 0xa0c0c0}, {246, 0xfffbf0},
                   {255, 0xffffff}}}),
    [](const auto &info) { return std::to_string(info.param.bits) + "Bits"; });

TEST(GdiDib, TrueColourDepthsAndFormatQuery) {
    qztest::LeakCheck leaks;
    Canvas canvas(3, 2);
    SetPixel(canvas.dc(), 0, 0, RGB(1, 2, 3));
    SetPixel(canvas.dc(), 2, 1, RGB(4, 5, 6));
    DibInfo query(0, 0, 0);
    // With no bits buffer, the call only fills the header, and it reports the display's 32 bits
    // per pixel.
    EXPECT_NE(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, nullptr, query.info(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(query.header.biWidth, 3);
    EXPECT_EQ(query.header.biHeight, 2);
    EXPECT_EQ(query.header.biBitCount, 32);
    DibInfo rgb(3, 2, 24);
    std::vector<uint8_t> bits(Stride(3, 24) * 2, 0xEE);
    EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), rgb.info(), DIB_RGB_COLORS), 2);
    // Canvas pixels left unset are white. Rows are stored bottom-up in blue, green, red order,
    // each 9 bytes followed by 3 zero padding bytes.
    const uint8_t expected24[] = {255, 255, 255, 255, 255, 255, 6, 5, 4, 0, 0, 0,  // bottom row
                                  3,   2,   1,   255, 255, 255, 255, 255, 255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bits.data(), expected24, sizeof expected24), 0);
    // A negative height asks for top-down rows.
    DibInfo quad(3, -2, 32);
    std::vector<uint8_t> top(12 * 2);
    EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 1, 5, top.data(), quad.info(), DIB_RGB_COLORS), 1)
        << "lines from the start line to the last";
    // Canvas row 1 is white, white and then (4, 5, 6) stored as 6, 5, 4, with a zero fourth byte
    // for each pixel.
    const uint8_t expected32[] = {255, 255, 255, 0, 255, 255, 255, 0, 6, 5, 4, 0};
    EXPECT_EQ(std::memcmp(top.data(), expected32, sizeof expected32), 0) << "top-down: line 1 is row 1";
    DibInfo rle(3, 2, 8);
    rle.header.biCompression = BI_RLE8;
    // RLE8 output is refused with 0.
    EXPECT_EQ(GetDIBits(canvas.dc(), canvas.bitmap(), 0, 2, bits.data(), rle.info(), DIB_RGB_COLORS), 0);
}

// CreateDIBitmap with CBM_INIT reads every depth through its colour table.
struct SourceCase {
    int bits;
    std::vector<uint8_t> row;  // one stored row of 3 pixels (bottom-up, 2 rows given the same)
};

class CreateDibitmapDepth : public testing::TestWithParam<SourceCase> {};

TEST_P(CreateDibitmapDepth, InitialisesFromTheColourTable) {
    qztest::LeakCheck leaks;
    const SourceCase &c = GetParam();
    DibInfo dib(3, 2, c.bits);
    // RGBQUAD runs blue, green, red, reserved, so {0, 0, 0xFF} is red.
    dib.colours[0] = {0, 0, 0xFF, 0};     // red
    dib.colours[1] = {0xFF, 0, 0, 0};     // blue
    dib.colours[2] = {0, 0xFF, 0, 0};     // green
    if (c.bits == 1) dib.colours[1] = {0xFF, 0, 0, 0};
    std::vector<uint8_t> bits(Stride(3, c.bits) * 2, 0);
    // Only the bottom row is given. At 1 bit, 0x40 = 01000000 gives indices 0, 1, 0, which read as
    // red, blue, red; hence the third expected colour for 1 bit. At 4 and 8 bits the indices are
    // 0, 1, 2, and at 24 bits the pixels are the same three colours directly.
    std::memcpy(bits.data(), c.row.data(), c.row.size());
    // The top row's first byte is set to 0xFF so that reading the wrong row would give a different
    // first pixel.
    bits[Stride(3, c.bits)] = 0xFF;  // the top row's first byte differs
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, bits.data(), dib.info(), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    BITMAP description;
    GetObjectA(bitmap, sizeof description, &description);
    EXPECT_EQ(description.bmBitsPixel, 32) << "compatible with the true-colour screen";
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    COLORREF expected[3] = {RGB(255, 0, 0), RGB(0, 0, 255), c.bits == 1 ? RGB(255, 0, 0) : RGB(0, 255, 0)};
    // In the new bitmap, y = 1 is the DIB's bottom stored row.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dc, x, 1), expected[x]) << "bottom row, x " << x;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Gdi, CreateDibitmapDepth,
                         testing::Values(SourceCase{1, {0x40}}, SourceCase{4, {0x01, 0x20}},
                                         SourceCase{8, {0, 1, 2}},
                                         SourceCase{24, {0, 0, 255, 255, 0, 0, 0, 255, 0}}),
                         [](const auto &info) { return std::to_string(info.param.bits) + "Bits"; });

TEST(GdiDib, CreateDibitmapWithoutInitAndFromAMonochromeDc) {
    qztest::LeakCheck leaks;
    DibInfo dib(5, -4, 8);
    // A bitmap compatible with this DC is monochrome, and a negative height still gives a positive
    // bmHeight.
    HDC memory = CreateCompatibleDC(nullptr);  // holds the 1 x 1 monochrome bitmap
    HBITMAP mono = CreateDIBitmap(memory, &dib.header, 0, nullptr, nullptr, DIB_RGB_COLORS);
    BITMAP b;
    GetObjectA(mono, sizeof b, &b);
    EXPECT_EQ(b.bmWidth, 5);
    EXPECT_EQ(b.bmHeight, 4);
    EXPECT_EQ(b.bmBitsPixel, 1);
    DeleteObject(mono);
    DeleteDC(memory);
    dib.header.biWidth = 0;
    // Zero width is refused, and so is 100000 by 100000.
    EXPECT_EQ(CreateDIBitmap(nullptr, &dib.header, 0, nullptr, nullptr, 0), nullptr);
    dib.header.biWidth = 100000;
    dib.header.biHeight = 100000;
    EXPECT_EQ(CreateDIBitmap(nullptr, &dib.header, 0, nullptr, nullptr, 0), nullptr) << "too large";
}

// White, black, white, white: halved, BLACKONWHITE keeps the black line
// that COLORONCOLOR drops; doubled, both repeat each pixel.
TEST(GdiDib, StretchModesShrinkAndGrow) {
    qztest::LeakCheck leaks;
    DibInfo dib(4, 1, 24);
    // White, black, white and white, in blue, green, red order.
    uint8_t bits[12] = {255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    struct Case {
        int mode, width;
        const char *expected;
    } cases[] = {{BLACKONWHITE, 2, "#."}, {COLORONCOLOR, 2, ".."}, {BLACKONWHITE, 8, "..##...."},
                 {COLORONCOLOR, 8, "..##...."}, {COLORONCOLOR, -4, "..#."}};
    for (const Case &c : cases) {
        Canvas canvas(8, 1);
        SetStretchBltMode(canvas.dc(), c.mode);
        // A negative width mirrors the image leftward from x, so starting at 4 fills columns 0 to
        // 3.
        int x = c.width < 0 ? 4 : 0;
        EXPECT_EQ(StretchDIBits(canvas.dc(), x, 0, c.width, 1, 0, 0, 4, 1, bits, dib.info(), DIB_RGB_COLORS, SRCCOPY), 1);
        // Only the columns the stretch covered are compared.
        EXPECT_EQ(canvas.Rows()[0].substr(0, size_t(std::abs(c.width))), c.expected) << c.mode << " " << c.width;
    }
}

TEST(GdiDib, StretchOntoAMonochromeBitmapAndFromBottomUpRows) {
    qztest::LeakCheck leaks;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(dc, mono);
    DibInfo dib(2, 2, 4);
    dib.colours[0] = {0, 0, 0, 0};
    dib.colours[1] = {0xF0, 0xF0, 0xF0, 0};
    dib.colours[2] = {0x20, 0x20, 0xFF, 0};  // red: nearer black
    // At 4 bits the stride is 4 bytes. The bottom row 0x12 gives light then red, and the top row
    // 0x01 gives black then light.
    uint8_t bits[8] = {0x12, 0, 0, 0, 0x01, 0, 0, 0};  // bottom row: light, red; top row: black, light
    SetStretchBltMode(dc, BLACKONWHITE);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, dib.info(), DIB_RGB_COLORS, SRCCOPY), 2);
    // Light maps to white and red maps to black, so the pixels are (0, 0) black, (1, 0) white, (0,
    // 1) white and (1, 1) black.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    // Any raster operation other than SRCCOPY is refused with 0.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, dib.info(), DIB_RGB_COLORS, 0x00EE0086), 0)
        << "only SRCCOPY";
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}

// Palettes: created, read back, selected; the true-colour display
// realises nothing and has no system palette.
TEST(GdiPalette, CreateReadSelectRealise) {
    qztest::LeakCheck leaks;
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto *log = reinterpret_cast<LOGPALETTE *>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = 256;
    // Entry i is red i, green 255 - i and blue i / 2, so RGB(100, 155, 50) matches entry 100
    // exactly.
    for (int i = 0; i < 256; ++i) log->palPalEntry[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
    HPALETTE palette = CreatePalette(log);
    ASSERT_NE(palette, nullptr);
    WORD count = 0;
    // GetObject on a palette writes its entry count as one WORD and answers 2 bytes.
    EXPECT_EQ(GetObjectA(palette, sizeof count, &count), 2);
    EXPECT_EQ(count, 256);
    PALETTEENTRY entries[300];
    // Asking for 20 entries from 250 gives only the 6 that exist, 250 to 255, and starting at 256
    // gives none.
    EXPECT_EQ(GetPaletteEntries(palette, 250, 20, entries), 6u);
    EXPECT_EQ(entries[0].peRed, 250);
    EXPECT_EQ(GetPaletteEntries(palette, 256, 1, entries), 0u);
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(100, 155, 50)), 100u);
    HPALETTE standard = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // The stock default palette has 20 entries, even when 300 are asked for.
    EXPECT_EQ(GetPaletteEntries(standard, 0, 300, entries), 20u);
    EXPECT_EQ(entries[8].peRed, 0xc0);
    EXPECT_EQ(entries[8].peGreen, 0xdc);

    HDC screen = GetDC(nullptr);
    // Each select answers the palette it replaces, first the stock one, then this one.
    EXPECT_EQ(SelectPalette(screen, palette, FALSE), standard);
    EXPECT_EQ(RealizePalette(screen), 0u);
    EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 0u);
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 0);
    EXPECT_EQ(SelectPalette(screen, standard, FALSE), palette);
    ReleaseDC(nullptr, screen);

    // Recording the palette's selection writes create, select and realise records into the
    // metafile.
    HDC recorder = CreateMetaFileA(nullptr);
    SelectPalette(recorder, palette, FALSE);
    RealizePalette(recorder);
    SelectPalette(recorder, standard, FALSE);
    // The palette is deselected from the recorder by now, so deleting it succeeds.
    EXPECT_TRUE(DeleteObject(palette));
    HMETAFILE mf = CloseMetaFile(recorder);
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data());
    // Reads 16-bit word i, little-endian.
    auto word = [&](size_t i) { return uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    // After the 9-word header, each record has a 2-word size and then its function word, so the
    // create-palette function is at 9 + 2, with its version at 9 + 3 and its count at 9 + 4.
    EXPECT_EQ(word(9 + 2), META_CREATEPALETTE);
    EXPECT_EQ(word(9 + 4), 256) << "entry count";
    // The create record is 3 words of size and function, 2 words of version and count, and 256
    // entries of 4 bytes, or 512 words.
    size_t next = 9 + 3 + 2 + 512;
    EXPECT_EQ(word(next + 2), META_SELECTPALETTE);
    // The select record takes 4 words: size, function and one handle index. So the realise
    // record's function is at next + 4 + 2.
    EXPECT_EQ(word(next + 4 + 2), META_REALIZEPALETTE);
    Canvas canvas(2, 2);
    // The recorded palette records must play back onto a true-colour canvas.
    EXPECT_TRUE(PlayMetaFile(canvas.dc(), mf));
    DeleteMetaFile(mf);
}

}  // namespace
