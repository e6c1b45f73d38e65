// Capturing bitmaps into packed DIBs (directly and through the quantiser),
// the depth changes and budget-bound bitmaps beside it, and readdxftodib
// from drawing to DIB at every depth.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dib_test_support.h"
#include "core/messages.h"
#include "render/stages.h"
#include "support.h"

namespace {

// The test picture's size: 40 by 30 pixels.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// The test picture, row y from the top: red on the left, blue above green
// on the right, a white diagonal.
unsigned ColourAt(int x, int y) {
    // The diagonal is checked first, so it wins over the regions. It only reaches x = 29, the last
    // row. (25, 5) is blue, (25, 20) is green.
    if (x == y) return 0xFFFFFF;
    if (x < kWidth / 2) return 0xFF0000;
    return y < kHeight / 2 ? 0x0000FF : 0x00FF00;
}

// Splits 0xRRGGBB into the RGB macro's order: 0x0000FF becomes RGB(0, 0, 255).
COLORREF ToColorref(unsigned rgb) { return RGB(rgb >> 16, (rgb >> 8) & 255, rgb & 255); }

// A screen-format bitmap with the test picture drawn on it.
HBITMAP DrawTestBitmap() {
    HDC screen = GetDC(nullptr);
    // A bitmap compatible with the screen DC has the screen's depth, so it goes through the
    // device-dependent path of the capture.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) SetPixel(memory, x, y, ToColorref(ColourAt(x, y)));
    // The previous bitmap is selected back before DeleteDC, so the returned bitmap is not left
    // selected into a deleted DC.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HPALETTE PaletteOf(const std::vector<PALETTEENTRY> &entries) {
    // Room for the two header words and the entries at 4 bytes each, with the header's own entry
    // slot counted in the 8.
    std::vector<unsigned char> bytes(8 + 4 * entries.size());
    auto *log = reinterpret_cast<LOGPALETTE *>(bytes.data());
    log->palVersion = 0x300;
    log->palNumEntries = WORD(entries.size());
    std::memcpy(log->palPalEntry, entries.data(), 4 * entries.size());
    return CreatePalette(log);
}

// A drawing palette whose first entries are black, red, green, blue, white.
std::vector<PALETTEENTRY> DrawingEntries() {
    std::vector<PALETTEENTRY> e(256);
    // A filler pattern that wraps in BYTE: i = 100 gives {244, 44, 76}. The first five entries are
    // then set to the pure colours.
    for (size_t i = 0; i < e.size(); ++i) e[i] = {BYTE(i * 5), BYTE(i * 3), BYTE(i * 11), 0};
    e[0] = {0, 0, 0, 0};
    e[1] = {255, 0, 0, 0};
    e[2] = {0, 255, 0, 0};
    e[3] = {0, 0, 255, 0};
    e[4] = {255, 255, 255, 0};
    return e;
}

unsigned TableColour(const dibtest::Result &r, unsigned index) {
    const RGBQUAD q = r.color(index);
    // Repacks a table entry as 0xRRGGBB, the same form as ColourAt, so they compare directly.
    return unsigned(q.rgbRed) << 16 | unsigned(q.rgbGreen) << 8 | q.rgbBlue;
}

// Pixel (x, y from the top) as a colour, through the table when there is one.
unsigned ColourOf(const dibtest::Result &r, int x, int y) {
    const BITMAPINFOHEADER h = r.header();
    // DIB rows run bottom-up, so row y from the top is stored at biHeight - 1 - y: y = 0 of 30
    // rows is stored row 29.
    const unsigned v = r.pixel(size_t(x), size_t(h.biHeight - 1 - y));
    return h.biBitCount == 24 ? v : TableColour(r, v);
}

bool Near(unsigned a, unsigned b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
}

// A handle value no call allocates. A failing call must leave it in the out place.
const HGLOBAL kUntouched = reinterpret_cast<HGLOBAL>(uintptr_t{0x5EED});

// Message boxes shown, by text.
class MessageLog {
public:
    // The handler is global, so one MessageLog at a time. The destructor clears it.
    MessageLog() { QzSetMessageBoxHandler(&Record, this); }
    ~MessageLog() { QzSetMessageBoxHandler(nullptr, nullptr); }
    std::vector<std::string> texts;

private:
    static int Record(const char *text, const char *, UINT, void *self) {
        static_cast<MessageLog *>(self)->texts.push_back(text);
        return IDOK;
    }
};

// ---- DdbToPackedDib --------------------------------------------------------------

TEST(DdbToPackedDib, EachDepthDirectlyOrThroughTheQuantiser) {
    // One requested depth and what it must give. Depths 0 and 16 come out as 4 bits, and 32 as 1
    // bit.
    struct Case {
        int16_t wanted;
        bool withPalette;  // the drawing palette's entries go to the quantiser
        int bits;
        DWORD tableEntries;
        int tolerance;  // per channel; -1: black and white, only white checked
    };
    // Palettes that hold the colours keep them exactly; a median-cut box
    // gives its cells' centre, a few steps from a saturated channel.
    const Case cases[] = {
        {24, false, 24, 0, 0},  {24, true, 24, 0, 0},    {1, false, 1, 2, -1},
        {8, true, 8, 256, 0},   {8, false, 8, 256, 4},   {4, true, 4, 16, 0},
        {4, false, 4, 16, 4},   {0, false, 4, 16, 0},    {16, false, 4, 16, 4},
        {32, false, 1, 2, -1},  // the bitmap's own depth, which has no DIB layout of its own
    };
    HBITMAP bitmap = DrawTestBitmap();
    const std::vector<PALETTEENTRY> entries = DrawingEntries();
    HPALETTE palette = PaletteOf(entries);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << (c.withPalette ? " palette" : ""));
        qztest::LeakCheck leaks;
        HGLOBAL dib = kUntouched;
        // A copy is handed over, so entries stays as it is for comparing the table.
        std::vector<PALETTEENTRY> given = entries;
        ASSERT_EQ(qz::DdbToPackedDib(bitmap, c.withPalette ? palette : nullptr, c.wanted, 0, &dib,
                                     c.withPalette ? 256 : 0, c.withPalette ? given.data() : nullptr,
                                     0, nullptr),
                  1);
        ASSERT_NE(dib, kUntouched);
        // The returned block must come back unlocked.
        EXPECT_EQ(GlobalFlags(dib) & GMEM_LOCKCOUNT, 0u);
        const dibtest::Result r = dibtest::Take(dib);
        const BITMAPINFOHEADER h = r.header();
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, kWidth);
        EXPECT_EQ(h.biHeight, kHeight);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        // GDI may state a full table as 0 colours used; the layout is the same.
        EXPECT_EQ(GetColorsInPalette(&h), c.tableEntries);
        // The stride is the row size rounded up to 4 bytes: at 1 bit, 40 pixels are 5 bytes,
        // stored in 8.
        EXPECT_EQ(h.biSizeImage, dibtest::Stride(kWidth, unsigned(c.bits)) * kHeight);
        EXPECT_GE(r.bytes.size(), r.pixelOffset() + h.biSizeImage);
        // With the drawing palette, the table must be the palette's entries, in order.
        if (c.withPalette && c.bits <= 8)
            for (unsigned i = 0; i < c.tableEntries; ++i)
                EXPECT_EQ(TableColour(r, i), unsigned(entries[i].peRed) << 16 |
                                                 unsigned(entries[i].peGreen) << 8 | entries[i].peBlue);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // At tolerance -1, only white pixels are checked, with no tolerance.
                if (c.tolerance < 0 && ColourAt(x, y) != 0xFFFFFF) continue;
                ASSERT_TRUE(Near(ColourOf(r, x, y), ColourAt(x, y), std::max(c.tolerance, 0)))
                    << std::hex << ColourOf(r, x, y) << " at " << std::dec << x << "," << y;
            }
    }
    DeleteObject(palette);
    DeleteObject(bitmap);
}

TEST(DdbToPackedDib, MonochromeBitmapsGiveOneBitDirectly) {
    qztest::LeakCheck leaks;
    // 8 pixels fill one byte per row. Rows are padded to a word, so 0xF0 is row 0, with its left
    // four pixels set, and 0x0F is row 1.
    const unsigned char rows[4] = {0xF0, 0x00, 0x0F, 0x00};  // 8 x 2, word-aligned rows
    HBITMAP mono = CreateBitmap(8, 2, 1, 1, rows);
    for (const int16_t wanted : {1, 8}) {
        HGLOBAL dib = nullptr;
        ASSERT_EQ(qz::DdbToPackedDib(mono, nullptr, wanted, 0, &dib, 0, nullptr, 0, nullptr), 1);
        const dibtest::Result r = dibtest::Take(dib);
        EXPECT_EQ(r.header().biBitCount, wanted);
        // The 8-bit result gets the same 4-step tolerance as the quantised cases above.
        const int tolerance = wanted == 1 ? 0 : 4;
        for (int x = 0; x < 8; ++x) {
            EXPECT_TRUE(Near(ColourOf(r, x, 0), x < 4 ? 0xFFFFFFu : 0u, tolerance)) << x;
            EXPECT_TRUE(Near(ColourOf(r, x, 1), x < 4 ? 0u : 0xFFFFFFu, tolerance)) << x;
        }
    }
    DeleteObject(mono);
}

TEST(DdbToPackedDib, FailuresAreReportedAndLeaveNothing) {
    qztest::LeakCheck leaks;
    HBITMAP bitmap = DrawTestBitmap();
    struct Case {
        const char *name;
        HBITMAP bitmap;
        long failAllocation, failGdiObject;
        int16_t colors;  // with no entries: the quantiser refuses
        int16_t wanted;
        int status;
        const char *text;
    };
    HDC screen = GetDC(nullptr);
    // Made and deleted at once, so its handle is stale when passed below.
    HBITMAP deleted = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    DeleteObject(deleted);
    const Case cases[] = {
        {"no bitmap", nullptr, 0, 0, 0, 24, -100, QZ_TEXT_GETDIBITS_FAILED},
        {"deleted bitmap", deleted, 0, 0, 0, 24, -100, QZ_TEXT_GETDIBITS_FAILED},
        {"no screen DC", bitmap, 0, 1, 0, 24, -100, QZ_TEXT_GETDIBITS_FAILED},
        {"no block", bitmap, 1, 0, 0, 24, -86, QZ_TEXT_NO_DIB_MEMORY},
        {"no block for 8 bits", bitmap, 1, 0, 0, 8, -86, QZ_TEXT_NO_DIB_MEMORY},
        {"quantiser refuses", bitmap, 0, 0, 5, 8, -102, QZ_TEXT_REDUCE_FAILED},
    };
    for (const Case &c : cases) {
        // Each case is run with show 0 and show 1. Only show 1 may produce a box.
        for (const int16_t show : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " show " << show);
            MessageLog log;
            HGLOBAL dib = kUntouched;
            QzFailAllocationAfter(c.failAllocation);
            QzFailGdiObjectAfter(c.failGdiObject);
            EXPECT_EQ(qz::DdbToPackedDib(c.bitmap, nullptr, c.wanted, 0, &dib, c.colors, nullptr,
                                         show, nullptr),
                      c.status);
            QzFailAllocationAfter(0);
            QzFailGdiObjectAfter(0);
            EXPECT_EQ(dib, kUntouched);
            if (show == 1) {
                ASSERT_FALSE(log.texts.empty());
                EXPECT_EQ(log.texts.back(), c.text);
            } else {
                EXPECT_TRUE(log.texts.empty());
            }
        }
    }
    // With no place to put the result, the call reports -86.
    EXPECT_EQ(qz::DdbToPackedDib(bitmap, nullptr, 24, 0, nullptr, 0, nullptr, 0, nullptr), -86)
        << "no out place";
    // Out of memory at every allocation of the quantiser's path in turn.
    for (long n = 1; n < 40; ++n) {
        HGLOBAL dib = kUntouched;
        QzFailAllocationAfter(n);
        const int status = qz::DdbToPackedDib(bitmap, nullptr, 8, 1, &dib, 0, nullptr, 0, nullptr);
        QzFailAllocationAfter(0);
        if (status == 1) {
            GlobalFree(dib);
            break;
        }
        // Every failure along the quantiser's path is out of memory or a refusal, and hands
        // nothing out.
        EXPECT_TRUE(status == -86 || status == -102) << n;
        EXPECT_EQ(dib, kUntouched) << n;
    }
    DeleteObject(bitmap);
}

TEST(DdbToPackedDib, TheQuantiserReportsThroughTheCallback) {
    // Static, because a lambda with no captures can become the plain function pointer
    // ProgressCallback takes.
    static std::vector<int> reports;
    static short answer;
    const ProgressCallback record = [](int percent) -> short {
        reports.push_back(percent);
        return answer;
    };
    HBITMAP bitmap = DrawTestBitmap();
    // A callback answer of 1 lets the quantiser go on. 0 stops it.
    for (const short a : {1, 0}) {
        qztest::LeakCheck leaks;
        reports.clear();
        answer = a;
        HGLOBAL dib = nullptr;
        ASSERT_EQ(qz::DdbToPackedDib(bitmap, nullptr, 8, 0, &dib, 0, nullptr, 0, record), 1);
        const dibtest::Result r = dibtest::Take(dib);
        ASSERT_FALSE(reports.empty());
        // The quantiser's first report is 33 percent.
        EXPECT_EQ(reports.front(), 33);
        if (a == 0) {
            EXPECT_EQ(reports.size(), 1u) << "stops at the first report";
            const std::string pixels = r.bytes.substr(r.pixelOffset(), r.header().biSizeImage);
            // When it is stopped at once, the call still returns 1, with all pixel bytes zero.
            EXPECT_EQ(pixels, std::string(pixels.size(), '\0'));
        }
    }
    DeleteObject(bitmap);
}

// ---- readdxftodib --------------------------------------------------------------

// The colours a DIB shows.
std::set<unsigned> ColoursIn(const dibtest::Result &r) {
    // Only every third row and column is sampled, which is enough to find each region's colour.
    std::set<unsigned> seen;
    const BITMAPINFOHEADER h = r.header();
    for (int y = 0; y < h.biHeight; y += 3)
        for (int x = 0; x < h.biWidth; x += 3) seen.insert(ColourOf(r, x, y));
    return seen;
}

TEST(ReadDxfToDib, FixtureAtEveryDepthFileAndStream) {
    const std::string path = qztest::Fixture("capture_colours.dxf");
    const std::string bytes = qztest::ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    struct Case {
        int wanted, dither, bits;
    };
    // A requested depth of 0 gives 4 bits, as with DdbToPackedDib.
    const Case cases[] = {{24, 0, 24}, {1, 0, 1}, {8, 0, 8}, {8, 1, 8},
                          {4, 0, 4},   {4, 1, 4}, {0, 0, 4}};
    for (const Case &c : cases) {
        for (const bool stream : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.wanted << " bits, dither " << c.dither
                                            << (stream ? ", stream" : ", file"));
            qztest::LeakCheck leaks;
            HGLOBAL dib = kUntouched;
            int status = 0;
            if (stream) {
                HGLOBAL source = qztest::MakeBlock(bytes);
                const void *data = GlobalLock(source);
                status = readdxftodibstream(data, DWORD(bytes.size()), c.wanted, c.dither, &dib,
                                            nullptr, 0);
                GlobalUnlock(source);
                GlobalFree(source);
            } else {
                status = readdxftodib(path.c_str(), c.wanted, c.dither, &dib, nullptr, 0);
            }
            ASSERT_EQ(status, 1);
            const dibtest::Result r = dibtest::Take(dib);
            EXPECT_EQ(r.header().biWidth, 800);
            EXPECT_EQ(r.header().biHeight, 600);
            EXPECT_EQ(r.header().biBitCount, c.bits);
            const std::set<unsigned> seen = ColoursIn(r);
            EXPECT_TRUE(seen.count(0xFFFFFF)) << "colour 7 draws white";
            // Only undithered results at 4 bits or more are required to hold the pure colours.
            if (c.bits >= 4 && c.dither == 0) {
                // Colours 1, 2, 3 and 5 are in the first 16 of the drawing palette.
                for (unsigned want : {0xFF0000u, 0xFFFF00u, 0x00FF00u, 0x0000FFu})
                    EXPECT_TRUE(seen.count(want)) << std::hex << want;
            }
        }
    }
}

TEST(ReadDxfToDib, FailuresHandNothingOver) {
    qztest::LeakCheck leaks;
    const std::string path = qztest::Fixture("capture_colours.dxf");
    HGLOBAL dib = kUntouched;
    // A missing file returns -1 and leaves the out place alone.
    EXPECT_EQ(readdxftodib("/nonexistent/drawing.dxf", 8, 0, &dib, nullptr, 0), -1);
    EXPECT_EQ(dib, kUntouched);
    // Every allocation and GDI object in turn failing: success or nothing.
    for (const bool gdi : {false, true}) {
        for (long n = 1; n < 400; ++n) {
            dib = kUntouched;
            (gdi ? QzFailGdiObjectAfter : QzFailAllocationAfter)(n);
            const int status = readdxftodib(path.c_str(), 4, 1, &dib, nullptr, 0);
            // The count is read before the failures are turned off.
            const long counted = gdi ? QzGdiObjectsCounted() : QzAllocationsCounted();
            QzFailAllocationAfter(0);
            QzFailGdiObjectAfter(0);
            // A success is freed at once. Any failure must have handed nothing over.
            if (status == 1) GlobalFree(dib);
            else EXPECT_EQ(dib, kUntouched) << n;
            if (counted < n) break;  // the call made fewer than n: all failures were tried
        }
    }
}

TEST(ReadDxfToDib, EveryCorpusDrawingAtEveryDepth) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    const std::vector<std::string> drawings = qztest::CorpusDrawings();
    size_t renderedCount = 0;
    for (const std::string &path : drawings) {
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        // The DDB form's status is the reference that each DIB depth must match. Its objects are
        // deleted at once.
        const int rendered = readdxftoddb(path.c_str(), 0, 0, &bitmap, &palette, nullptr, 0);
        if (bitmap) DeleteObject(bitmap);
        if (palette) DeleteObject(palette);
        renderedCount += rendered == 1;
        for (const int wanted : {1, 4, 8, 24}) {
            SCOPED_TRACE(testing::Message() << path << " at " << wanted);
            qztest::LeakCheck leaks;
            HGLOBAL dib = kUntouched;
            // Dithering is asked for only at 4 bits.
            const int status = readdxftodib(path.c_str(), wanted, wanted == 4, &dib, nullptr, 0);
            EXPECT_EQ(status, rendered);
            if (status != 1) {
                EXPECT_EQ(dib, kUntouched);
                continue;
            }
            const dibtest::Result r = dibtest::Take(dib);
            const BITMAPINFOHEADER h = r.header();
            EXPECT_EQ(h.biBitCount, wanted);
            EXPECT_EQ(h.biWidth, 800);
            EXPECT_EQ(h.biHeight, 600);
            EXPECT_GE(r.bytes.size(), r.pixelOffset() + dibtest::Stride(800, unsigned(wanted)) * 600);
        }
    }
    std::printf("%zu of %zu corpus drawings rendered\n", renderedCount, drawings.size());
    // More than half the corpus must render.
    EXPECT_GT(renderedCount, drawings.size() / 2);
}

}  // namespace
