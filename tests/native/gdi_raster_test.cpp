// Pixels of the drawing primitives on small true-colour bitmaps.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "gdi_support.h"

namespace {

using qztest::Canvas;
using qztest::Joined;

struct PictureCase {
    const char *name;
    int width, height;
    void (*draw)(HDC);
    std::vector<std::string> expected;
};

// Black pen and grey brush unless a case selects otherwise.
void WithGreyBrush(HDC dc, void (*draw)(HDC)) {
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(dc, grey);
    draw(dc);
    SelectObject(dc, old);
    DeleteObject(grey);
}

void WithPen(HDC dc, int style, void (*draw)(HDC)) {
    HPEN pen = CreatePen(style, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    draw(dc);
    SelectObject(dc, old);
    DeleteObject(pen);
}

const PictureCase kPictures[] = {
    {"LineLeavesOutItsLastPixel", 8, 3,
     [](HDC dc) {
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 6, 1);
     },
     {"........", ".#####..", "........"}},
    {"LineDrawnBackwardsStartsAtItsStart", 8, 3,
     [](HDC dc) {
         MoveToEx(dc, 6, 1, nullptr);
         LineTo(dc, 1, 1);
     },
     {"........", "..#####.", "........"}},
    {"SteepAndShallowLines", 6, 5,
     [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 4, 4);
         MoveToEx(dc, 5, 0, nullptr);
         LineTo(dc, 5, 4);
     },
     {"#....#", ".#...#", "..#..#", "...#.#", "......"}},
    // Pixels exactly halfway between two rows go to the upper one.
    {"GentleSlopeStepsHalfway", 9, 3,
     [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 8, 2);
     },
     {"###......", "...####..", ".......#."}},
    {"DottedLineIsThreeOnThreeOff", 16, 1,
     [](HDC dc) {
         WithPen(dc, PS_DOT, [](HDC d) {
             SetBkMode(d, TRANSPARENT);
             MoveToEx(d, 0, 0, nullptr);
             LineTo(d, 15, 0);
         });
     },
     {"###...###...###."}},
    {"DottedPatternCarriesRoundACorner", 5, 5,
     [](HDC dc) {
         WithPen(dc, PS_DOT, [](HDC d) {
             SetBkMode(d, TRANSPARENT);
             const POINT corner[] = {{0, 0}, {4, 0}, {4, 4}};
             Polyline(d, corner, 3);
         });
     },
     {"###..", ".....", "....#", "....#", "....."}},
    {"OpaqueDotsFillTheGapsWithTheBackground", 12, 1,
     [](HDC dc) {
         WithPen(dc, PS_DOT, [](HDC d) {
             SetBkColor(d, RGB(255, 0, 0));
             MoveToEx(d, 0, 0, nullptr);
             LineTo(d, 12, 0);
         });
     },
     {"###ooo###ooo"}},
    {"NullPenDrawsNothing", 4, 1,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 4, 0);
     },
     {"...."}},
    {"RectangleOutlineInsideItsBox", 8, 6,
     [](HDC dc) { WithGreyBrush(dc, [](HDC d) { Rectangle(d, 1, 1, 7, 5); }); },
     {"........", ".######.", ".#oooo#.", ".#oooo#.", ".######.", "........"}},
    {"RectangleWithoutPenIsOnePixelSmaller", 8, 6,
     [](HDC dc) {
         WithGreyBrush(dc, [](HDC d) {
             SelectObject(d, GetStockObject(NULL_PEN));
             Rectangle(d, 1, 1, 7, 5);
         });
     },
     {"........", ".ooooo..", ".ooooo..", ".ooooo..", "........", "........"}},
    {"PolygonFillLeavesOutRightAndBottomEdges", 7, 7,
     [](HDC dc) {
         WithGreyBrush(dc, [](HDC d) {
             SelectObject(d, GetStockObject(NULL_PEN));
             const POINT square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
             Polygon(d, square, 4);
         });
     },
     {".......", ".oooo..", ".oooo..", ".oooo..", ".oooo..", ".......", "......."}},
    {"PolygonOutlineClosesTheFigure", 7, 7,
     [](HDC dc) {
         WithGreyBrush(dc, [](HDC d) {
             const POINT square[] = {{1, 1}, {5, 1}, {5, 5}, {1, 5}};
             Polygon(d, square, 4);
         });
     },
     {".......", ".#####.", ".#ooo#.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}},
    {"AlternateFillOfATwiceRoundOutlineIsEmpty", 8, 8,
     [](HDC dc) {
         WithGreyBrush(dc, [](HDC d) {
             SelectObject(d, GetStockObject(NULL_PEN));
             const POINT twice[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}, {1, 1}, {6, 1}, {6, 6}, {1, 6}};
             Polygon(d, twice, 8);
         });
     },
     {"........", "........", "........", "........", "........", "........", "........",
      "........"}},
    {"HollowPolygonWithNullBrush", 6, 6,
     [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         const POINT square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
         Polygon(dc, square, 4);
     },
     {"#####.", "#...#.", "#...#.", "#...#.", "#####.", "......"}},
    {"PixelsAtAnyColourAndOutside", 4, 2,
     [](HDC dc) {
         SetPixel(dc, 0, 0, RGB(0, 0, 0));
         SetPixel(dc, 3, 1, RGB(10, 20, 30));
         SetPixel(dc, -1, 0, RGB(0, 0, 0));
         SetPixel(dc, 4, 1, RGB(0, 0, 0));
     },
     {"#...", "...o"}},
    {"AnisotropicMappingScalesFigures", 10, 10,
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 10, 10, nullptr);
         SetWindowOrgEx(dc, 50, 50, nullptr);
         SetViewportOrgEx(dc, 2, 2, nullptr);
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Rectangle(dc, 50, 50, 90, 70);
     },
     {"..........", "..........", "..####....", "..####....", "..........", "..........",
      "..........", "..........", "..........", ".........."}},
    {"PenWidthIsLogicalAndWidePensDrawSolid", 12, 6,
     [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, 3, 3, nullptr);
         WithPen(dc, PS_DOT, [](HDC d) {
             MoveToEx(d, 0, 1, nullptr);
             LineTo(d, 4, 1);
         });
         HPEN hairline = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
         HGDIOBJ old = SelectObject(dc, hairline);
         SetBkMode(dc, TRANSPARENT);
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, 4, 0);
         SelectObject(dc, old);
         DeleteObject(hairline);
     },
     {"###...###...", "............", "############", "############", "############", "............"}},
    {"FarEndsAreClippedToTheBitmap", 6, 4,
     [](HDC dc) {
         MoveToEx(dc, INT_MIN + 7, 1, nullptr);
         LineTo(dc, INT_MAX, 1);
         MoveToEx(dc, 2, -2000000000, nullptr);
         LineTo(dc, 2, 2000000000);
         MoveToEx(dc, -1000000000, 1000000003, nullptr);
         LineTo(dc, 1000000000, -999999997);
     },
     {"..##..", "######", ".##...", "#.#..."}},
};

class Picture : public testing::TestWithParam<PictureCase> {};

TEST_P(Picture, MatchesGdiPixelRules) {
    qztest::LeakCheck leaks;
    const PictureCase &c = GetParam();
    Canvas canvas(c.width, c.height);
    c.draw(canvas.dc());
    EXPECT_EQ(Joined(canvas.Rows()), Joined(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Gdi, Picture, testing::ValuesIn(kPictures),
                         [](const auto &info) { return std::string(info.param.name); });

// Ellipses: exactly inside the box with right and bottom left out, both
// mirror symmetries, a closed outline with the brush only inside.
struct Box {
    int left, top, right, bottom;
};

class EllipseShape : public testing::TestWithParam<Box> {};

TEST_P(EllipseShape, FillsItsBoxSymmetricallyWithAClosedOutline) {
    qztest::LeakCheck leaks;
    Box given = GetParam();
    Box b{std::min(given.left, given.right), std::min(given.top, given.bottom),
          std::max(given.left, given.right), std::max(given.top, given.bottom)};
    const int width = std::max(40, b.right + 2), height = std::max(40, b.bottom + 2);
    Canvas canvas(width, height);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    HGDIOBJ old = SelectObject(canvas.dc(), grey);
    Ellipse(canvas.dc(), given.left, given.top, given.right, given.bottom);
    SelectObject(canvas.dc(), old);
    DeleteObject(grey);
    auto rows = canvas.Rows();
    int minX = width, maxX = -1, minY = height, maxY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rows[y][x] != '.') {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, b.left);
    EXPECT_EQ(maxX, b.right - 1);
    EXPECT_EQ(minY, b.top);
    EXPECT_EQ(maxY, b.bottom - 1);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x) {
            int mx = b.left + b.right - 1 - x, my = b.top + b.bottom - 1 - y;
            ASSERT_EQ(rows[y][x], rows[y][mx]) << Joined(rows);
            ASSERT_EQ(rows[y][x], rows[my][x]) << Joined(rows);
            // Fill never touches the outside: its 4 neighbours are painted.
            if (rows[y][x] == 'o') {
                EXPECT_NE(rows[y - 1][x], '.');
                EXPECT_NE(rows[y + 1][x], '.');
                EXPECT_NE(rows[y][x - 1], '.');
                EXPECT_NE(rows[y][x + 1], '.');
            }
        }
    EXPECT_EQ(rows[(b.top + b.bottom) / 2][(b.left + b.right) / 2], 'o') << Joined(rows);
}

// Small boxes, and tall ones on either side of the height up to which an
// ellipse's rows are kept without an allocation of their own (512).
INSTANTIATE_TEST_SUITE_P(Gdi, EllipseShape,
                         testing::Values(Box{2, 2, 12, 12}, Box{3, 5, 30, 14}, Box{5, 2, 14, 37},
                                         Box{30, 30, 5, 5}, Box{10, 10, 15, 15}, Box{4, 2, 204, 514},
                                         Box{4, 2, 205, 515}, Box{3, 1, 403, 700}, Box{2, 3, 600, 9}));

// A hollow ellipse's outline is written point by point as it is stepped,
// a filled one's row by row around its inside: the two must give the same
// outline, whole or cut by any edge of the bitmap, and when a mapping
// makes the axes round a pixel short of the box.
struct OutlineCase {
    const char *name;
    Box box;
    int scaleNum = 1, scaleDen = 1;
};

class EllipseOutline : public testing::TestWithParam<OutlineCase> {};

TEST_P(EllipseOutline, HollowAndFilledShareTheirOutline) {
    qztest::LeakCheck leaks;
    const OutlineCase &c = GetParam();
    auto outlineOf = [&](bool filled) {
        Canvas canvas(48, 40);
        if (c.scaleNum != c.scaleDen) {
            SetMapMode(canvas.dc(), MM_ANISOTROPIC);
            SetWindowExtEx(canvas.dc(), c.scaleDen, c.scaleDen, nullptr);
            SetViewportExtEx(canvas.dc(), c.scaleNum, c.scaleNum, nullptr);
        }
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        HGDIOBJ old = SelectObject(canvas.dc(), filled ? HGDIOBJ(grey) : GetStockObject(NULL_BRUSH));
        Ellipse(canvas.dc(), c.box.left, c.box.top, c.box.right, c.box.bottom);
        SelectObject(canvas.dc(), old);
        DeleteObject(grey);
        auto rows = canvas.Rows();
        for (auto &row : rows) std::replace(row.begin(), row.end(), 'o', '.');
        return Joined(rows);
    };
    std::string hollow = outlineOf(false);
    EXPECT_NE(hollow.find('#'), std::string::npos);
    EXPECT_EQ(hollow, outlineOf(true));
}

INSTANTIATE_TEST_SUITE_P(
    Gdi, EllipseOutline,
    testing::Values(OutlineCase{"Inside", {3, 4, 40, 31}}, OutlineCase{"OddSides", {2, 2, 13, 9}},
                    OutlineCase{"TwoWide", {5, 3, 7, 30}}, OutlineCase{"OneHigh", {5, 3, 30, 4}},
                    OutlineCase{"CutLeftAndTop", {-9, -7, 20, 25}},
                    OutlineCase{"CutRightAndBottom", {30, 20, 70, 61}},
                    OutlineCase{"CutOnEverySide", {-6, -5, 54, 46}},
                    OutlineCase{"MappedShort", {1, 1, 23, 17}, 5, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// Arcs run counter-clockwise from the start radial to the end radial; the
// two ways round together make the whole outline, and each holds its
// quadrant.
// Arcs step along the ellipse's own outline from the start radial and,
// like every GDI figure, leave their last point out: two arcs that meet
// cover the ellipse but for the pixels at their meeting points.
TEST(GdiArc, RunsCounterClockwiseFromStartToEnd) {
    qztest::LeakCheck leaks;
    Canvas quarter(21, 21), rest(21, 21), whole(21, 21);
    Arc(quarter.dc(), 0, 0, 21, 21, 20, 10, 10, 0);  // right to top
    Arc(rest.dc(), 0, 0, 21, 21, 10, 0, 20, 10);      // top round to right
    Ellipse(whole.dc(), 0, 0, 21, 21);
    auto q = quarter.Rows(), r = rest.Rows(), w = whole.Rows();
    auto nearMeeting = [](int x, int y) {
        return (std::abs(x - 10) <= 1 && y <= 1) || (x >= 19 && std::abs(y - 10) <= 1);
    };
    int quarterPixels = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) {
            if (q[y][x] == '#') {
                ++quarterPixels;
                EXPECT_TRUE(x >= 10 && y <= 10) << "outside the upper-right quarter at " << x << "," << y;
            }
            if (w[y][x] == '#' && q[y][x] != '#' && r[y][x] != '#')
                EXPECT_TRUE(nearMeeting(x, y)) << "outline pixel missed at " << x << "," << y;
            if (q[y][x] == '#' || r[y][x] == '#') EXPECT_EQ(w[y][x], '#') << x << "," << y;
        }
    EXPECT_GT(quarterPixels, 12);
    EXPECT_EQ(q[10][20], '#') << "the start point is drawn";
    EXPECT_EQ(r[20][10], '#');
    EXPECT_EQ(r[10][0], '#');
}

// Figures far larger than the bitmap cost only what is visible; the edge
// of a huge circle still crosses the bitmap where it should.
TEST(GdiClipping, HugeFiguresDrawOnlyTheirVisiblePart) {
    qztest::LeakCheck leaks;
    Canvas canvas(16, 16);
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    // Circle of radius 10^9 centred 10^9 + 8 to the right: its leftmost
    // point is at x = 8, y = 8.
    Ellipse(canvas.dc(), 8, 8 - 1000000000, 2000000009, 1000000009);
    auto rows = canvas.Rows();
    EXPECT_EQ(rows[8][8], '#') << Joined(rows);
    EXPECT_EQ(rows[8][7], '.');
    EXPECT_EQ(rows[8][9], '.');
    SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
    const POINT far[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    Polygon(canvas.dc(), far, 4);
    for (const auto &row : canvas.Rows()) EXPECT_EQ(row, std::string(16, '#'));
    Arc(canvas.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, INT_MIN, INT_MIN, 0);
    // A dotted figure whose segments each span about 2^60 pixels once mapped.
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetViewportExtEx(canvas.dc(), 1 << 29, 1 << 29, nullptr);
    HPEN dotted = CreatePen(PS_DOT, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(canvas.dc(), dotted);
    std::vector<POINT> zigzag;
    for (int i = 0; i < 40; ++i) zigzag.push_back({i % 2 ? INT_MAX : INT_MIN, i % 3 ? 0 : 1});
    Polyline(canvas.dc(), zigzag.data(), int(zigzag.size()));
    Ellipse(canvas.dc(), INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    SelectObject(canvas.dc(), old);
    DeleteObject(dotted);
}

// A line cut by the bitmap's edge keeps the pixels it has when drawn
// whole: lines of many slopes, entering and leaving a small window on a
// larger drawing, agree pixel for pixel with the same lines drawn on the
// whole of it.
TEST(GdiClipping, CutLinesKeepThePixelsOfTheWholeLine) {
    qztest::LeakCheck leaks;
    constexpr int kLeft = 23, kTop = 17, kWidth = 19, kHeight = 13;
    auto draw = [](HDC dc) {
        const POINT ends[][2] = {{{0, 0}, {63, 47}},   {{0, 47}, {63, 2}},  {{5, 1}, {40, 46}},
                                 {{62, 3}, {30, 45}},  {{-90, 20}, {150, 31}}, {{31, -70}, {36, 120}},
                                 {{-1000, -777}, {1000, 777}}, {{10, 30}, {60, 29}}, {{24, 18}, {40, 28}}};
        for (const auto &line : ends) {
            MoveToEx(dc, line[0].x, line[0].y, nullptr);
            LineTo(dc, line[1].x, line[1].y);
        }
    };
    Canvas whole(64, 48);
    draw(whole.dc());
    Canvas window(kWidth, kHeight);
    SetViewportOrgEx(window.dc(), -kLeft, -kTop, nullptr);
    draw(window.dc());
    const auto all = whole.Rows(), cut = window.Rows();
    int inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        EXPECT_EQ(cut[size_t(y)], all[size_t(kTop + y)].substr(kLeft, kWidth)) << "row " << y;
        inked += int(std::count(cut[size_t(y)].begin(), cut[size_t(y)].end(), '#'));
    }
    EXPECT_GT(inked, 40);
}

TEST(GdiPixels, SetAndGetThroughTheMapping) {
    qztest::LeakCheck leaks;
    Canvas canvas(4, 4);
    EXPECT_EQ(SetPixel(canvas.dc(), 1, 2, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc(), 1, 2), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc(), 4, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(canvas.dc(), -1, 0, 0), CLR_INVALID);
    SetViewportOrgEx(canvas.dc(), 1, 1, nullptr);
    EXPECT_EQ(GetPixel(canvas.dc(), 0, 1), RGB(1, 2, 3));
}

// Colours on a monochrome bitmap go to the nearer of black and white.
TEST(GdiMonochrome, ColoursBecomeTheNearerOfBlackAndWhite) {
    qztest::LeakCheck leaks;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(dc, 8, 1);  // a new memory DC holds a 1 x 1 mono bitmap
    BITMAP info;
    ASSERT_EQ(GetObjectA(mono, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(info.bmWidthBytes, 2);
    HGDIOBJ old = SelectObject(dc, mono);
    const COLORREF colours[] = {RGB(255, 255, 0), RGB(0, 255, 0), RGB(128, 128, 128),
                                RGB(127, 127, 127)};
    const COLORREF expected[] = {RGB(255, 255, 255), 0, RGB(255, 255, 255), 0};
    for (int i = 0; i < 4; ++i) {
        SetPixel(dc, i, 0, colours[i]);
        EXPECT_EQ(GetPixel(dc, i, 0), expected[i]) << i;
    }
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}

// A wide pen's figure is its one-pixel figure with a square of the pen's
// width stamped on every pixel, reaching half the width up and left. Pens
// past 16 pixels paint the squares' union in one pass; widths on both
// sides of that, even and odd, and one wider than the bitmap, must all
// give the stamped squares.
TEST(GdiWidePens, FiguresAreTheirThinFiguresStampedWithSquares) {
    qztest::LeakCheck leaks;
    auto draw = [](HDC dc, int width) {
        HPEN pen = CreatePen(PS_SOLID, width, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        const POINT zigzag[] = {{2, 5}, {20, 40}, {35, 3}, {61, 30}};
        Polyline(dc, zigzag, 4);
        Arc(dc, 30, 10, 60, 44, 60, 27, 30, 27);
        Ellipse(dc, 8, 8, 28, 22);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    };
    constexpr int kWidth = 64, kHeight = 48;
    Canvas thin(kWidth, kHeight);
    draw(thin.dc(), 1);
    const auto points = thin.Rows();
    for (int width : {5, 16, 17, 40, 301}) {
        const int half = width / 2;
        std::vector<std::string> expected(kHeight, std::string(kWidth, '.'));
        for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px) {
                if (points[size_t(py)][size_t(px)] != '#') continue;
                for (int y = std::max(py - half, 0); y < std::min(py - half + width, kHeight); ++y)
                    for (int x = std::max(px - half, 0); x < std::min(px - half + width, kWidth); ++x)
                        expected[size_t(y)][size_t(x)] = '#';
            }
        Canvas wide(kWidth, kHeight);
        draw(wide.dc(), width);
        EXPECT_EQ(wide.Rows(), expected) << "width " << width << "\n" << Joined(wide.Rows());
    }
}

}  // namespace
