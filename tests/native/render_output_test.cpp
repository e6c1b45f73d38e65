// The metafile and bitmap the conversion exports hand out: the recorded
// settings and mapping, the 800 x 600 bitmap and its palette, stopping
// early, every failure path releasing what it made, and the corpus.
#include <string>
#include <vector>

#include "render/stages.h"
#include "render_support.h"

namespace {

using qztest::Concat;
using qztest::Dxf;
using qztest::EntitiesDrawing;
using qztest::Groups;
using qztest::MetaCall;
using qztest::OnlyCalls;
using qztest::Section;

// A caller's view of a drawing held in a global block.
class Stream {
public:
    // Tests the exported conversions that turn an in-memory DXF drawing into a metafile, or into
    // an 800 by 600 bitmap with a palette. Stream puts the drawing in a global block through
    // qztest::MakeBlock and keeps it locked for its lifetime. Its ToMetafile and ToBitmap calls
    // therefore pass the same pointer and size to readdxftowmfstream and readdxftoddbstream.
    // CallsOf and Functions decode a metafile into its recorded calls, and Pixels reads a bitmap
    // back. Failure tests arm the allocation and GDI fault hooks step by step under LeakCheck.
    // They expect either a full result or -1 with null outputs.
    explicit Stream(const std::string &bytes) : size_(DWORD(bytes.size())) {
        block_ = qztest::MakeBlock(bytes, 1);
        data_ = GlobalLock(block_);
    }
    // The destructor unlocks before freeing, pairing the constructor's lock. Copying is deleted so
    // the block is freed only once.
    ~Stream() {
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    int ToMetafile(HMETAFILE *out, ProgressCallback progress = nullptr) {
        return readdxftowmfstream(data_, size_, out, progress, 0);
    }
    int ToBitmap(HBITMAP *bitmap, HPALETTE *palette, ProgressCallback progress = nullptr,
                 int value1 = 0, int value2 = 0) {
        // value1 and value2 are forwarded as the third and fourth arguments. The bitmap test
        // passes 0, -1 and 12345 and expects the same 800 by 600 picture each time.
        return readdxftoddbstream(data_, size_, value1, value2, bitmap, palette, progress, 0);
    }

private:
    HGLOBAL block_;
    void *data_;
    DWORD size_;
};

std::vector<MetaCall> CallsOf(HMETAFILE mf) { return qztest::ReadCalls(qztest::MetafileBytes(mf)); }

std::vector<uint16_t> Functions(const std::vector<MetaCall> &calls) {
    std::vector<uint16_t> f;
    for (const auto &c : calls) f.push_back(c.function);
    return f;
}

// The bitmap's pixels as 0x00RRGGBB, top row first.
std::vector<uint32_t> Pixels(HBITMAP bitmap) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 800;
    // A negative height asks GetDIBits for a top-down layout, so index x + y * 800 is row y
    // counted from the top.
    info.bmiHeader.biHeight = -600;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(800 * 600);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, 600, pixels.data(), &info, DIB_RGB_COLORS), 600);
    ReleaseDC(nullptr, screen);
    // The top byte is masked off so comparisons see only 0x00RRGGBB.
    for (auto &p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// These are the seven records every metafile begins with, in this order. An empty drawing, or one
// stopped at once, holds exactly these.
const std::vector<uint16_t> kSettings = {META_SETMAPMODE,  META_SETWINDOWORG,
                                         META_SETWINDOWEXT, META_SETTEXTALIGN,
                                         META_SETBKMODE,    META_CREATEBRUSHINDIRECT,
                                         META_SELECTOBJECT};

TEST(MetafileOutput, TightBoxCornersLandOnTheWindowCorners) {
    qztest::LeakCheck leaks;
    // Tight box (2, 3, 6, 8): scale 32000 / 6 = 5333, margin 334.
    Stream s(EntitiesDrawing({{0, "LINE"}, {10, "2"}, {20, "8"}, {11, "6"}, {21, "3"}}));
    HMETAFILE mf = nullptr;
    ASSERT_EQ(s.ToMetafile(&mf), 1);
    const auto calls = CallsOf(mf);
    DeleteMetaFile(mf);
    ASSERT_GE(calls.size(), kSettings.size());
    const auto functions = Functions(calls);
    EXPECT_EQ(std::vector<uint16_t>(functions.begin(), functions.begin() + 7), kSettings);
    EXPECT_EQ(calls[0].args, std::vector<int>{MM_ANISOTROPIC});
    EXPECT_EQ(calls[1].args, (std::vector<int>{0, 0}));
    // The window extent is the box size times the scale, plus the margin. Width 6 - 2 = 4 gives 4
    // * 5333 + 334 = 21666, and height 8 - 3 = 5 gives 26999.
    EXPECT_EQ(calls[2].args, (std::vector<int>{4 * 5333 + 334, 5 * 5333 + 334}));
    EXPECT_EQ(calls[4].args, std::vector<int>{TRANSPARENT});
    const auto moves = OnlyCalls(calls, {META_MOVETO, META_LINETO});
    ASSERT_EQ(moves.size(), 2u);
    // The start (2, 8) is the box's smallest x and largest y, and it lands on the window origin,
    // so y grows downwards. The end (6, 3) lands on (21332, 26665), with no margin added.
    EXPECT_EQ(moves[0].args, (std::vector<int>{0, 0}));
    EXPECT_EQ(moves[1].args, (std::vector<int>{4 * 5333, 5 * 5333}));
}

// An input that simply ends loads with no entities: scale 0, a 0 by 0
// window, a metafile of the settings only and an all-black bitmap.
TEST(MetafileOutput, DrawingWithoutEntitiesHoldsOnlyTheSettings) {
    qztest::LeakCheck leaks;
    Stream s(Dxf(Section("HEADER", {})));
    HMETAFILE mf = nullptr;
    ASSERT_EQ(s.ToMetafile(&mf), 1);
    EXPECT_EQ(Functions(CallsOf(mf)), kSettings);
    DeleteMetaFile(mf);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(s.ToBitmap(&bitmap, &palette), 1);
    for (uint32_t p : Pixels(bitmap)) ASSERT_EQ(p, 0u);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

// Two white lines at the top and bottom of a 4:3 drawing.
std::string WideDrawing() {
    return EntitiesDrawing({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "0"},
                            {0, "LINE"}, {62, "1"}, {10, "0"}, {20, "75"}, {11, "100"}, {21, "75"}});
}

TEST(BitmapOutput, PictureFillsABlack800By600BitmapWithItsPalette) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    // The same number is passed as both value arguments.
    for (int values : {0, -1, 12345}) {
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        ASSERT_EQ(s.ToBitmap(&bitmap, &palette, nullptr, values, values), 1);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 800);
        EXPECT_EQ(bm.bmHeight, 600);
        ASSERT_NE(palette, nullptr);
        PALETTEENTRY entries[257] = {};
        // Asking for 257 entries returns 256, so the palette holds exactly 256 entries, and entry
        // 1 is pure red.
        EXPECT_EQ(GetPaletteEntries(palette, 0, 257, entries), 256u);
        EXPECT_EQ(entries[1].peRed, 255);
        EXPECT_EQ(entries[1].peGreen, 0);
        EXPECT_EQ(entries[1].peBlue, 0);
        const auto pixels = Pixels(bitmap);
        EXPECT_EQ(pixels[400 + 300 * 800], 0u) << "uncovered areas are black";
        // Pixel (400, 0) is on the top row, where the y = 75 line drawn in colour 1 ends up.
        EXPECT_EQ(pixels[400], 0xFF0000u) << "the red top line";
        int white = 0;
        for (int y = 590; y < 600; ++y)
            for (int x = 0; x < 800; ++x) white += pixels[size_t(x + y * 800)] == 0xFFFFFF;
        // At least 790 of the 8000 pixels in the last ten rows must be white. This leaves room for
        // edge pixels the line may miss.
        EXPECT_GE(white, 790) << "colour 7 comes out white along the bottom";
        DeleteObject(bitmap);
        DeleteObject(palette);
    }
}

TEST(BitmapOutput, CallersPaletteIsUsedAndKept) {
    qztest::LeakCheck leaks;
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } log{{0x300, 2, {{0, 0, 0, 0}}}, {{255, 255, 255, 0}}};
    HPALETTE mine = CreatePalette(&log.head);
    HPALETTE palette = mine;
    HBITMAP bitmap = nullptr;
    Stream s(WideDrawing());
    ASSERT_EQ(s.ToBitmap(&bitmap, &palette), 1);
    // A palette handle passed in is left in place, so the test deletes mine itself.
    EXPECT_EQ(palette, mine);
    EXPECT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
    DeleteObject(mine);
}

short __cdecl StopAtOnce(int) { return 0; }

TEST(BitmapOutput, StoppedDrawingStillGivesAPicture) {
    qztest::LeakCheck leaks;
    Stream s(WideDrawing());
    HMETAFILE mf = nullptr;
    // Stopping at the first report still returns 1, with a metafile holding only the settings.
    ASSERT_EQ(s.ToMetafile(&mf, StopAtOnce), 1);
    EXPECT_EQ(Functions(CallsOf(mf)), kSettings);
    DeleteMetaFile(mf);
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    ASSERT_EQ(s.ToBitmap(&bitmap, &palette, StopAtOnce), 1);
    DeleteObject(bitmap);
    DeleteObject(palette);
}

TEST(BitmapOutput, NullMetafileMakesNothing) {
    qztest::LeakCheck leaks;
    qz::TDXF job;
    // bitmap starts non-null so the test can see MetafileToDdb overwrite it with null on failure.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    HPALETTE palette = nullptr;
    EXPECT_EQ(qz::MetafileToDdb(job, nullptr, 0, 0, &bitmap, &palette), -1);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(palette, nullptr);
}

// Each GDI object creation and each global allocation of a conversion made
// to fail in turn: the call answers 1 with a complete result or -1 with
// nothing to release, and nothing is left behind.
TEST(ConversionFailures, EveryFailureReleasesEverything) {
    Stream s(WideDrawing());
    const std::string text =
        EntitiesDrawing({{0, "TEXT"}, {10, "0"}, {20, "0"}, {40, "3"}, {1, "T"}, {0, "CIRCLE"},
                         {62, "3"}, {10, "4"}, {20, "4"}, {40, "2"}});
    Stream withText(text);
    for (Stream *stream : {&s, &withText}) {
        for (int kind = 0; kind < 2; ++kind) {
            // Kind 0 injects GDI object failures and kind 1 global allocation failures. arm(0)
            // turns injection off.
            auto arm = [&](long n) { kind ? QzFailAllocationAfter(n) : QzFailGdiObjectAfter(n); };
            auto counted = [&] { return kind ? QzAllocationsCounted() : QzGdiObjectsCounted(); };
            arm(0);
            // A clean run counts how many operations one conversion makes, and that gives the
            // range 1 to total to fail in turn.
            const long before = counted();
            HBITMAP bitmap = nullptr;
            HPALETTE palette = nullptr;
            ASSERT_EQ(stream->ToBitmap(&bitmap, &palette), 1);
            DeleteObject(bitmap);
            DeleteObject(palette);
            const long total = counted() - before;
            ASSERT_GT(total, 0);
            for (long n = 1; n <= total; ++n) {
                qztest::LeakCheck leaks;
                arm(n);
                bitmap = nullptr;
                palette = nullptr;
                const int r = stream->ToBitmap(&bitmap, &palette);
                HMETAFILE mf = nullptr;
                // The hook is armed again before the metafile conversion, so its own nth operation
                // fails whatever ToBitmap used up.
                arm(n);
                const int m = stream->ToMetafile(&mf);
                arm(0);
                if (r == 1) {
                    EXPECT_NE(bitmap, nullptr);
                    DeleteObject(bitmap);
                    // A successful conversion may leave palette null, so it is deleted only when
                    // set.
                    if (palette) DeleteObject(palette);
                } else {
                    EXPECT_EQ(r, -1);
                    EXPECT_EQ(bitmap, nullptr) << "failure " << n;
                    EXPECT_EQ(palette, nullptr) << "failure " << n;
                }
                if (m == 1)
                    DeleteMetaFile(mf);
                else
                    EXPECT_EQ(mf, nullptr);
            }
        }
    }
}

TEST(Corpus, EveryDrawingConvertsWithoutLeaks) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    const auto files = qztest::CorpusDrawings();
    for (const auto &f : files) {
        qztest::LeakCheck leaks;
        short w = 0, h = 0, bits = 0;
        // getdxfinfo's answer is the expected result. Both conversions must agree with it for each
        // corpus file, whether it succeeds or fails.
        const int info = getdxfinfo(f.c_str(), &w, &h, &bits);
        HMETAFILE mf = nullptr;
        EXPECT_EQ(readdxftowmf(f.c_str(), &mf, nullptr, 0), info) << f;
        if (mf) DeleteMetaFile(mf);
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        EXPECT_EQ(readdxftoddb(f.c_str(), 0, 0, &bitmap, &palette, nullptr, 0), info) << f;
        if (bitmap) DeleteObject(bitmap);
        if (palette) DeleteObject(palette);
    }
}

}  // namespace
