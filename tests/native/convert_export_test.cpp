// ConvertDxf: the request record (sizes, values), the classic look equal
// to the classic exports byte for byte, sizes, fit and background of the
// bitmaps, the white metafile, progress with user data and stopping.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "render_support.h"

namespace {

using qztest::EntitiesDrawing;

// A caller's drawing in a locked global block.
class Stream {
public:
    // The block stays locked for the Stream's lifetime, so data() points into a global block. The
    // destructor unlocks before freeing. Copying is deleted so no block is freed twice.
    explicit Stream(const std::string &bytes) : size_(DWORD(bytes.size())) {
        block_ = qztest::MakeBlock(bytes, 1);
        data_ = GlobalLock(block_);
    }
    ~Stream() {
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    const void *data() const { return data_; }
    DWORD size() const { return size_; }

private:
    HGLOBAL block_;
    void *data_;
    DWORD size_;
};

QzdxfConvertRequest Request(int output) {
    // Every field starts at zero. size is set to the full record this test was built with, and
    // only the output kind is chosen.
    QzdxfConvertRequest r{};
    r.size = sizeof r;
    r.output = output;
    return r;
}

// A null path makes ConvertDxf read the drawing from memory.
int Convert(const Stream &s, QzdxfConvertRequest &r) { return ConvertDxf(nullptr, s.data(), s.size(), &r); }

// The bitmap's pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> Pixels(HBITMAP bitmap) {
    // GetDIBits is asked for 32-bit rows with a negative height, which gives top-down order, so
    // index y * width + x is row y from the top. The top byte is masked off so pixels compare as
    // 0x00RRGGBB.
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS),
              bm.bmHeight);
    ReleaseDC(nullptr, screen);
    for (auto &p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// Copies the whole block, as long as GlobalSize reports it.
std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    std::vector<uint8_t> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// Lines of several colours, a circle, an arc, a polyline and a text: what
// the classic look must reproduce exactly.
std::string MixedDrawing() {
    return EntitiesDrawing({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "75"},
                            {0, "LINE"}, {62, "1"}, {10, "0"}, {20, "75"}, {11, "100"}, {21, "75"},
                            {0, "CIRCLE"}, {62, "3"}, {10, "50"}, {20, "37"}, {40, "20"},
                            {0, "ARC"}, {62, "5"}, {10, "20"}, {20, "20"}, {40, "10"}, {50, "0"}, {51, "120"},
                            {0, "POLYLINE"}, {66, "1"}, {62, "2"},
                            {0, "VERTEX"}, {10, "10"}, {20, "60"},
                            {0, "VERTEX"}, {10, "90"}, {20, "10"},
                            {0, "SEQEND"},
                            {0, "TEXT"}, {10, "5"}, {20, "5"}, {40, "6"}, {1, "qzdxf"}});
}

// Two lines at the top (red) and bottom (colour 7) of a 4:3 drawing.
std::string WideDrawing() {
    return EntitiesDrawing({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "0"},
                            {0, "LINE"}, {62, "1"}, {10, "0"}, {20, "75"}, {11, "100"}, {21, "75"}});
}

// Metafiles are compared by their bytes. Bitmaps are compared by their pixels and palette entries,
// since the handles differ. DIBs are compared by their blocks at each depth and dither.
TEST(ConvertDxf, ClassicLookEqualsTheClassicExports) {
    qztest::LeakCheck leaks;
    Stream s(MixedDrawing());
    {
        HMETAFILE classic = nullptr;
        ASSERT_EQ(readdxftowmfstream(s.data(), s.size(), &classic, nullptr, 0), 1);
        QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE);
        ASSERT_EQ(Convert(s, r), 1);
        EXPECT_EQ(qztest::MetafileBytes(r.metafile), qztest::MetafileBytes(classic));
        DeleteMetaFile(classic);
        DeleteMetaFile(r.metafile);
    }
    {
        HBITMAP classic = nullptr;
        HPALETTE classicPalette = nullptr;
        ASSERT_EQ(readdxftoddbstream(s.data(), s.size(), 0, 0, &classic, &classicPalette, nullptr, 0), 1);
        QzdxfConvertRequest r = Request(QZDXF_OUTPUT_BITMAP);
        ASSERT_EQ(Convert(s, r), 1);
        EXPECT_EQ(Pixels(r.bitmap), Pixels(classic));
        PALETTEENTRY a[256], b[256];
        // Both palettes must report the same number of entries before their contents are compared.
        ASSERT_EQ(GetPaletteEntries(r.palette, 0, 256, a), GetPaletteEntries(classicPalette, 0, 256, b));
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
        for (HGDIOBJ o : {HGDIOBJ(classic), HGDIOBJ(classicPalette), HGDIOBJ(r.bitmap), HGDIOBJ(r.palette)})
            DeleteObject(o);
    }
    short w, h, infoBits;
    ASSERT_EQ(getdxfinfostream(s.data(), s.size(), &w, &h, &infoBits), 1);
    // Both entity sets must report the classic info, and an info request hands out no metafile.
    for (int entities : {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) {
        QzdxfConvertRequest info = Request(QZDXF_OUTPUT_INFO);
        info.entities = entities;
        ASSERT_EQ(Convert(s, info), 1);
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        EXPECT_EQ(info.bitsPerPixel, infoBits);
        EXPECT_EQ(info.metafile, nullptr);
    }
    for (int bits : {0, 1, 4, 8, 24}) {
        for (int dither : {0, 1}) {
            HGLOBAL classic = nullptr;
            // A request depth of 0 is compared with the classic export at the drawing's own depth
            // from getdxfinfostream.
            ASSERT_EQ(readdxftodibstream(s.data(), s.size(), bits ? bits : infoBits, dither, &classic,
                                         nullptr, 0), 1);
            QzdxfConvertRequest r = Request(QZDXF_OUTPUT_DIB);
            r.bitsPerPixel = bits;
            r.dither = dither;
            ASSERT_EQ(Convert(s, r), 1);
            EXPECT_EQ(BlockBytes(r.dib), BlockBytes(classic)) << bits << " bits, dither " << dither;
            GlobalFree(classic);
            GlobalFree(r.dib);
        }
    }
}

TEST(ConvertDxf, FromAPathAsFromMemory) {
    qztest::LeakCheck leaks;
    const std::string path = qztest::Fixture("capture_colours.dxf");
    Stream s(qztest::ReadFile(path));
    // Each entity set must give the same metafile whether the drawing comes from a path or from
    // memory. The default request must also match readdxftowmf from the same path.
    for (int entities : {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) {
        QzdxfConvertRequest a = Request(QZDXF_OUTPUT_METAFILE), b = a;
        a.entities = b.entities = entities;
        ASSERT_EQ(ConvertDxf(path.c_str(), nullptr, 0, &a), 1);
        ASSERT_EQ(Convert(s, b), 1);
        EXPECT_EQ(qztest::MetafileBytes(a.metafile), qztest::MetafileBytes(b.metafile));
        DeleteMetaFile(a.metafile);
        DeleteMetaFile(b.metafile);
    }
    HMETAFILE classic = nullptr;
    ASSERT_EQ(readdxftowmf(path.c_str(), &classic, nullptr, 0), 1);
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE);
    ASSERT_EQ(ConvertDxf(path.c_str(), nullptr, 0, &r), 1);
    EXPECT_EQ(qztest::MetafileBytes(r.metafile), qztest::MetafileBytes(classic));
    DeleteMetaFile(classic);
    DeleteMetaFile(r.metafile);
}

// The classic look over the corpus: the same metafile as the classic export.
TEST(ConvertDxf, ClassicMetafilesOfTheCorpus) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    for (const std::string &path : qztest::CorpusDrawings()) {
        HMETAFILE classic = nullptr;
        // ConvertDxf must return whatever the classic export returns. Only successful pairs are
        // compared and freed.
        const int expected = readdxftowmf(path.c_str(), &classic, nullptr, 0);
        QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE);
        ASSERT_EQ(ConvertDxf(path.c_str(), nullptr, 0, &r), expected) << path;
        if (expected != 1) continue;
        EXPECT_EQ(qztest::MetafileBytes(r.metafile), qztest::MetafileBytes(classic)) << path;
        DeleteMetaFile(classic);
        DeleteMetaFile(r.metafile);
    }
}

TEST(ConvertDxf, RefusesBadRequestsAndHandsNothingOut) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    struct Case {
        const char *what;
        void (*change)(QzdxfConvertRequest &);
    };
    // Each case changes one field of an otherwise valid DIB request.
    const Case cases[] = {
        {"size below the first version", [](QzdxfConvertRequest &r) { r.size = QZDXF_CONVERT_REQUEST_V1_SIZE - 1; }},
        {"size 0", [](QzdxfConvertRequest &r) { r.size = 0; }},
        {"no output kind", [](QzdxfConvertRequest &r) { r.output = 0; }},
        {"unknown output kind", [](QzdxfConvertRequest &r) { r.output = 7; }},
        {"unknown entity set", [](QzdxfConvertRequest &r) { r.entities = 2; }},
        {"unknown fit", [](QzdxfConvertRequest &r) { r.fit = -1; }},
        {"unknown background", [](QzdxfConvertRequest &r) { r.background = 3; }},
        {"transparent background for a DIB", [](QzdxfConvertRequest &r) { r.background = QZDXF_BACKGROUND_TRANSPARENT; }},
        {"RGBA pixels of 24 bits", [](QzdxfConvertRequest &r) { r.output = QZDXF_OUTPUT_RGBA, r.bitsPerPixel = 24; }},
        {"32-bit DIB of 8 bits", [](QzdxfConvertRequest &r) { r.output = QZDXF_OUTPUT_DIB32, r.bitsPerPixel = 8; }},
        {"RGBA pixels too many", [](QzdxfConvertRequest &r) { r.output = QZDXF_OUTPUT_RGBA, r.width = r.height = 20000; }},
        {"16 bits", [](QzdxfConvertRequest &r) { r.bitsPerPixel = 16; }},
        {"negative width", [](QzdxfConvertRequest &r) { r.width = -1; }},
        {"height over the limit", [](QzdxfConvertRequest &r) { r.height = QZDXF_CONVERT_MAX_SIDE + 1; }},
        {"too many pixels", [](QzdxfConvertRequest &r) { r.width = r.height = 20000; }},
    };
    for (const Case &c : cases) {
        QzdxfConvertRequest r = Request(QZDXF_OUTPUT_DIB);
        c.change(r);
        // Pointing dib at the request itself gives a non-null marker. The call may clear it or
        // leave it; anything else means a half-made result was handed out.
        r.dib = HGLOBAL(&r);  // results are cleared or left, never half-made
        EXPECT_EQ(Convert(s, r), -1) << c.what;
        // Only the low byte of the last error is compared.
        EXPECT_EQ(GetDxfLastError() & 0xFF, unsigned(QZDXF_ERR_BAD_REQUEST)) << c.what;
        EXPECT_TRUE(r.dib == nullptr || r.dib == HGLOBAL(&r)) << c.what;
    }
    // A null request is refused too. The formatted text then carries the "DXF: " prefix before the
    // bad-request text.
    EXPECT_EQ(ConvertDxf(nullptr, s.data(), s.size(), nullptr), -1);
    char text[128];
    FormatDxfLastError(text, sizeof text);
    EXPECT_STREQ(text, "DXF: " QZDXF_TEXT_BAD_REQUEST);
}

// A later, larger record: the fields this library does not know are
// ignored; an older, smaller one of the first version is complete.
TEST(ConvertDxf, AcceptsLargerRecords) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    struct Larger {
        QzdxfConvertRequest known;
        unsigned char later[32];
    } larger;
    // Filling the whole record with 0x5A before writing the known part means any write past the
    // known fields would show in later.
    std::memset(&larger, 0x5A, sizeof larger);
    larger.known = Request(QZDXF_OUTPUT_METAFILE);
    larger.known.size = sizeof larger;
    larger.known.progress = nullptr;
    ASSERT_EQ(Convert(s, larger.known), 1);
    DeleteMetaFile(larger.known.metafile);
    // The 32 trailing bytes must still be 0x5A.
    EXPECT_EQ(std::memcmp(larger.later, std::string(32, '\x5A').data(), 32), 0) << "left alone";
}

TEST(ConvertDxf, MissingSourcesFailWithAReason) {
    qztest::LeakCheck leaks;
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE);
    static const char notGlobal[] = "  0\nEOF\n";
    // Memory that is not a global block is refused as unopenable, as are null data and a path that
    // does not exist. The request's metafile stays null.
    EXPECT_EQ(ConvertDxf(nullptr, notGlobal, sizeof notGlobal, &r), -1);
    EXPECT_EQ(GetDxfLastError() & 0xFF, unsigned(QZDXF_ERR_CANNOT_OPEN));
    EXPECT_EQ(ConvertDxf(nullptr, nullptr, 0, &r), -1);
    EXPECT_EQ(ConvertDxf("/nonexistent/x.dxf", nullptr, 0, &r), -1);
    EXPECT_EQ(GetDxfLastError() & 0xFF, unsigned(QZDXF_ERR_CANNOT_OPEN));
    EXPECT_EQ(r.metafile, nullptr);
}

// These values are in the 0x00RRGGBB form that Pixels returns.
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

// The rows of a column that hold the colour.
std::vector<int> RowsOf(const std::vector<uint32_t> &pixels, int width, int column, uint32_t colour) {
    // The index starts at the column and steps by the width, and the row is index / width. With
    // width 1 and column 0 it returns the index of every matching pixel, which the red check below
    // relies on.
    std::vector<int> rows;
    for (size_t i = size_t(column); i < pixels.size(); i += size_t(width))
        if (pixels[i] == colour) rows.push_back(int(i / size_t(width)));
    return rows;
}

// Where the two lines of the wide drawing land in bitmaps of several
// sizes, fits and backgrounds, in both entity sets. The classic set goes
// through the metafile, whose window leaves a margin of up to 2 percent
// right and below the drawing; the modern set maps the drawing onto the
// pixels exactly.
TEST(ConvertDxf, BitmapSizeFitAndBackground) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    struct Case {
        int width, height, fit, background;
        int wantWidth, wantHeight;
        int topRow, bottomRow;  // rows of the red and the colour 7 line, mid picture
        int firstColumn;        // where the lines start
    };
    // Keep-aspect centres the 4:3 drawing. At 300x100 it is about 133 wide, leaving (300 - 133) /
    // 2 = 83 columns. At 100x300 it is 75 rows tall, so its top is at (300 - 75) / 2 = 112 and its
    // bottom at 186. A zero side follows the drawing: 400 wide gives 300 high, and 150 high gives
    // 200 wide.
    const Case cases[] = {
        {300, 100, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_BLACK, 300, 100, 0, 99, 0},
        {300, 100, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_BLACK, 300, 100, 0, 99, 83},
        {300, 100, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_WHITE, 300, 100, 0, 99, 83},
        {100, 300, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_WHITE, 100, 300, 112, 186, 0},
        {400, 0, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_WHITE, 400, 300, 0, 299, 0},
        {0, 150, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_BLACK, 200, 150, 0, 149, 0},
    };
    for (int entities : {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) {
        for (const Case &c : cases) {
            QzdxfConvertRequest r = Request(QZDXF_OUTPUT_BITMAP);
            r.entities = entities;
            r.width = c.width;
            r.height = c.height;
            r.fit = c.fit;
            r.background = c.background;
            ASSERT_EQ(Convert(s, r), 1);
            const auto pixels = Pixels(r.bitmap);
            DeleteObject(r.bitmap);
            DeleteObject(r.palette);
            const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                      " fit " + std::to_string(c.fit) + " background " +
                                      std::to_string(c.background) + " entities " + std::to_string(entities);
            ASSERT_EQ(pixels.size(), size_t(c.wantWidth) * size_t(c.wantHeight)) << where;
            // The classic set is allowed 1 plus 2 percent of the larger side. At 300x100 that is
            // 7, while the modern set must be exact.
            const int slack = entities == QZDXF_ENTITIES_MODERN ? 0 : 1 + std::max(c.wantWidth, c.wantHeight) / 50;
            const uint32_t ground = c.background == QZDXF_BACKGROUND_WHITE ? kWhite : kBlack;
            // Colour 7 is drawn in the colour opposite the background.
            const uint32_t seven = c.background == QZDXF_BACKGROUND_WHITE ? kBlack : kWhite;
            const int mid = c.wantWidth / 2;
            const auto red = RowsOf(pixels, c.wantWidth, mid, kRed);
            const auto sevens = RowsOf(pixels, c.wantWidth, mid, seven);
            ASSERT_EQ(red.size(), 1u) << where;
            EXPECT_NEAR(red[0], c.topRow, slack) << where;
            if (entities == QZDXF_ENTITIES_MODERN) {
                ASSERT_EQ(sevens.size(), 1u) << where;
                EXPECT_NEAR(sevens[0], c.bottomRow, slack) << where;
            } else {
                // The metafile's window ends on the drawing's lower edge,
                // which the player may round one row past the bitmap.
                ASSERT_LE(sevens.size(), 1u) << where;
                if (!sevens.empty()) EXPECT_NEAR(sevens[0], c.bottomRow, slack) << where;
            }
            // Every other row of the middle column must be background: the full height minus the
            // red row and any colour-7 row.
            EXPECT_EQ(RowsOf(pixels, c.wantWidth, mid, ground).size(), size_t(c.wantHeight) - 1 - sevens.size())
                << where;
            // With width 1, RowsOf gives the flat index of every red pixel. The first index mod
            // the width is the column where the top line starts.
            const auto redRow = RowsOf(pixels, 1, 0, kRed);  // every red pixel, by index
            ASSERT_FALSE(redRow.empty()) << where;
            EXPECT_NEAR(redRow.front() % c.wantWidth, c.firstColumn, slack) << where;
        }
    }
}

// On white the metafile paints its window first and colour 7 draws black.
TEST(ConvertDxf, WhiteMetafilePaintsItsWindow) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    // On white, exactly one rectangle with a white brush paints the window. Then there are two
    // LINETO calls, with colour 7 drawn black.
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE);
    r.background = QZDXF_BACKGROUND_WHITE;
    r.entities = QZDXF_ENTITIES_MODERN;
    ASSERT_EQ(Convert(s, r), 1);
    const auto calls = qztest::ReadCalls(qztest::MetafileBytes(r.metafile));
    DeleteMetaFile(r.metafile);
    const auto rects = qztest::OnlyCalls(calls, {META_RECTANGLE});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].brushColour, RGB(255, 255, 255));
    const auto lines = qztest::OnlyCalls(calls, {META_LINETO});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].penColour, RGB(0, 0, 0)) << "colour 7 on white";
    EXPECT_EQ(lines[1].penColour, RGB(255, 0, 0));
}

#ifdef QZDXF_HAVE_CAIRO
// One pixel of RGBA or 32-bit DIB output as R, G, B, A (the DIB's alpha is
// premultiplied, which changes nothing for the opaque or empty pixels
// looked at here).
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &out, const Rgba &p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// RGBA output is stored top-down as R, G, B, A. A DIB32 block has its header first and stores rows
// bottom-up (row height - 1 - y) as B, G, R, A.
Rgba PixelAt(const std::vector<uint8_t> &block, int output, int width, int height, int x, int y) {
    if (output == QZDXF_OUTPUT_RGBA) {
        const uint8_t *p = block.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }
    const uint8_t *p = block.data() + sizeof(BITMAPINFOHEADER) + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return Rgba{p[2], p[1], p[0], p[3]};
}

// The wide drawing as 32-bit pixels: the size asked (or followed from the
// drawing and written back), its two lines on the rows the bitmap of the
// same request puts them, in their exact colours (the lines lie on pixel
// centres), the background around them, and alpha 0 where nothing is
// drawn on none.
TEST(ConvertDxf, PixelsSizeBackgroundAndExactColours) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    constexpr Rgba kRedLine{255, 0, 0, 255}, kBlackLine{0, 0, 0, 255}, kWhiteLine{255, 255, 255, 255};
    constexpr Rgba kWhiteGround{255, 255, 255, 255}, kBlackGround{0, 0, 0, 255}, kNothing{0, 0, 0, 0};
    struct Case {
        int output, entities, width, height, fit, background;
        int wantWidth, wantHeight;
        int topRow, bottomRow;  // of the red and the colour 7 line
        Rgba seven, ground;
    };
    // The 101x302 case leaves letterboxes above and below the lines. A request of 0x0 takes
    // 800x600.
    const Case cases[] = {
        {QZDXF_OUTPUT_RGBA, QZDXF_ENTITIES_MODERN, 300, 100, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_WHITE, 300, 100, 0, 99, kBlackLine, kWhiteGround},
        {QZDXF_OUTPUT_DIB32, QZDXF_ENTITIES_MODERN, 300, 100, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_WHITE, 300, 100, 0, 99, kBlackLine, kWhiteGround},
        {QZDXF_OUTPUT_RGBA, QZDXF_ENTITIES_MODERN, 300, 100, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_BLACK, 300, 100, 0, 99, kWhiteLine, kBlackGround},
        {QZDXF_OUTPUT_DIB32, QZDXF_ENTITIES_CLASSIC, 300, 100, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_BLACK, 300, 100, 0, 99, kWhiteLine, kBlackGround},
        {QZDXF_OUTPUT_RGBA, QZDXF_ENTITIES_MODERN, 300, 100, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_TRANSPARENT, 300, 100, 0, 99, kBlackLine, kNothing},
        {QZDXF_OUTPUT_DIB32, QZDXF_ENTITIES_MODERN, 101, 302, QZDXF_FIT_KEEP_ASPECT, QZDXF_BACKGROUND_TRANSPARENT, 101, 302, 113, 188, kBlackLine, kNothing},
        {QZDXF_OUTPUT_RGBA, QZDXF_ENTITIES_MODERN, 400, 0, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_WHITE, 400, 300, 0, 299, kBlackLine, kWhiteGround},
        {QZDXF_OUTPUT_DIB32, QZDXF_ENTITIES_MODERN, 0, 0, QZDXF_FIT_STRETCH, QZDXF_BACKGROUND_BLACK, 800, 600, 0, 599, kWhiteLine, kBlackGround},
    };
    for (const Case &c : cases) {
        QzdxfConvertRequest r = Request(c.output);
        r.entities = c.entities;
        r.width = c.width;
        r.height = c.height;
        r.fit = c.fit;
        r.background = c.background;
        const std::string where = std::string(c.output == QZDXF_OUTPUT_RGBA ? "RGBA " : "DIB32 ") +
                                  std::to_string(c.width) + "x" + std::to_string(c.height) + " fit " +
                                  std::to_string(c.fit) + " background " + std::to_string(c.background) +
                                  " entities " + std::to_string(c.entities);
        ASSERT_EQ(Convert(s, r), 1) << where;
        ASSERT_NE(r.dib, nullptr) << where;
        EXPECT_EQ(r.width, c.wantWidth) << where;
        EXPECT_EQ(r.height, c.wantHeight) << where;
        const auto block = BlockBytes(r.dib);
        GlobalFree(r.dib);
        // Only a DIB32 block carries the 40-byte header. RGBA is bare pixels, 4 bytes each.
        const size_t header = c.output == QZDXF_OUTPUT_DIB32 ? sizeof(BITMAPINFOHEADER) : 0;
        ASSERT_EQ(block.size(), header + size_t(c.wantWidth) * size_t(c.wantHeight) * 4) << where;
        if (header) {
            BITMAPINFOHEADER h;
            std::memcpy(&h, block.data(), sizeof h);
            EXPECT_EQ(h.biSize, sizeof h) << where;
            EXPECT_EQ(h.biWidth, c.wantWidth) << where;
            EXPECT_EQ(h.biHeight, c.wantHeight) << where;
            EXPECT_EQ(h.biBitCount, 32) << where;
            EXPECT_EQ(h.biCompression, DWORD(BI_RGB)) << where;
            EXPECT_EQ(h.biClrUsed, 0u) << where;
        }
        const auto at = [&](int x, int y) { return PixelAt(block, c.output, c.wantWidth, c.wantHeight, x, y); };
        const int mid = c.wantWidth / 2;
        EXPECT_EQ(at(mid, c.topRow), kRedLine) << where;
        EXPECT_EQ(at(mid, c.bottomRow), c.seven) << where;
        // The row halfway between the lines and column 0 at half height must both be background.
        EXPECT_EQ(at(mid, (c.topRow + c.bottomRow) / 2), c.ground) << where;
        EXPECT_EQ(at(0, c.wantHeight / 2), c.ground) << where;
        // Two rows above the red line lie in the letterbox.
        if (c.topRow > 0) EXPECT_EQ(at(mid, c.topRow - 2), c.ground) << where << ": the letterbox above the lines";
        // Only a keep-aspect picture wider than tall has side bars. Column 2 on the red row must
        // be background there.
        if (c.fit == QZDXF_FIT_KEEP_ASPECT && c.wantWidth > c.wantHeight)
            EXPECT_EQ(at(2, c.topRow), c.ground) << where << ": the letterbox beside the lines";
    }
}
#else
// Without cairo the 32-bit pixels are refused as outputs this build cannot make.
TEST(ConvertDxf, PixelsAreRefusedWithoutCairo) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    // Each 32-bit output fails with the not-in-build error and leaves dib null.
    for (int output : {QZDXF_OUTPUT_RGBA, QZDXF_OUTPUT_DIB32}) {
        QzdxfConvertRequest r = Request(output);
        EXPECT_EQ(Convert(s, r), -1);
        EXPECT_EQ(GetDxfLastError() & 0xFF, unsigned(QZDXF_ERR_NOT_IN_BUILD));
        EXPECT_EQ(r.dib, nullptr);
    }
}
#endif

// The default stopAt is far above any percent the test expects, so Record keeps going unless
// stopAt is lowered.
struct Reports {
    std::vector<int> percents;
    int stopAt = 1000;
};

// The user data comes back as the Reports pointer, which is how the test checks it is passed
// through. Returning 0 once the percent reaches stopAt asks the conversion to stop.
int __cdecl Record(int percent, void *userData) {
    auto *reports = static_cast<Reports *>(userData);
    reports->percents.push_back(percent);
    return percent >= reports->stopAt ? 0 : 1;
}

TEST(ConvertDxf, ProgressCarriesUserDataAndCanStop) {
    qztest::LeakCheck leaks;
    qztest::Groups many;
    // 200 lines give the pass enough work to report several percents before 100.
    for (int i = 0; i < 200; ++i)
        for (const auto &g : qztest::Groups{{0, "LINE"}, {10, "0"}, {20, std::to_string(i)}, {11, "9"}, {21, "0"}})
            many.push_back(g);
    Stream s(EntitiesDrawing(many));
    std::vector<int> outputs = {QZDXF_OUTPUT_METAFILE, QZDXF_OUTPUT_BITMAP, QZDXF_OUTPUT_DIB};
#ifdef QZDXF_HAVE_CAIRO
    outputs.insert(outputs.end(), {QZDXF_OUTPUT_RGBA, QZDXF_OUTPUT_DIB32});
#endif
    for (int output : outputs) {
        for (int entities : {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) {
            Reports reports;
            QzdxfConvertRequest r = Request(output);
            r.entities = entities;
            r.progress = Record;
            r.userData = &reports;
            ASSERT_EQ(Convert(s, r), 1);
            // The pass ends at 100; a DIB's reduction reports after it.
            EXPECT_NE(std::find(reports.percents.begin(), reports.percents.end(), 100), reports.percents.end())
                << output;
            DeleteMetaFile(r.metafile);
            if (r.bitmap) DeleteObject(r.bitmap);
            if (r.palette) DeleteObject(r.palette);
            if (r.dib) GlobalFree(r.dib);

            Reports stopping;
            // Stopping at 10 must give -1 with the stopped error, make 10 the last report, and
            // leave every output handle null.
            stopping.stopAt = 10;
            QzdxfConvertRequest stopped = Request(output);
            stopped.entities = entities;
            stopped.progress = Record;
            stopped.userData = &stopping;
            EXPECT_EQ(Convert(s, stopped), -1);
            EXPECT_EQ(GetDxfLastError() & 0xFF, unsigned(QZDXF_ERR_STOPPED));
            EXPECT_EQ(stopping.percents.back(), 10);
            EXPECT_EQ(stopped.metafile, nullptr);
            EXPECT_EQ(stopped.bitmap, nullptr);
            EXPECT_EQ(stopped.palette, nullptr);
            EXPECT_EQ(stopped.dib, nullptr);
        }
    }
}

// A drawing far from the origin keeps its detail in the modern set: two
// lines 0.25 units apart at UTM magnitudes, 8 pixels apart in a bitmap
// 2 units wide, where the classic set's float coordinates merge them.
TEST(ConvertDxf, ModernBitmapsKeepDoublePrecision) {
    qztest::LeakCheck leaks;
    Stream s(EntitiesDrawing({{0, "LINE"}, {10, "500000.0"}, {20, "5000000.0"}, {11, "500002.0"}, {21, "5000000.0"},
                              {0, "LINE"}, {62, "1"}, {10, "500000.0"}, {20, "5000000.25"}, {11, "500002.0"}, {21, "5000000.25"},
                              {0, "LINE"}, {10, "500000.0"}, {20, "5000001.5"}, {11, "500002.0"}, {21, "5000001.5"}}));
    // A 65x49 bitmap gives 64 column steps over 2 units and 48 row steps over 1.5 units, both 32
    // pixels per unit. Column 32 is mid picture.
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_BITMAP);
    r.entities = QZDXF_ENTITIES_MODERN;
    r.width = 65;
    r.height = 49;
    ASSERT_EQ(Convert(s, r), 1);
    const auto pixels = Pixels(r.bitmap);
    DeleteObject(r.bitmap);
    DeleteObject(r.palette);
    // 1.5 units over 48 rows: 32 rows per unit, the red line 8 rows above the bottom.
    EXPECT_EQ(pixels[size_t(48 - 8) * 65 + 32], kRed);
    // The bottom row holds the colour-7 line at 5000000, drawn white on the default black
    // background.
    EXPECT_EQ(pixels[size_t(48) * 65 + 32], kWhite);
    // Row 44 lies between the bottom and red lines and must be background, which shows the two
    // lines did not merge.
    EXPECT_EQ(pixels[size_t(48 - 4) * 65 + 32], kBlack);
}

}  // namespace
