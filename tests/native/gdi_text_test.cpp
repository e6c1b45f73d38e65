// Text: the face "Arial" resolves to, GDI's size rules, alignment,
// escapement and aliased glyphs.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gdi_support.h"

namespace {

using qztest::Canvas;

HFONT Arial(int height, int width = 0, int escapement = 0) {
    return CreateFontA(height, width, escapement, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_PRECIS,
                       48, DRAFT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
}

std::string FaceOf(HDC dc) {
    char face[64] = {};
    GetTextFaceA(dc, sizeof face, face);
    return face;
}

// The metric-compatible face is what makes our pictures match Windows';
// without it the tests of exact sizes have nothing to measure.
bool HaveLiberationSans() {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = Arial(-10);
    HGDIOBJ old = SelectObject(dc, font);
    bool have = FaceOf(dc) == "Liberation Sans";
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return have;
}

struct Ink {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    int pixels = 0;
    bool onlyTextColour = true;
};

Ink InkOf(const Canvas &canvas, COLORREF text) {
    Ink ink;
    auto pixels = canvas.Pixels();
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            COLORREF c = pixels[size_t(y) * size_t(canvas.width()) + size_t(x)];
            if (c == RGB(255, 255, 255)) continue;
            ink.onlyTextColour &= c == text;
            ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            ++ink.pixels;
        }
    return ink;
}

Ink Draw(const char *text, HFONT font, UINT align, int x, int y, int width = 300, int height = 200) {
    Canvas canvas(width, height);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    SetTextAlign(canvas.dc(), align);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(200, 0, 0));
    TextOutA(canvas.dc(), x, y, text, int(std::strlen(text)));
    SelectObject(canvas.dc(), old);
    return InkOf(canvas, RGB(200, 0, 0));
}

TEST(GdiText, ArialIsLiberationSansWithWindowsMetrics) {
    qztest::LeakCheck leaks;
    if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    HDC dc = CreateCompatibleDC(nullptr);
    const struct {
        int height, width;
        LONG tmHeight, tmAscent, tmAverage;
    } cases[] = {{-40, 0, 44, 36, 23},
                 {44, 0, 43, 35, 23},  // the whole em nearest a 44 cell (39) makes a 43 cell
                 {-40, 10, 44, 36, 10},
                 {-20, 0, 22, 18, 11}};
    for (const auto &c : cases) {
        HFONT font = Arial(c.height, c.width);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.height;
        EXPECT_EQ(tm.tmAscent, c.tmAscent) << c.height;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_NEAR(tm.tmAveCharWidth, c.tmAverage, 1) << c.height << " " << c.width;
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(dc, "HHHH", 4, &size));
        SIZE one{};
        GetTextExtentPoint32A(dc, "H", 1, &one);
        EXPECT_EQ(size.cx, 4 * one.cx);
        EXPECT_EQ(size.cy, tm.tmHeight);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// Under a mapping that shrinks 40 times (a drawing of 32000 x 24000 on
// 800 x 600 pixels) the scaled sizes are cut to whole pixels, a height cut
// to 0 is the default cell with no width, and the face is set to a whole
// em, which can leave the cell a pixel short. Extents are the character
// widths of the light hinting, also where the text is drawn aliased (the
// 2:1 mappings, whose sizes the face's 'gasp' table keeps from smoothing).
// The numbers are what the Win32 GDI of wine64 reports for these fonts, in
// logical units.
TEST(GdiText, MappedSizesAreCutToWholePixels) {
    qztest::LeakCheck leaks;
    if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    const struct {
        int windowX, windowY, height, width;
        LONG tmHeight, tmAscent, tmDescent, tmAverage, extent;
    } cases[] = {
        {32000, 24000, 100, 75, 80, 80, 0, 40, 200},             // 2.5 x 1.875 pixels: 2 x 1
        {32000, 24000, 200, 150, 200, 160, 40, 120, 800},        // 5 x 3.75: 5 x 3
        {32000, 24000, 300, 225, 240, 200, 40, 200, 1200},       // 7.5 x 5.625: 7 x 5, a cell of 6
        {32000, 24000, 500, 375, 480, 400, 80, 360, 1840},       // 12.5 x 9.375: 12 x 9
        {32000, 24000, 1500, 1125, 1480, 1200, 280, 1120, 5680},  // 37.5 x 28.125: 37 x 28
        {32000, 24000, 20, 15, 640, 520, 120, 320, 1600},        // 0.5 pixels: the default cell
        {64000, 24000, 2000, 1500, 2040, 1640, 400, 2960, 15040},  // the width by the vertical scale
        {32000, 16000, 300, 225, 293, 240, 53, 320, 1600},       // 11.25 x 8.4375: 11 x 8
        {32000, 16000, 500, 375, 453, 373, 80, 560, 3080},       // 18.75 x 14.0625: 18 x 14
    };
    for (const auto &c : cases) {
        Canvas canvas(8, 8);
        SetMapMode(canvas.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(canvas.dc(), c.windowX, c.windowY, nullptr);
        SetViewportExtEx(canvas.dc(), 800, 600, nullptr);
        HFONT font = Arial(c.height, c.width);
        HGDIOBJ old = SelectObject(canvas.dc(), font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &tm));
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32A(canvas.dc(), "Wall B", 6, &size));
        const std::string which = std::to_string(c.windowY) + ": " + std::to_string(c.height) + " x " +
                                  std::to_string(c.width);
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << which;
        EXPECT_EQ(tm.tmAscent, c.tmAscent) << which;
        EXPECT_EQ(tm.tmDescent, c.tmDescent) << which;
        EXPECT_EQ(tm.tmAveCharWidth, c.tmAverage) << which;
        EXPECT_EQ(size.cx, c.extent) << which;
        SelectObject(canvas.dc(), old);
        DeleteObject(font);
    }
}

// The reference point is the top of the cell, its baseline or its bottom:
// a capital sits on the baseline, the descent lies below it, the ascent
// (with the internal leading) above the capital.
TEST(GdiText, VerticalAlignmentsPlaceTheCell) {
    qztest::LeakCheck leaks;
    if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    HFONT font = Arial(-40);
    Ink baseline = Draw("H", font, TA_BASELINE, 20, 100);
    Ink bottom = Draw("H", font, TA_BOTTOM, 20, 100);
    Ink top = Draw("H", font, TA_TOP, 20, 100);
    DeleteObject(font);
    EXPECT_EQ(baseline.bottom, 99) << "the capital ends on the row above the baseline";
    EXPECT_EQ(bottom.bottom, 99 - 8) << "descent 8 below the baseline";
    EXPECT_EQ(top.bottom, 99 + 36) << "ascent 36 above the baseline";
    EXPECT_GE(top.top, 100);
    EXPECT_EQ(baseline.right - baseline.left, top.right - top.left);
    EXPECT_GE(baseline.left, 20);
    EXPECT_LE(baseline.left, 24);
    EXPECT_TRUE(baseline.onlyTextColour) << "glyphs are aliased";
}

TEST(GdiText, EscapementTurnsTheBaselineCounterClockwise) {
    qztest::LeakCheck leaks;
    HFONT upright = Arial(-20), up = Arial(-20, 0, 900), down = Arial(-20, 0, 2700);
    Ink flat = Draw("Sideways", upright, TA_BASELINE, 100, 100);
    Ink rising = Draw("Sideways", up, TA_BASELINE, 100, 100);
    Ink falling = Draw("Sideways", down, TA_BASELINE, 100, 100);
    for (HFONT f : {upright, up, down}) DeleteObject(f);
    ASSERT_GT(flat.pixels, 0);
    EXPECT_GT(flat.right - flat.left, flat.bottom - flat.top);
    EXPECT_GT(rising.bottom - rising.top, rising.right - rising.left);
    EXPECT_LE(rising.bottom, 100) << "reads upwards from the reference point";
    EXPECT_LT(rising.top, 100 - (flat.right - flat.left) + 10);
    EXPECT_LE(rising.right, 100 + 6) << "the glyphs stand left of a rising baseline";
    EXPECT_GE(falling.top, 99) << "reads downwards";
    EXPECT_GE(falling.left, 100 - 6);
    EXPECT_GT(falling.right, 110);
    EXPECT_NEAR(rising.bottom - rising.top, flat.right - flat.left, 3);
}

// Heights and widths are logical units: a mapping that halves everything
// halves the text.
TEST(GdiText, SizesFollowTheMapping) {
    qztest::LeakCheck leaks;
    HFONT font = Arial(-40);
    Canvas direct(300, 100), halved(300, 100);
    SetMapMode(halved.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(halved.dc(), 2, 2, nullptr);
    SetViewportExtEx(halved.dc(), 1, 1, nullptr);
    for (Canvas *c : {&direct, &halved}) {
        HGDIOBJ old = SelectObject(c->dc(), font);
        SetBkMode(c->dc(), TRANSPARENT);
        TextOutA(c->dc(), 10, 10, "Mapping", 7);
        SelectObject(c->dc(), old);
    }
    DeleteObject(font);
    Ink a = InkOf(direct, 0), b = InkOf(halved, 0);
    EXPECT_NEAR(b.right - b.left, (a.right - a.left) / 2, 3);
    EXPECT_NEAR(b.bottom - b.top, (a.bottom - a.top) / 2, 2);
    EXPECT_NEAR(b.left, a.left / 2.0, 2) << "at half the position";
}

// Under unequal axis scales a font is sized by the smaller, vertical scale
// on both axes (so glyphs stay undistorted), and the run of a turned text
// is laid out in logical units: upwards it is shorter by the ratio of the
// scales. Drawn on a mapping of 1 across and 3/4 upwards, against the same
// texts at 3/4 of the size on a plain canvas.
TEST(GdiText, UnequalScalesSizeByTheVerticalScaleAndStretchTheRun) {
    qztest::LeakCheck leaks;
    auto drawMapped = [](int height, int width, int escapement) {
        Canvas canvas(400, 400);
        SetMapMode(canvas.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(canvas.dc(), 4, 4, nullptr);
        SetViewportExtEx(canvas.dc(), 4, 3, nullptr);
        HFONT font = Arial(height, width, escapement);
        HGDIOBJ old = SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        TextOutA(canvas.dc(), 100, 450, "Mapping", 7);
        SelectObject(canvas.dc(), old);
        DeleteObject(font);
        return InkOf(canvas, 0);
    };
    for (int width : {0, 20}) {
        Ink mapped = drawMapped(-40, width, 0);
        HFONT plainFont = Arial(-30, width * 3 / 4);
        Ink plain = Draw("Mapping", plainFont, TA_BASELINE, 20, 150, 400, 200);
        DeleteObject(plainFont);
        EXPECT_NEAR(mapped.right - mapped.left, plain.right - plain.left, 2) << "width " << width;
        EXPECT_NEAR(mapped.bottom - mapped.top, plain.bottom - plain.top, 2) << "width " << width;
        Ink upwards = drawMapped(-40, width, 900);
        EXPECT_NEAR(upwards.bottom - upwards.top, 0.75 * (plain.right - plain.left), 4) << "width " << width;
        EXPECT_NEAR(upwards.right - upwards.left, plain.bottom - plain.top, 2) << "width " << width;
    }
}

TEST(GdiText, OpaqueBackgroundFillsTheCell) {
    qztest::LeakCheck leaks;
    Canvas canvas(100, 40);
    HFONT font = Arial(-20);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    SetBkColor(canvas.dc(), RGB(0, 0, 255));
    TextOutA(canvas.dc(), 5, 5, "ab", 2);
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
    EXPECT_EQ(GetPixel(canvas.dc(), 5, 5), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc(), 4, 5), RGB(255, 255, 255));
}

TEST(GdiText, FarTextAndOddCallsAreHarmless) {
    qztest::LeakCheck leaks;
    Canvas canvas(20, 20);
    HFONT font = Arial(-30, 0, 450);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    EXPECT_TRUE(TextOutA(canvas.dc(), INT_MAX - 5, INT_MIN + 5, "far away", 8));
    EXPECT_TRUE(TextOutA(canvas.dc(), 0, 0, "", 0));
    EXPECT_FALSE(TextOutA(canvas.dc(), 0, 0, "x", -1));
    EXPECT_TRUE(TextOutA(canvas.dc(), 0, 10, "\x80\x9f\xff", 3));
    SelectObject(canvas.dc(), old);
    DeleteObject(font);
    char face[4];
    EXPECT_EQ(GetTextFaceA(canvas.dc(), 4, face), 4);
    EXPECT_EQ(std::strlen(face), 3u);
}

// Text cut by the surface's edges is exactly the visible part of the same
// text drawn whole: each glyph's rows and columns are clipped, not shifted.
TEST(GdiText, TextCutByTheEdgesIsTheVisiblePartOfTheWholeText) {
    qztest::LeakCheck leaks;
    constexpr int kWidth = 120, kHeight = 60;
    auto draw = [](int x, int y) {
        Canvas canvas(kWidth, kHeight);
        HFONT font = Arial(-30, 0, 0);
        HGDIOBJ old = SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 128));
        TextOutA(canvas.dc(), x, y, "Wq@j", 4);
        SelectObject(canvas.dc(), old);
        DeleteObject(font);
        return canvas.Pixels();
    };
    constexpr int kX = 20, kY = 12;
    const std::vector<COLORREF> whole = draw(kX, kY);
    // The whole text keeps clear of the edges, so that nothing of it is cut.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2)
                ASSERT_EQ(whole[size_t(y) * kWidth + size_t(x)], RGB(255, 255, 255)) << x << "," << y;
    const struct {
        int dx, dy;
    } shifts[] = {{-37, 0}, {0, -23}, {61, 0}, {0, 29}, {-45, -19}, {70, 31}, {-3, 0}, {0, -5}};
    for (const auto &shift : shifts) {
        const std::vector<COLORREF> cut = draw(kX + shift.dx, kY + shift.dy);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int wx = x - shift.dx, wy = y - shift.dy;
                const bool inWhole = wx >= 0 && wy >= 0 && wx < kWidth && wy < kHeight;
                const COLORREF expected = inWhole ? whole[size_t(wy) * kWidth + size_t(wx)] : RGB(255, 255, 255);
                ASSERT_EQ(cut[size_t(y) * kWidth + size_t(x)], expected)
                    << "shift " << shift.dx << "," << shift.dy << " at " << x << "," << y;
            }
    }
}

// Texts in several sizes, widths, escapements and mappings, each drawn
// twice, so that the second draws from the kept font and glyphs.
std::vector<COLORREF> TextSampler(int round) {
    Canvas canvas(160, 120);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextColor(canvas.dc(), RGB(0, 0, 128));
    const struct {
        int height, width, escapement, scale;
    } fonts[] = {{-12, 0, 0, 1}, {-20, 6, 0, 1}, {-14, 0, 450, 1}, {30, 0, 900, 2}, {-9, 0, 0, 3}};
    for (int r = 0; r < 2; ++r)
        for (const auto &f : fonts) {
            SetMapMode(canvas.dc(), MM_ANISOTROPIC);
            SetWindowExtEx(canvas.dc(), 6, 6, nullptr);
            SetViewportExtEx(canvas.dc(), 6 * f.scale, 6 * f.scale + f.scale / 2, nullptr);
            HFONT font = Arial(f.height, f.width, f.escapement);
            HGDIOBJ old = SelectObject(canvas.dc(), font);
            TextOutA(canvas.dc(), 4 + round % 3 + 9 * r, 40 + f.escapement / 30, "Quiz 42 \xe9t\xe9!", 12);
            SelectObject(canvas.dc(), old);
            DeleteObject(font);
        }
    return canvas.Pixels();
}

TEST(GdiText, SixteenThreadsThroughOneGlyphCacheDrawAsOneThreadDoes) {
    qztest::LeakCheck leaks;
    std::vector<std::vector<COLORREF>> expected;
    for (int round = 0; round < 3; ++round) expected.push_back(TextSampler(round));
    ASSERT_GT(std::count(expected[0].begin(), expected[0].end(), RGB(0, 0, 128)), 400);
    EXPECT_EQ(TextSampler(0), expected[0]);
    std::vector<int> mismatches(16, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < 16; ++t)
        pool.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                mismatches[size_t(t)] += TextSampler(t + round) != expected[size_t(t + round) % 3];
        });
    for (auto &th : pool) th.join();
    for (int t = 0; t < 16; ++t) EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

// Kept glyphs are dropped once they outgrow their bound; a text drawn
// before and after that must come out the same.
TEST(GdiText, TextDrawsTheSameAfterKeptGlyphsOutgrowTheirBound) {
    qztest::LeakCheck leaks;
    auto sample = [] {
        Canvas canvas(120, 60);
        HFONT font = Arial(-40, 0, 150);
        HGDIOBJ old = SelectObject(canvas.dc(), font);
        TextOutA(canvas.dc(), 10, 20, "Ag\xe9", 3);
        SelectObject(canvas.dc(), old);
        DeleteObject(font);
        return canvas.Pixels();
    };
    const auto before = sample();
    // Every character in fifteen large sizes keeps well over 8 MiB of glyphs.
    Canvas big(300, 300);
    for (int height = -200; height >= -340; height -= 10) {
        HFONT font = Arial(height);
        HGDIOBJ old = SelectObject(big.dc(), font);
        for (int c = 33; c < 256; ++c) {
            const char one = char(c);
            EXPECT_TRUE(TextOutA(big.dc(), 0, 0, &one, 1));
        }
        SelectObject(big.dc(), old);
        DeleteObject(font);
    }
    EXPECT_EQ(sample(), before);
}

}  // namespace
