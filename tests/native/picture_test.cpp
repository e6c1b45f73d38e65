// Pictures through the cairo backend: a generated drawing with one item of
// each kind, its PNG measured against the geometry the fitted map predicts;
// its SVG and PDF read back by librsvg and poppler and compared with the
// PNG by their ink; and the requests the picture export refuses.
#ifdef QZDXF_HAVE_CAIRO

#include <cstddef>
#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drawing/aci_colors.h"
#include "drawing_fixture.h"
#include "qzdxf/picture.h"
#include "render/cairo_backend.h"
#include "render/picture.h"
#include "render/png_file.h"

namespace {

using qztest::Concat;
using qztest::Dxf;
using qztest::Groups;
using qztest::Section;

// std::to_string formats as %f, with six decimals: 20 becomes "20.000000".
std::string N(double v) { return std::to_string(v); }

// Groups follow the LINE's type marker in a fixed order: colour (62), then the optional linetype
// name (6), then start point (10/20) and end point (11/21).
Groups Line(double x1, double y1, double x2, double y2, int colour, const char *lineType = nullptr) {
    Groups g = {{0, "LINE"}, {62, std::to_string(colour)}};
    // The linetype group is emitted only when a name is passed, so lines without one carry no
    // group 6.
    if (lineType) g.push_back({6, lineType});
    return Concat({g, {{10, N(x1)}, {20, N(y1)}, {11, N(x2)}, {21, N(y2)}}});
}

// Group 40 is the height and 50 the rotation in degrees (the tests read 90 as a quarter turn
// counter-clockwise); group 1 carries the string.
Groups Text(const char *text, double x, double y, double height, double angle, int colour) {
    return {{0, "TEXT"}, {62, std::to_string(colour)}, {10, N(x)}, {20, N(y)},
            {40, N(height)}, {50, N(angle)}, {1, text}};
}

// A square: SOLID lists its corners in zigzag order, 3DFACE around the outline.
Groups Face(const char *kind, int colour, double x0, double y0, double x1, double y1) {
    // For corners (x0,y0) and (x1,y1), SOLID gets (x0,y0),(x1,y0),(x0,y1),(x1,y1), while 3DFACE
    // gets (x0,y0),(x1,y0),(x1,y1),(x0,y1).
    const bool zigzag = std::string(kind) == "SOLID";
    return {{0, kind}, {62, std::to_string(colour)}, {10, N(x0)}, {20, N(y0)}, {11, N(x1)},
            {21, N(y0)}, {12, N(zigzag ? x0 : x1)}, {22, N(y1)}, {13, N(zigzag ? x1 : x0)}, {23, N(y1)}};
}

// One item of each kind the classic set draws, inside a frame of
// 400 x 300 units (colour 8) that fixes the extents.
std::string EveryKind() {
    // Declares the DOTS linetype named by the cyan line: a table count of 1, then the entry with
    // 73 = 2 and 40 = 1.
    const Groups tables = Section("TABLES", {{0, "TABLE"}, {2, "LTYPE"}, {70, "1"}, {0, "LTYPE"},
                                             {2, "DOTS"}, {73, "2"}, {40, "1"}, {0, "ENDTAB"}});
    // TICK is a 10-unit line from the block's base point in colour 0. The INSERT below places it
    // at 200,130 scaled by 2, so its end lands at 220,130. The tests expect that end in red, the
    // insert's colour.
    const Groups blocks = Section("BLOCKS", Concat({{{0, "BLOCK"}, {2, "TICK"}, {10, "0"}, {20, "0"}},
                                                    Line(0, 0, 10, 0, 0), {{0, "ENDBLK"}}}));
    // The four colour-8 frame lines span 0..400 by 0..300. Every other item lies inside that
    // frame, so the frame alone sets the extents that FitToPage fits.
    const Groups entities = Concat({
        Line(0, 0, 400, 0, 8), Line(400, 0, 400, 300, 8), Line(400, 300, 0, 300, 8), Line(0, 300, 0, 0, 8),
        Line(20, 280, 180, 280, 1),          // red, horizontal
        Line(380, 120, 380, 280, 5),         // blue, vertical
        Line(20, 250, 380, 250, 4, "DOTS"),  // cyan, dotted
        {{0, "CIRCLE"}, {62, "5"}, {10, "300"}, {20, "180"}, {40, "40"}},
        {{0, "ARC"}, {62, "6"}, {10, "100"}, {20, "180"}, {40, "40"}, {50, "0"}, {51, "90"}},
        Face("SOLID", 3, 20, 20, 80, 80),
        Face("3DFACE", 140, 150, 150, 200, 200),
        Text("HHHH", 120, 40, 20, 0, 7),
        Text("HH", 360, 40, 20, 90, 1),
        {{0, "POLYLINE"}, {62, "30"}, {0, "VERTEX"}, {10, "220"}, {20, "60"}, {0, "VERTEX"},
         {10, "260"}, {20, "100"}, {0, "VERTEX"}, {10, "300"}, {20, "60"}, {0, "SEQEND"}},
        {{0, "POINT"}, {62, "1"}, {10, "390"}, {20, "10"}},
        {{0, "INSERT"}, {62, "1"}, {2, "TICK"}, {10, "200"}, {20, "130"}, {41, "2"}, {42, "2"}},
    });
    return Dxf(Concat({tables, blocks, Section("ENTITIES", entities), {{0, "EOF"}}}));
}

struct Rgb {
    int r, g, b;
};

// An ARGB32 picture read pixel by pixel.
class Picture {
public:
    // Flushing before any read makes pending drawing reach the pixel memory. The Picture owns the
    // surface and destroys it once, which is why copying is deleted.
    explicit Picture(cairo_surface_t *s) : s_(s) { cairo_surface_flush(s_); }
    ~Picture() { cairo_surface_destroy(s_); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    // A surface that cairo could not create or load reports an error status here, so this is the
    // check to make before reading pixels.
    bool ok() const { return cairo_surface_status(s_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s_); }
    int height() const { return cairo_image_surface_get_height(s_); }
    uint32_t Raw(int x, int y) const {
        // Rows start at y times the stride, not y times 4·width, because cairo may pad rows. Each
        // pixel is one native 32-bit word.
        const auto *row = cairo_image_surface_get_data(s_) + size_t(y) * size_t(cairo_image_surface_get_stride(s_));
        return reinterpret_cast<const uint32_t *>(row)[x];
    }
    Rgb At(int x, int y) const {
        const uint32_t p = Raw(x, y);
        // Red sits in bits 16–23, green in 8–15 and blue in 0–7. Alpha is dropped, so on
        // translucent pixels these are cairo's premultiplied values.
        return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    // How far the pixel has gone from white towards c (0 to 1), or -1 when
    // it lies off that way (another colour's ink).
    double Coverage(int x, int y, Rgb c) const {
        // A pixel outside the picture counts as no ink (0), not as another colour (-1).
        if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
        const Rgb p = At(x, y);
        // t is the pixel's distance from white projected onto the white-to-c direction, divided by
        // that direction's squared length. Take c = red: then dr = 0 and dg = db = 255. A pixel
        // (255,128,128) gives t = 127·255·2 / 130050 ≈ 0.498.
        const double dr = 255 - c.r, dg = 255 - c.g, db = 255 - c.b;
        const double len2 = dr * dr + dg * dg + db * db;
        const double t = ((255 - p.r) * dr + (255 - p.g) * dg + (255 - p.b) * db) / len2;
        const double er = 255 - t * dr - p.r, eg = 255 - t * dg - p.g, eb = 255 - t * db - p.b;
        // The residual is how far the pixel lies off the white-to-c line. Black measured against
        // red gives t = 1 but a residual of 255, which is over 48, so the answer is -1.
        return std::sqrt(er * er + eg * eg + eb * eb) > 48 ? -1 : std::clamp(t, 0.0, 1.0);
    }
    // Dark ink: luma below the middle.
    bool Ink(int x, int y) const {
        const Rgb p = At(x, y);
        // Luma uses weights 0.299/0.587/0.114. Pure red (≈76) and pure blue (≈29) count as ink;
        // pure green (≈150) does not.
        return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b < 128;
    }

private:
    cairo_surface_t *s_;
};

// kBlack is what colour 7 is expected to come out as on the white page.
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kBlack{0, 0, 0},
    kCyan{0, 255, 255}, kMagenta{255, 0, 255};

// Every test here shares one parsed EveryKind drawing, rendered once per test at 1600 x 1200 with
// a 16-pixel margin. The same page numbers are passed to FitToPage, so device_ predicts where
// DrawPicture puts each point.
class EveryKindPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(drawing_.result, 0);
        int32_t rect[4];
        drawing_.Raster(rect);
        request_.pageWidth = 1600;
        request_.pageHeight = 1200;
        request_.margin = 16;
        // These arguments must match the three request_ fields above. Otherwise Map no longer
        // predicts the pixels DrawPicture draws.
        device_ = qz::FitToPage(*drawing_.drawing, 1600, 1200, 16);
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 1200);
        qz::DrawPicture(drawing_.job, *drawing_.drawing, request_, s);
        picture_ = std::make_unique<Picture>(s);
    }
    qz::Point2 Map(double x, double y) {
        qz::Point2 p{x, y};
        // Converts one point in place, from drawing units to pixels. The tests treat larger
        // drawing y as smaller pixel y.
        qz::ApplyTransform(&p, &p, device_, 1);
        return p;
    }
    // The tests use device_.a as pixels per drawing unit; a 20-unit text height, for example,
    // becomes 20 * Scale() pixels.
    double Scale() { return device_.a; }

    // Built from EveryKind when the fixture is constructed, before SetUp checks its parse result.
    qztest::ParsedDrawing drawing_{EveryKind()};
    qz::PictureRequest request_;
    qz::PlaneTransform device_{};
    std::unique_ptr<Picture> picture_;
};

// The ends of a line of colour c along a row band (horizontal) or column
// band (vertical): the ink's edges (the lines have butt caps).
// Looks between from and to only (pixels along the line).
std::pair<double, double> LineEnds(const Picture &p, Rgb c, bool horizontal, double across,
                                   int from, int to) {
    const int length = horizontal ? p.width() : p.height();
    // cover[i] sums coverage over seven pixels across the line, from floor(across)-3 to +3. This
    // catches a line whose width straddles rows or columns.
    std::vector<double> cover(size_t(length), 0.0);
    for (int i = std::max(from, 0); i < std::min(to, length); ++i)
        for (int d = -3; d <= 3; ++d) {
            const int k = int(std::floor(across)) + d;
            const double t = horizontal ? p.Coverage(i, k, c) : p.Coverage(k, i, c);
            // Only coverage above 0.02 is added, so other colours' ink (-1) and faint fringes
            // leave the sum untouched.
            if (t > 0.02) cover[size_t(i)] += t;
        }
    // The ends are the first and last positions whose summed coverage reaches 0.05. Positions
    // outside [from, to) stay 0.
    int first = 0, last = length - 1;
    while (first < length && cover[size_t(first)] < 0.05) ++first;
    while (last >= 0 && cover[size_t(last)] < 0.05) --last;
    // A partly covered end pixel puts the edge inside it. For example, first = 100 with coverage
    // 0.3 gives a start of 100.7, and last = 200 with coverage 0.6 gives an end of 200.6.
    const double start = first + (1 - std::min(cover[size_t(first)], 1.0));
    const double end = last + std::min(cover[size_t(last)], 1.0);
    return {start, end};
}

TEST_F(EveryKindPicture, LineEndsLieWithinHalfAPixel) {
    ASSERT_TRUE(picture_->ok());
    const qz::Point2 a = Map(20, 280), b = Map(180, 280);
    // The window reaches only 20 pixels past each predicted end. This keeps the other red items
    // (the turned text, the point and the inserted tick) out of the red line's measurement.
    auto [x0, x1] = LineEnds(*picture_, kRed, true, a.y, int(a.x) - 20, int(b.x) + 20);
    EXPECT_NEAR(x0, a.x, 0.5);
    EXPECT_NEAR(x1, b.x, 0.5);
    // Because y grows downwards, the top end at 380,280 maps to the smaller pixel y, so c gives
    // the search start.
    const qz::Point2 c = Map(380, 280), d = Map(380, 120);
    auto [y0, y1] = LineEnds(*picture_, kBlue, false, c.x, int(c.y) - 20, int(d.y) + 20);
    EXPECT_NEAR(y0, c.y, 0.5);
    EXPECT_NEAR(y1, d.y, 0.5);
}

// The ink box of colour c inside a search window.
struct InkBox {
    // The sentinels let the first hit set all four sides. Right and bottom are exclusive (x+1,
    // y+1). With no hit, left stays 1 << 30 and right stays -1.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
InkBox BoxOf(const Picture &p, Rgb c, int x0, int y0, int x1, int y1) {
    InkBox box;
    // The window is clipped to the picture. A pixel counts once it is at least half covered by c.
    for (int y = std::max(0, y0); y < std::min(p.height(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width(), x1); ++x)
            if (p.Coverage(x, y, c) >= 0.5) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST_F(EveryKindPicture, TextStandsOnItsBaselineOneHeightTall) {
    // h is the text height in pixels.
    const double h = 20 * Scale();
    // Upright: capitals from the baseline up one height, starting just
    // after the insertion point.
    const qz::Point2 at = Map(120, 40);
    // The window runs from two heights above the insertion point to 20 pixels below it, and from 5
    // pixels left of it to six heights right of it. That is wide enough for "HHHH" and keeps the
    // green solid and the frame out.
    const InkBox upright = BoxOf(*picture_, kBlack, int(at.x) - 5, int(at.y - 2 * h), int(at.x + 6 * h), int(at.y) + 20);
    EXPECT_NEAR(upright.bottom, at.y, 1.0);
    EXPECT_NEAR(upright.top, at.y - h, 1.0);
    EXPECT_GE(upright.left, at.x);
    // The first stem may start a little after the insertion point (up to 0.15 h), but never before
    // it.
    EXPECT_LE(upright.left, at.x + 0.15 * h);
    // Turned a quarter counter-clockwise: the baseline is the box's right
    // side and the text runs upwards from the insertion point.
    const qz::Point2 turned = Map(360, 40);
    // After the quarter turn, the glyphs' tops point left, towards turned.x - h, and the string
    // climbs to smaller pixel y. That is why the window extends two heights left and four heights
    // up.
    const InkBox up = BoxOf(*picture_, kRed, int(turned.x - 2 * h), int(turned.y - 4 * h), int(turned.x) + 20, int(turned.y) + 5);
    EXPECT_NEAR(up.right, turned.x, 1.0);
    EXPECT_NEAR(up.left, turned.x - h, 1.0);
    EXPECT_LE(up.bottom, turned.y);
    EXPECT_GE(up.bottom, turned.y - 0.15 * h);
}

TEST_F(EveryKindPicture, ColoursAreTheIndexColoursAndColourSevenIsBlackOnWhite) {
    struct Case {
        const char *what;
        double x, y;
        Rgb colour;
    } cases[] = {
        {"solid fill", 50, 50, kGreen},
        {"background", 250, 200, {255, 255, 255}},
    };
    // Both probes must match exactly. Neither point is near any item: 250,200 lies about 54 units
    // from the circle's centre, outside its 40-unit radius.
    for (const Case &c : cases) {
        const qz::Point2 p = Map(c.x, c.y);
        const Rgb got = picture_->At(int(p.x), int(p.y));
        EXPECT_TRUE(got.r == c.colour.r && got.g == c.colour.g && got.b == c.colour.b)
            << c.what << ": " << got.r << "," << got.g << "," << got.b;
    }
    // The middle of the first H's left stem, in colour 7.
    const InkBox text = BoxOf(*picture_, kBlack, int(Map(120, 0).x) - 5, int(Map(0, 70).y), int(Map(200, 0).x), int(Map(0, 35).y));
    // The window covers drawing x 120..200 and y 35..70, which is the "HHHH" text between its
    // baseline at 40 and its top at 60.
    int darkest = 255;
    // The scan runs across the first six columns of the box's middle row. A green channel of 0
    // there means the stem is fully black, not grey.
    for (int x = text.left; x < text.left + 6; ++x) darkest = std::min(darkest, picture_->At(x, (text.top + text.bottom) / 2).g);
    EXPECT_EQ(darkest, 0);
}

TEST_F(EveryKindPicture, CurvesDottedLinesAndSmallItemsAreWhereTheDrawingPutsThem) {
    // A point passes if any pixel in the 5 x 5 square around its mapped position is at least 0.3
    // covered by c.
    auto inkNear = [&](double x, double y, Rgb c) {
        const qz::Point2 p = Map(x, y);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (picture_->Coverage(int(p.x) + dx, int(p.y) + dy, c) >= 0.3) return true;
        return false;
    };
    // COLORREF keeps red in the low byte, then green, then blue, the reverse of the surface's word
    // order.
    auto aci = [](int i) {
        const COLORREF c = qz::kAciColors[size_t(i)];
        return Rgb{int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)};
    };
    // The circle cases are its four axis points at radius 40 from 300,180. The arc runs
    // counter-clockwise from 0° to 90°, so it starts at 140,180 and ends at 100,220, and the west
    // and south points must be empty. The 3DFACE has ink on its outline but none inside, unlike
    // the filled SOLID.
    struct Case {
        const char *what;
        double x, y;
        Rgb colour;
        bool ink;
    } cases[] = {
        {"circle east", 340, 180, kBlue, true},      {"circle north", 300, 220, kBlue, true},
        {"circle west", 260, 180, kBlue, true},      {"circle south", 300, 140, kBlue, true},
        {"circle centre", 300, 180, kBlue, false},   {"arc start", 140, 180, kMagenta, true},
        {"arc end", 100, 220, kMagenta, true},       {"arc's missing west", 60, 180, kMagenta, false},
        {"arc's missing south", 100, 140, kMagenta, false},
        {"polyline apex", 260, 100, aci(30), true},
        {"3DFACE corner", 200, 200, aci(140), true}, {"3DFACE inside", 175, 175, aci(140), false},
        {"point", 390, 10, kRed, true},              {"insert's line end", 220, 130, kRed, true},
    };
    for (const Case &c : cases) EXPECT_EQ(inkNear(c.x, c.y, c.colour), c.ink) << c.what;
    // The dotted line: ink and gaps alternate along it.
    const qz::Point2 from = Map(20, 250), to = Map(380, 250);
    int changes = 0;
    bool previous = false;
    // The scan walks the dotted line's row and the row above it, in case the line straddles two
    // rows. It counts each switch between ink and gap.
    for (int x = int(from.x); x < int(to.x); ++x) {
        const bool ink = picture_->Coverage(x, int(from.y), kCyan) >= 0.3 || picture_->Coverage(x, int(from.y) - 1, kCyan) >= 0.3;
        changes += ink != previous;
        previous = ink;
    }
    // More than 100 switches over the 360-unit line means more than 50 separate dots.
    EXPECT_GT(changes, 100);
}

// --- vector outputs read back by real readers ---------------------------

std::string Scratch(const std::string &name) {
    // The process id in the name keeps test processes that run at the same time from sharing
    // files. Within one process, the name alone tells files apart.
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/qzdxf_picture_" + std::to_string(::getpid()) + "_" + name;
}

bool Have(const char *tool) {
    // The shell's `command -v` exits with 0 only when the tool is on the PATH.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Write(const std::string &drawing, int format, int width, const std::string &out) {
    // Every call uses the same input name, in.dxf. Write therefore must not run on two threads at
    // once; the thread test writes its own input instead.
    const std::string in = Scratch("in.dxf");
    std::ofstream(in, std::ios::binary) << drawing;
    // Zero-initialising sets every field the test does not name to 0. Setting size to the full
    // record tells WriteDxfPicture which fields are present, and the height is left at 0.
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    r.format = format;
    r.width = width;
    r.background = 0xFFFFFF;
    // The tests treat 1 as success; failures return the QZDXF_PICTURE_ codes.
    const int result = WriteDxfPicture(in.c_str(), nullptr, 0, &r, out.c_str(), nullptr);
    std::remove(in.c_str());
    return result;
}

// Share of a's ink with ink of b within r pixels.
double InkWithin(const Picture &a, const Picture &b, int r) {
    // For each ink pixel of a, the function looks for any ink of b within a (2r+1)-square around
    // it. With r = 1, that is the 3 x 3 block.
    long ink = 0, met = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!a.Ink(x, y)) continue;
            ++ink;
            bool found = false;
            for (int dy = -r; dy <= r && !found; ++dy)
                for (int dx = -r; dx <= r && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width() && v < b.height() && b.Ink(u, v);
                }
            met += found;
        }
    // A picture with no ink gives 0, so an empty picture fails the 0.97 threshold instead of
    // dividing by zero.
    return ink ? double(met) / double(ink) : 0.0;
}

// Lines, curves and text in colour 7, whose ink the comparison counts.
std::string DarkDrawing() {
    // Every item is colour 7, so every stroke passes Ink's luma test. The "Drawing 42" text is the
    // string searched for below.
    return Dxf(Concat({Section("ENTITIES", Concat({
        Line(0, 0, 300, 0, 7), Line(300, 0, 300, 200, 7), Line(0, 200, 0, 0, 7), Line(0, 0, 300, 200, 7),
        {{0, "CIRCLE"}, {62, "7"}, {10, "200"}, {20, "120"}, {40, "50"}},
        {{0, "ARC"}, {62, "7"}, {10, "80"}, {20, "140"}, {40, "30"}, {50, "30"}, {51, "250"}},
        Text("Drawing 42", 20, 170, 18, 0, 7), Text("turned", 250, 20, 12, 45, 7),
        Face("SOLID", 7, 20, 20, 60, 50),
    })), {{0, "EOF"}}}));
}

TEST(PictureFiles, SvgAndPdfReadBackLikeThePng) {
    // The test is skipped, not failed, when either reader is missing.
    if (!Have("rsvg-convert") || !Have("pdftoppm")) GTEST_SKIP() << "rsvg-convert or pdftoppm is not installed";
    const std::string png = Scratch("a.png"), svg = Scratch("a.svg"), pdf = Scratch("a.pdf");
    const std::string fromSvg = Scratch("svg.png"), fromPdf = Scratch("pdf");
    const std::string drawing = DarkDrawing();
    ASSERT_EQ(Write(drawing, QZDXF_PICTURE_PNG, 800, png), 1);
    ASSERT_EQ(Write(drawing, QZDXF_PICTURE_SVG, 800, svg), 1);
    ASSERT_EQ(Write(drawing, QZDXF_PICTURE_PDF, 800, pdf), 1);
    Picture ours(cairo_image_surface_create_from_png(png.c_str()));
    ASSERT_TRUE(ours.ok());
    const std::string size = std::to_string(ours.width()) + " " + std::to_string(ours.height());
    // rsvg-convert chooses its own size; the assertions after reading check that it matches the
    // PNG. The -b white option paints the transparent background white so Ink sees it as paper.
    ASSERT_EQ(std::system(("rsvg-convert -b white -o " + fromSvg + " " + svg).c_str()), 0);
    // pdftoppm is made to scale exactly to the PNG's size, and -singlefile writes the output root
    // plus ".png".
    ASSERT_EQ(std::system(("pdftoppm -png -singlefile -scale-to-x " + std::to_string(ours.width()) +
                           " -scale-to-y " + std::to_string(ours.height()) + " " + pdf + " " + fromPdf).c_str()), 0);
    Picture svgPicture(cairo_image_surface_create_from_png(fromSvg.c_str()));
    Picture pdfPicture(cairo_image_surface_create_from_png((fromPdf + ".png").c_str()));
    ASSERT_TRUE(svgPicture.ok());
    ASSERT_TRUE(pdfPicture.ok());
    for (const Picture *other : {&svgPicture, &pdfPicture}) {
        ASSERT_EQ(other->width(), ours.width()) << size;
        ASSERT_EQ(other->height(), ours.height()) << size;
        // Ink is compared both ways: each picture's ink must lie within one pixel of the other's,
        // so missing strokes and extra strokes both fail.
        EXPECT_GT(InkWithin(ours, *other, 1), 0.97);
        EXPECT_GT(InkWithin(*other, ours, 1), 0.97);
    }
    // Text stays text: an element of the SVG, words of the PDF.
    std::ifstream svgFile(svg);
    const std::string svgText((std::istreambuf_iterator<char>(svgFile)), std::istreambuf_iterator<char>());
    // The string must appear as a text element's content, not as outlines.
    EXPECT_NE(svgText.find(">Drawing 42</text>"), std::string::npos);
    const std::string text = Scratch("pdf.txt");
    // The `|| true` makes the command exit with 0 even without pdftotext. The words are checked
    // only when the tool exists.
    ASSERT_EQ(std::system(("pdftotext " + pdf + " " + text + " 2>/dev/null || true").c_str()), 0);
    std::ifstream words(text);
    const std::string content((std::istreambuf_iterator<char>(words)), std::istreambuf_iterator<char>());
    if (Have("pdftotext")) EXPECT_NE(content.find("Drawing 42"), std::string::npos) << content;
    for (const std::string &f : {png, svg, pdf, fromSvg, fromPdf + ".png", text}) std::remove(f.c_str());
}

TEST(PictureFiles, VectorFilesGrowWithTheDrawingNotWithThePicture) {
    const std::string small = Scratch("small.svg"), large = Scratch("large.svg");
    ASSERT_EQ(Write(DarkDrawing(), QZDXF_PICTURE_SVG, 400, small), 1);
    ASSERT_EQ(Write(DarkDrawing(), QZDXF_PICTURE_SVG, 16000, large), 1);
    // Opening at the end makes tellg report each file's size.
    std::ifstream a(small, std::ios::ate), b(large, std::ios::ate);
    // The two SVGs differ 40-fold in pixel width, but their sizes must stay within 20% of each
    // other.
    const double ratio = double(b.tellg()) / double(a.tellg());
    EXPECT_LT(ratio, 1.2);
    EXPECT_GT(ratio, 0.8);
    std::remove(small.c_str());
    std::remove(large.c_str());
}

// With lineweights asked for, a line of 2 mm (group 370 = 200) is 2 mm
// wide at the picture's 96 dpi, about 7.6 pixels; without, a hairline.
TEST(PictureFiles, LineweightsAreLineWidthsWhenAsked) {
    // The first line's group 370 of 200 is hundredths of a millimetre, so 2 mm. The diagonal has
    // no weight and stays a hairline in both runs.
    const std::string drawing = Dxf(Concat({Section("ENTITIES", Concat({
        {{0, "LINE"}, {8, "0"}, {370, "200"}, {10, "0"}, {20, "50"}, {11, "100"}, {21, "50"}},
        {{0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "100"}},
    })), {{0, "EOF"}}}));
    const std::string in = Scratch("weights.dxf"), out = Scratch("weights.png");
    std::ofstream(in, std::ios::binary) << drawing;
    // The only field that changes between the two runs is lineWeights.
    for (int weights : {0, 1}) {
        QzdxfPictureRequest r{};
        r.size = sizeof r;
        r.format = QZDXF_PICTURE_PNG;
        r.width = r.height = 400;
        r.background = 0xFFFFFF;
        r.entities = QZDXF_ENTITIES_MODERN;
        r.lineWeights = weights;
        ASSERT_EQ(WriteDxfPicture(in.c_str(), nullptr, 0, &r, out.c_str(), nullptr), 1);
        Picture p(cairo_image_surface_create_from_png(out.c_str()));
        // The horizontal line's ink down a column away from the diagonal.
        int thickest = 0;
        // The ink pixels down column 300 in rows 150..250 are counted as the line's thickness.
        for (int y = 150; y < 250; ++y) thickest += p.Ink(300, y) ? 1 : 0;
        // 2 mm at 96 dpi is 2·96/25.4 ≈ 7.56 pixels, with 1.5 pixels allowed either way.
        if (weights) EXPECT_NEAR(thickest, 2 * 96 / 25.4, 1.5);
        else EXPECT_LE(thickest, 2);
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// The ink's bounding box: left, top, right, bottom (pixels), or all -1.
std::array<int, 4> InkBox(const Picture &p) {
    // Rows are scanned top-down, so the first row found is the top and the last one seen is the
    // bottom. Left is the least x and right the greatest, both inclusive.
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            if (!p.Ink(x, y)) continue;
            if (box[0] < 0 || x < box[0]) box[0] = x;
            if (box[1] < 0) box[1] = y;
            box[2] = std::max(box[2], x);
            box[3] = y;
        }
    return box;
}

// At a scale, one drawing unit is a millimetre on the page at 1:N: a line
// of 100 units at 1:10 is 10 mm long, centred on the paper or on a page of
// its own size and 10 mm margins. Read at 254 dpi, ten pixels a millimetre
// (the PDF through poppler).
TEST(PictureFiles, ScaleDrawsMillimetresAtOneToN) {
    const std::string drawing = Dxf(Concat({Section("ENTITIES", Line(500, 40, 600, 40, 7)), {{0, "EOF"}}}));
    const std::string in = Scratch("scale.dxf");
    std::ofstream(in, std::ios::binary) << drawing;
    // At 254 dpi a millimetre is ten pixels, and the expected pages are landscape. A4's 297 mm
    // gives 2970 pixels across and Letter's 279.4 mm gives 2794. At 1:10 the 100-unit line is 10
    // mm, or 100 pixels; at 0.4 it is 400 pixels. A page of its own size adds 10 mm on each side:
    // at 1:10 that is 30 by 20 mm (300 x 200), and at 2:1 it is 220 mm across (2200).
    struct Case {
        const char *what;
        int format;
        double paperWidth, paperHeight, scale;
        int pageWidth, pageHeight;  // pixels at 254 dpi
        double length;              // of the line, pixels
    } cases[] = {
        {"PDF on A4 at 1:10", QZDXF_PICTURE_PDF, 210, 297, 0.1, 2970, 2100, 100},
        {"PNG on A4 at 1:10", QZDXF_PICTURE_PNG, 210, 297, 0.1, 2970, 2100, 100},
        {"PDF on Letter at 1:2.5", QZDXF_PICTURE_PDF, 215.9, 279.4, 0.4, 2794, 2159, 400},
        {"PDF of its own size at 1:10", QZDXF_PICTURE_PDF, 0, 0, 0.1, 300, 200, 100},
        {"PNG of its own size at 2:1", QZDXF_PICTURE_PNG, 0, 0, 2, 2200, 200, 2000},
    };
    // Without poppler, only the PDF cases are skipped; the PNG cases still run.
    const bool poppler = Have("pdftoppm");
    for (const Case &c : cases) {
        if (c.format == QZDXF_PICTURE_PDF && !poppler) {
            std::printf("pdftoppm is not installed: %s skipped\n", c.what);
            continue;
        }
        const std::string out = Scratch("scale.out"), png = Scratch("scale");
        QzdxfPictureRequest r{};
        r.size = sizeof r;
        r.format = c.format;
        r.paperWidth = c.paperWidth;
        r.paperHeight = c.paperHeight;
        r.scale = c.scale;
        r.dpi = 254;
        r.lineWidth = 2;  // two whole rows of pixels, whose ink counts
        r.background = 0xFFFFFF;
        r.entities = QZDXF_ENTITIES_MODERN;
        ASSERT_EQ(WriteDxfPicture(in.c_str(), nullptr, 0, &r, out.c_str(), nullptr), 1) << c.what;
        std::string read = out;
        if (c.format == QZDXF_PICTURE_PDF) {
            // -r 254 renders the PDF at the same ten pixels a millimetre as the PNG cases.
            ASSERT_EQ(std::system(("pdftoppm -png -singlefile -r 254 " + out + " " + png).c_str()), 0) << c.what;
            read = png + ".png";
        }
        Picture p(cairo_image_surface_create_from_png(read.c_str()));
        ASSERT_TRUE(p.ok()) << c.what;
        EXPECT_NEAR(p.width(), c.pageWidth, 1) << c.what;
        EXPECT_NEAR(p.height(), c.pageHeight, 1) << c.what;
        const std::array<int, 4> ink = InkBox(p);
        // The inclusive bounds need +1, so ink in columns 10..109 gives a length of 100.
        EXPECT_NEAR(ink[2] + 1 - ink[0], c.length, 2) << c.what;
        // The ink's centre must sit within 1.5 pixels of the page's centre in each direction.
        EXPECT_NEAR((ink[0] + ink[2] + 1) / 2.0, p.width() / 2.0, 1.5) << c.what << ": not centred across";
        EXPECT_NEAR((ink[1] + ink[3] + 1) / 2.0, p.height() / 2.0, 1.5) << c.what << ": not centred down";
        std::remove(out.c_str());
        std::remove((png + ".png").c_str());
    }
    std::remove(in.c_str());
}

TEST(PictureFiles, RequestsOutOfRangeAreRefused) {
    const std::string out = Scratch("refused.png");
    // Each case starts from a zeroed, full-size PNG request and changes one thing. Setting only
    // paperHeight leaves the width at 0. A record cut at the entities field is still accepted (1),
    // while 8 bytes is refused. A0 paper (841 x 1189 mm) at 10000 dpi would need about 331,000
    // pixels across.
    struct Case {
        const char *what;
        std::function<void(QzdxfPictureRequest &)> change;
        const char *path;
        int result;
    } cases[] = {
        {"negative width", [](QzdxfPictureRequest &r) { r.width = -1; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"width of a million", [](QzdxfPictureRequest &r) { r.width = 1000000; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"too many pixels", [](QzdxfPictureRequest &r) { r.width = r.height = 30000; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"unknown format", [](QzdxfPictureRequest &r) { r.format = 8; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"paper of 0 by 5 mm", [](QzdxfPictureRequest &r) { r.paperHeight = 5; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"NaN dpi", [](QzdxfPictureRequest &r) { r.dpi = std::nan(""); }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"record too short", [](QzdxfPictureRequest &r) { r.size = 8; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"record of the first version", [](QzdxfPictureRequest &r) { r.size = offsetof(QzdxfPictureRequest, entities); }, nullptr, 1},
        {"unknown entity set", [](QzdxfPictureRequest &r) { r.entities = 2; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"folder that is not there", [](QzdxfPictureRequest &) {}, "/nonexistent/folder/x.png", QZDXF_PICTURE_CANNOT_WRITE},
        {"paper at 10000 dpi as a PNG", [](QzdxfPictureRequest &r) { r.paperWidth = 841, r.paperHeight = 1189, r.dpi = 10000; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"negative scale", [](QzdxfPictureRequest &r) { r.scale = -0.1; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"NaN scale", [](QzdxfPictureRequest &r) { r.scale = std::nan(""); }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"PNG level 10", [](QzdxfPictureRequest &r) { r.pngLevel = 10; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"PNG level -2", [](QzdxfPictureRequest &r) { r.pngLevel = -2; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"scale and a width", [](QzdxfPictureRequest &r) { r.scale = 0.1, r.width = 400; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"scale whose page is too large for a PNG", [](QzdxfPictureRequest &r) { r.scale = 1000; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
        {"scale whose page is too large for a PDF", [](QzdxfPictureRequest &r) { r.scale = 1e6, r.format = QZDXF_PICTURE_PDF; }, nullptr, QZDXF_PICTURE_BAD_REQUEST},
    };
    // The input is written once and reused by every case. Only the folder case writes to another
    // path.
    const std::string in = Scratch("refused.dxf");
    std::ofstream(in, std::ios::binary) << DarkDrawing();
    for (const Case &c : cases) {
        QzdxfPictureRequest r{};
        r.size = sizeof r;
        r.format = QZDXF_PICTURE_PNG;
        c.change(r);
        EXPECT_EQ(WriteDxfPicture(in.c_str(), nullptr, 0, &r, c.path ? c.path : out.c_str(), nullptr), c.result) << c.what;
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
}

std::string Slurp(const std::string &path) {
    // The file is read in binary so byte-for-byte comparisons see exactly what was written.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every PNG level holds the same pixels; the stored one (-1) is the largest
// file and level 9 no larger than the library's choice.
TEST(PictureFiles, PngLevelsKeepThePixels) {
    const std::string in = Scratch("levels.dxf");
    std::ofstream(in, std::ios::binary) << EveryKind();
    std::vector<unsigned char> first;
    // Level 0 fills defaultSize and -1 fills storedSize. Levels 1 and 9 both write smallestSize,
    // so level 9, which runs last, is the value kept.
    long storedSize = 0, defaultSize = 0, smallestSize = 0;
    for (int level : {0, -1, 1, 9}) {
        const std::string out = Scratch("level" + std::to_string(level) + ".png");
        QzdxfPictureRequest r{};
        r.size = sizeof r;
        r.format = QZDXF_PICTURE_PNG;
        r.width = 600;
        r.background = 0xFFFFFF;
        r.pngLevel = level;
        ASSERT_EQ(WriteDxfPicture(in.c_str(), nullptr, 0, &r, out.c_str(), nullptr), 1) << level;
        // The conditional chooses which size variable receives this file's byte count.
        const long size = long(Slurp(out).size());
        (level == -1 ? storedSize : level == 0 ? defaultSize : smallestSize) = size;
        cairo_surface_t *image = cairo_image_surface_create_from_png(out.c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << level;
        const auto *data = cairo_image_surface_get_data(image);
        // The whole pixel buffer is copied, stride included, so the comparison covers every row.
        const std::vector<unsigned char> pixels(
            data, data + size_t(cairo_image_surface_get_stride(image)) * size_t(cairo_image_surface_get_height(image)));
        cairo_surface_destroy(image);
        // Level 0 runs first, so its pixels become the reference for the other levels.
        if (first.empty()) first = pixels;
        EXPECT_TRUE(pixels == first) << "level " << level << " changed the pixels";
        std::remove(out.c_str());
    }
    // 600 x 400 pixels at three bytes each is 720,000 bytes. The stored file must exceed that.
    EXPECT_GT(storedSize, 600L * 400 * 3);
    // Compression must shrink the file to under a tenth of the stored size.
    EXPECT_LT(defaultSize, storedSize / 10);
    EXPECT_LE(smallestSize, defaultSize);
    std::remove(in.c_str());
}

// Rows are packed over the picture's own pixels when they fit (RGB) and
// beside them when they do not (RGBA): every pixel must come back as its
// straight colour, whatever the width, including the narrowest, where a
// packed row is exactly as long as the picture's.
TEST(PictureFiles, PngRowsCarryEveryPixel) {
    for (const bool alpha : {false, true}) {
        for (const int width : {1, 2, 37}) {
            const int height = 5;
            // Widths 1, 2 and 37 are tried, with and without alpha. Width 1 is the narrowest case
            // the comment above describes.
            cairo_surface_t *image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
            cairo_surface_flush(image);
            unsigned char *data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            std::vector<unsigned char> expected;
            uint32_t seed = 12345;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // A fixed linear congruential seed makes the pixels the same on every run.
                    seed = seed * 1103515245u + 12345u;
                    const uint32_t a = alpha ? (seed >> 24) : 255;
                    // Each channel is reduced modulo a+1 so it never exceeds alpha, as
                    // premultiplied ARGB requires. When a is 0, all three channels are 0.
                    const uint32_t r = a ? (seed >> 8) % (a + 1) : 0, g = a ? (seed >> 13) % (a + 1) : 0,
                                   b = a ? (seed >> 18) % (a + 1) : 0;
                    const uint32_t word = (a << 24) | (r << 16) | (g << 8) | b;
                    std::memcpy(data + size_t(y) * size_t(stride) + 4 * size_t(x), &word, 4);
                    // The expected bytes are what Straight makes of the word: the colour that
                    // WritePng must reproduce.
                    const qz::StraightPixel straight = qz::Straight(word, alpha);
                    expected.insert(expected.end(), {straight.r, straight.g, straight.b});
                    if (alpha) expected.push_back(straight.a);
                }
            }
            // The pixels were written straight into memory, so cairo must be told they changed
            // before anything reads the surface.
            cairo_surface_mark_dirty(image);
            const std::string out = Scratch("rows.png");
            const bool written = qz::WritePng(image, out.c_str(), alpha, 2);
            cairo_surface_destroy(image);
            ASSERT_TRUE(written) << width;

            png_image read{};
            // libpng's simplified reader needs the version set before begin_read.
            read.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_file(&read, out.c_str())) << read.message;
            EXPECT_EQ(int(read.width), width);
            EXPECT_EQ(int(read.height), height);
            // Asking for the same channel layout as the expected bytes lets the comparison run
            // byte for byte.
            read.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
            // PNG_IMAGE_SIZE sizes the buffer for packed rows, matching the row stride of 0 passed
            // to finish_read.
            std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(read));
            ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr)) << read.message;
            EXPECT_TRUE(pixels == expected) << (alpha ? "RGBA" : "RGB") << ", " << width << " wide";
            std::remove(out.c_str());
        }
    }
}

// Figures far beyond any picture, degenerate ones and tiny ones beside
// them: every format is written, in bounded time.
TEST(PictureFiles, HostileGeometryIsDrawnOrSkipped) {
    // Strings such as "1e38" and "1e-30" are passed straight through as group values. Coordinates
    // given as numbers go through N.
    const std::string drawing = Dxf(Concat({Section("ENTITIES", Concat({
        Line(-1e38, -1e38, 1e38, 1e38, 1),
        Line(0, 0, 1e-30, 1e-30, 2),
        {{0, "CIRCLE"}, {62, "3"}, {10, "0"}, {20, "0"}, {40, "1e38"}},
        {{0, "CIRCLE"}, {62, "3"}, {10, "5"}, {20, "5"}, {40, "0"}},
        {{0, "ARC"}, {62, "4"}, {10, "0"}, {20, "0"}, {40, "1e-30"}, {50, "10"}, {51, "10"}},
        Text("huge", 0, 0, 1e38, 33, 5), Text("flat", 0, 0, 0, 0, 5), Text("tiny", 0, 0, 1e-30, 0, 5),
        Face("SOLID", 6, 0, 0, 1e38, 1e-30),
    })), {{0, "EOF"}}}));
    for (int format : {QZDXF_PICTURE_PNG, QZDXF_PICTURE_SVG, QZDXF_PICTURE_PDF}) {
        const std::string out = Scratch("hostile." + std::to_string(format));
        // Each format must report success (1) for the whole drawing.
        EXPECT_EQ(Write(drawing, format, 400, out), 1) << format;
        std::remove(out.c_str());
    }
}

// What cairo cannot take would put its context in error, after which
// nothing drawn shows: text past FreeType's largest size (65,535 pixels to
// the em), and an ellipse whose frame is too thin to invert. Each such
// figure is left out or drawn another way, and the red square drawn after
// it is there.
TEST(PictureFiles, FiguresCairoRefusesLeaveTheRestOfThePicture) {
    const struct {
        const char *what;
        Groups figure;
    } cases[] = {
        {"text 100,000 units tall", Text("Huge", 0, 0, 100000, 0, 7)},
        {"two characters fitted between points 900,000 units apart",
         {{0, "TEXT"}, {10, "0"}, {20, "10"}, {11, "900000"}, {21, "10"}, {72, "5"}, {40, "10"}, {1, "ab"}}},
        {"a circle of radius 1e-200 in a wide pen", {{0, "CIRCLE"}, {370, "200"}, {10, "50"}, {20, "50"}, {40, "1e-200"}}},
    };
    for (const auto &c : cases) {
        // The red SOLID is drawn after the refused figure and covers 100..200 on both axes.
        qztest::ParsedDrawing p(qztest::EntitiesDrawing(Concat({c.figure, Face("SOLID", 1, 100, 100, 200, 200)})),
                                qz::EntitySet::kModern);
        ASSERT_EQ(p.result, 0) << c.what;
        qz::PictureRequest request;
        request.pageWidth = request.pageHeight = 300;
        request.unitsPerMillimetre = 4;  // lineweights as widths: 2 mm is 8 pixels
        qz::PlaneTransform device{};     // a pixel a unit, y up
        // With this transform, drawing y = 150 lands on pixel row 300 - 150 = 150, inside the red
        // square.
        qz::MakeTransform(device, 1.0, -1.0, 0.0, 0.0, 300.0);
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 300);
        ASSERT_TRUE(qz::DrawPicture(p.job, *p.drawing, request, s, device)) << c.what;
        cairo_surface_flush(s);
        const auto *data = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(s));
        // 0xFFFF0000 is opaque red in ARGB32. Indexing by stride/4 turns the byte stride into
        // 32-bit words.
        EXPECT_EQ(data[150 * (cairo_image_surface_get_stride(s) / 4) + 150], 0xFFFF0000u) << c.what;
        cairo_surface_destroy(s);
    }
}

// Pictures made on several threads at once are the pictures made alone.
TEST(PictureFiles, ThreadsWriteTheSamePictures) {
    const std::string drawing = EveryKind();
    const std::string alonePng = Scratch("alone.png"), aloneSvg = Scratch("alone.svg");
    ASSERT_EQ(Write(drawing, QZDXF_PICTURE_PNG, 600, alonePng), 1);
    ASSERT_EQ(Write(drawing, QZDXF_PICTURE_SVG, 600, aloneSvg), 1);
    const std::string in = Scratch("threads.dxf");
    std::ofstream(in, std::ios::binary) << drawing;
    std::vector<std::thread> threads;
    // The results vector is sized before any thread starts, and each thread writes only its own
    // slot.
    std::vector<int> results(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            QzdxfPictureRequest r{};
            r.size = sizeof r;
            // Even-numbered threads write PNG and odd-numbered threads write SVG, matching the two
            // reference files made alone.
            r.format = t % 2 ? QZDXF_PICTURE_SVG : QZDXF_PICTURE_PNG;
            r.width = 600;
            r.background = 0xFFFFFF;
            const std::string out = Scratch("thread" + std::to_string(t));
            results[size_t(t)] = WriteDxfPicture(in.c_str(), nullptr, 0, &r, out.c_str(), nullptr);
        });
    for (auto &t : threads) t.join();
    for (int t = 0; t < 8; ++t) {
        const std::string out = Scratch("thread" + std::to_string(t));
        EXPECT_EQ(results[size_t(t)], 1);
        // The files must be identical byte for byte, not just similar in ink.
        EXPECT_TRUE(Slurp(out) == Slurp(t % 2 ? aloneSvg : alonePng)) << "thread " << t;
        std::remove(out.c_str());
    }
    for (const std::string &f : {in, alonePng, aloneSvg}) std::remove(f.c_str());
}

}  // namespace

#endif
