// GDI objects and DCs: selection, deletion, descriptions, the live counts
// that leak tests rely on, fault injection, the screen's capabilities and
// use from several threads.
#include <cstring>
#include <thread>

#include "../shared/gdi_sequence.h"
#include "gdi_support.h"

namespace {

using qztest::Canvas;

// A new memory DC holds the stock black pen, white brush and system font, so the first selection
// of each kind answers the stock object.
TEST(GdiObjects, NewDcHoldsStockObjectsAndSelectAnswersThePrevious) {
    qztest::LeakCheck leaks;
    HDC dc = CreateCompatibleDC(nullptr);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_EQ(SelectObject(dc, brush), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, font), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), pen);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), brush);
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), font);
    // A null object or a null DC selects nothing and answers null.
    EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
    EXPECT_EQ(SelectObject(nullptr, pen), nullptr);
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_PALETTE)), nullptr) << "palettes use SelectPalette";
    for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(font)}) EXPECT_TRUE(DeleteObject(h));
    DeleteDC(dc);
}

TEST(GdiObjects, DescriptionsAndTypes) {
    qztest::LeakCheck leaks;
    HPEN pen = CreatePen(PS_DOT, 3, RGB(1, 2, 3));
    LOGPEN lp{};
    // With no buffer GetObjectA answers the size the description needs.
    EXPECT_EQ(GetObjectA(pen, 0, nullptr), int(sizeof lp));
    EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
    EXPECT_EQ(lp.lopnWidth.x, 3);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    LOGBRUSH lb{};
    GetObjectA(GetStockObject(NULL_BRUSH), sizeof lb, &lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_NULL));
    LOGFONTA lf{};
    GetObjectA(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, "System");
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    HBITMAP bitmap = CreateBitmap(17, 3, 1, 32, nullptr);
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 17);
    EXPECT_EQ(bm.bmHeight, 3);
    // 17 pixels at 32 bits each make 68 bytes per row.
    EXPECT_EQ(bm.bmWidthBytes, 68);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmPlanes, 1);
    const struct {
        HGDIOBJ object;
        DWORD type;
    } types[] = {{pen, OBJ_PEN}, {GetStockObject(GRAY_BRUSH), OBJ_BRUSH},
                 {GetStockObject(SYSTEM_FONT), OBJ_FONT}, {GetStockObject(DEFAULT_PALETTE), OBJ_PAL},
                 {bitmap, OBJ_BITMAP}, {nullptr, 0}};
    for (const auto &t : types) EXPECT_EQ(GetObjectType(t.object), t.type);
    HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen), meta = CreateMetaFileA(nullptr);
    EXPECT_EQ(GetObjectType(screen), DWORD(OBJ_DC));
    EXPECT_EQ(GetObjectType(memory), DWORD(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(meta), DWORD(OBJ_METADC));
    EXPECT_EQ(GetDeviceCaps(meta, TECHNOLOGY), DT_METAFILE);
    DeleteMetaFile(CloseMetaFile(meta));
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(pen);
    DeleteObject(bitmap);
    EXPECT_EQ(GetObjectType(pen), 0u) << "a deleted handle names nothing";
    EXPECT_FALSE(DeleteObject(pen));
    // An 8-bit bitmap is refused, and so is the unknown pen style 9.
    EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr) << "only 1 and 32 bits per pixel";
    EXPECT_EQ(CreatePen(9, 1, 0), nullptr);
}

TEST(GdiObjects, ScreenIsATrueColourDisplay) {
    HDC screen = GetDC(nullptr);
    const struct {
        int index, value;
    } caps[] = {{TECHNOLOGY, DT_RASDISPLAY}, {HORZRES, 1024}, {VERTRES, 768}, {BITSPIXEL, 32},
                {PLANES, 1}, {NUMCOLORS, -1}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {SIZEPALETTE, 0},
                {COLORRES, 24}};
    for (const auto &c : caps) EXPECT_EQ(GetDeviceCaps(screen, c.index), c.value) << c.index;
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 10);
    BITMAP bm;
    GetObjectA(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(bitmap);
    // Releasing the screen DC answers 1 the first time and 0 once it has been released.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
}

TEST(GdiObjects, LiveCountsFollowCreationAndDeletion) {
    // Counts are measured from this snapshot instead of with LeakCheck, so the test can watch them
    // change in between.
    QzResourceCounts start = QzGetResourceCounts();
    auto objects = [&] { return QzGetResourceCounts().gdiObjects - start.gdiObjects; };
    auto dcs = [&] { return QzGetResourceCounts().deviceContexts - start.deviceContexts; };
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HDC meta = CreateMetaFileA(nullptr);
    // The screen, memory and metafile DCs each count as one DC.
    EXPECT_EQ(dcs(), 3);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_EQ(objects(), 2);
    // Closing moves the metafile from the DC count to the object count: 2 DCs, 3 objects.
    HMETAFILE mf = CloseMetaFile(meta);
    EXPECT_EQ(dcs(), 2);
    EXPECT_EQ(objects(), 3) << "the metafile is an object";
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldPen = SelectObject(memory, pen);
    // Deleting a selected bitmap fails, but deleting a selected pen succeeds and is put off, so
    // the count stays at 3 and LineTo still draws black with the pen.
    EXPECT_FALSE(DeleteObject(bitmap)) << "a selected bitmap stays";
    EXPECT_TRUE(DeleteObject(pen)) << "a selected pen is deleted once it is let go";
    EXPECT_EQ(objects(), 3);
    EXPECT_TRUE(LineTo(memory, 3, 0));
    EXPECT_EQ(GetPixel(memory, 1, 0), RGB(0, 0, 0)) << "the DC still draws with it";
    SelectObject(memory, oldPen);
    // Deselecting the deleted pen finally frees it, dropping the count to 2.
    EXPECT_EQ(objects(), 2);
    SelectObject(memory, oldBitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    DeleteMetaFile(mf);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(dcs(), 0);
}

TEST(GdiObjects, ABitmapLivesInOneDcAtATime) {
    qztest::LeakCheck leaks;
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    HGDIOBJ oldA = SelectObject(a, bitmap);
    EXPECT_NE(oldA, nullptr);
    // A bitmap already selected into one DC cannot be selected into another.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_EQ(SelectObject(a, bitmap), bitmap) << "selecting it again where it is";
    // Deleting DC a releases the bitmap, after which DC b can take it.
    DeleteDC(a);  // lets go of the bitmap
    HGDIOBJ oldB = SelectObject(b, bitmap);
    EXPECT_NE(oldB, nullptr);
    SelectObject(b, oldB);
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bitmap));
}

// Every creation can be made to fail, one at a time; the failure is a
// null handle and nothing else, and nothing leaks.
TEST(GdiObjects, EachCreationCanFailAlone) {
    // Makes nine handles (screen DC, memory DC, bitmap, pen, brush, font, palette, metafile DC,
    // metafile) and answers how many were not null.
    auto create = []() -> int {
        int made = 0;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
        HPEN pen = CreatePen(PS_SOLID, 1, 0);
        HBRUSH brush = CreateSolidBrush(0);
        HFONT font = CreateFontA(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        // A palette of version 0x300 with one entry.
        LOGPALETTE palette{0x300, 1, {{1, 2, 3, 0}}};
        HPALETTE pal = CreatePalette(&palette);
        HDC meta = CreateMetaFileA(nullptr);
        // CloseMetaFile is called only on a metafile DC that was made; if the DC fails, the
        // metafile is null too.
        HMETAFILE mf = meta ? CloseMetaFile(meta) : nullptr;
        for (void *h : {(void *)screen, (void *)memory, (void *)bitmap, (void *)pen, (void *)brush,
                        (void *)font, (void *)pal, (void *)meta, (void *)mf})
            made += h != nullptr;
        DeleteMetaFile(mf);
        DeleteObject(pal);
        DeleteObject(font);
        DeleteObject(brush);
        DeleteObject(pen);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return made;
    };
    // Fault injection is off at 0, which gives the reference count of 9; it is reset to 0 after
    // each injected run so that later creations are not affected.
    QzFailGdiObjectAfter(0);
    const int all = create();
    EXPECT_EQ(all, 9);
    // Each n from 1 to 9 has its own LeakCheck, so a failed creation must not leave behind
    // anything the others made.
    for (int n = 1; n <= 9; ++n) {
        qztest::LeakCheck leaks;
        QzFailGdiObjectAfter(n);
        int made = create();
        QzFailGdiObjectAfter(0);
        EXPECT_LT(made, all) << "creation " << n << " failed";
    }
}

// Independent DCs on several threads give the pictures one thread gives.
TEST(GdiThreads, IndependentDcsDrawTheSamePictures) {
    qztest::LeakCheck leaks;
    // Each call records the shared sequence and plays it onto its own 200 x 150 canvas, so no DC,
    // object or metafile is shared between threads.
    auto render = [] {
        Canvas canvas(200, 150);
        HDC recorder = CreateMetaFileA(nullptr);
        gdiseq::DrawSequence(recorder);
        HMETAFILE mf = CloseMetaFile(recorder);
        SetMapMode(canvas.dc(), MM_ANISOTROPIC);
        SetViewportExtEx(canvas.dc(), 200, 150, nullptr);
        PlayMetaFile(canvas.dc(), mf);
        DeleteMetaFile(mf);
        return canvas.Pixels();
    };
    const auto reference = render();
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and it is read only after every thread has joined.
    std::vector<int> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The comparison adds 1 for each of the three renders that matches the one-thread
            // reference.
            for (int round = 0; round < 3; ++round) same[size_t(t)] += render() == reference;
        });
    for (auto &thread : threads) thread.join();
    for (int s : same) EXPECT_EQ(s, 3);
}

}  // namespace
