// Hairlines drawn straight into an image: ink where the line runs and as
// much of it as the line is long, ends that meet without a seam, and
// nothing written outside the image whatever the numbers.
#ifdef QZDXF_HAVE_CAIRO  // the canvas is built with the cairo backend it serves

#include "render/hairline_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qz {
namespace {

constexpr int kWidth = 48, kHeight = 40;
constexpr int kStride = kWidth * 4 + 12;  // rows padded, as an image's may be
constexpr unsigned char kGuard = 0xA5;

// A transparent image with guard bytes around it and in each row's padding.
class Image {
public:
    Image() : bytes_(kGuardSize * 2 + size_t(kStride) * kHeight, kGuard) {
        for (int y = 0; y < kHeight; ++y) std::memset(Row(y), 0, kWidth * 4);
    }
    HairlineCanvas Canvas() { return HairlineCanvas(Row(0), kWidth, kHeight, kStride); }
    unsigned char *Row(int y) { return bytes_.data() + kGuardSize + size_t(y) * kStride; }
    uint32_t Pixel(int x, int y) {
        uint32_t p;
        std::memcpy(&p, Row(y) + x * 4, 4);
        return p;
    }
    double Alpha(int x, int y) { return (Pixel(x, y) >> 24) / 255.0; }
    double Ink() {
        double sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) sum += Alpha(x, y);
        return sum;
    }
    bool GuardsIntact() {
        for (size_t i = 0; i < kGuardSize; ++i)
            if (bytes_[i] != kGuard || bytes_[bytes_.size() - 1 - i] != kGuard) return false;
        for (int y = 0; y < kHeight; ++y)
            for (int i = kWidth * 4; i < kStride; ++i)
                if (Row(y)[i] != kGuard) return false;
        return true;
    }

private:
    static constexpr size_t kGuardSize = 64;
    std::vector<unsigned char> bytes_;
};

double DistanceToSegment(double px, double py, Point2 a, Point2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(HairlineCanvas, LinesLayInkAlongThemselvesAsMuchAsTheyAreLong) {
    const struct {
        Point2 a, b;
    } lines[] = {
        {{4.0, 10.5}, {40.0, 10.5}},    // along a row of pixel centres
        {{4.0, 10.0}, {40.0, 10.0}},    // between two rows
        {{40.0, 3.3}, {5.2, 3.3}},      // right to left
        {{7.5, 2.0}, {7.5, 37.0}},      // down a column
        {{3.0, 3.0}, {35.0, 35.0}},     // diagonal
        {{44.0, 2.0}, {9.0, 30.0}},     // slanted, leftwards
        {{20.2, 36.7}, {25.9, 1.4}},    // steep, upwards
        {{10.3, 20.6}, {13.1, 21.4}},   // a few pixels
        {{30.2, 30.2}, {30.7, 30.4}},   // within one pixel
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(testing::Message() << l.a.x << "," << l.a.y << " -> " << l.b.x << "," << l.b.y);
        Image image;
        HairlineCanvas canvas = image.Canvas();
        canvas.SetColour(0x000000FF, 1.0);
        canvas.Line(l.a, l.b);
        const double length = std::hypot(l.b.x - l.a.x, l.b.y - l.a.y);
        EXPECT_NEAR(image.Ink(), length, 0.1 * length + 0.15);
        double darkest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double a = image.Alpha(x, y);
                if (a == 0) continue;
                EXPECT_LE(DistanceToSegment(x + 0.5, y + 0.5, l.a, l.b), 1.5) << "ink at " << x << "," << y;
                if (a > darkest) darkest = a;
                // Red, premultiplied: the red channel carries the cover, the others nothing.
                const uint32_t p = image.Pixel(x, y);
                EXPECT_EQ((p >> 16) & 0xFF, p >> 24);
                EXPECT_EQ(p & 0xFFFF, 0u);
            }
        if (length >= 2) EXPECT_GE(darkest, 0.5);
        EXPECT_TRUE(image.GuardsIntact());
    }
}

// A line cut into pieces at any points shows as the whole line does: the
// shares of the pixels where pieces meet add up to the line's own.
TEST(HairlineCanvas, PiecesOfALineMeetWithoutSeams) {
    const Point2 a{3.2, 5.1}, b{41.7, 29.6};
    Image whole;
    whole.Canvas().Line(a, b);
    for (const std::vector<double> cuts : {std::vector<double>{0.5}, {0.13, 0.5, 0.77}, {0.31, 0.32, 0.9}}) {
        Image pieces;
        HairlineCanvas canvas = pieces.Canvas();
        double from = 0;
        auto at = [&](double t) { return Point2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; };
        for (double t : cuts) {
            canvas.Line(at(from), at(t));
            from = t;
        }
        canvas.Line(at(from), b);
        EXPECT_NEAR(pieces.Ink(), whole.Ink(), 0.05 * whole.Ink());
        double worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) worst = std::max(worst, std::fabs(pieces.Alpha(x, y) - whole.Alpha(x, y)));
        EXPECT_LT(worst, 0.35);
    }
}

TEST(HairlineCanvas, StrengthAndColourAreThoseSet) {
    Image image;
    HairlineCanvas canvas = image.Canvas();
    canvas.SetColour(0x00336699, 0.5);  // 0xBBGGRR: red 0x99, green 0x66, blue 0x33
    canvas.Line({2.0, 6.5}, {30.0, 6.5});
    const uint32_t p = image.Pixel(15, 6);
    EXPECT_NEAR(p >> 24, 128, 1);
    EXPECT_NEAR((p >> 16) & 0xFF, 0x99 / 2, 1);
    EXPECT_NEAR((p >> 8) & 0xFF, 0x66 / 2, 1);
    EXPECT_NEAR(p & 0xFF, 0x33 / 2, 1);
    // Over an opaque white pixel the colour mixes with it.
    Image white;
    for (int y = 0; y < kHeight; ++y) std::memset(white.Row(y), 0xFF, kWidth * 4);
    HairlineCanvas onWhite = white.Canvas();
    onWhite.SetColour(0, 1.0);
    onWhite.Line({2.0, 6.5}, {30.0, 6.5});
    EXPECT_EQ(white.Pixel(15, 6), 0xFF000000u);
    EXPECT_EQ(white.Pixel(15, 8), 0xFFFFFFFFu);
}

// Lines partly or wholly outside, enormous or not numbers at all: cut to
// the image, drawn in bounded time, nothing written outside.
TEST(HairlineCanvas, LinesOutsideOrBeyondReasonAreCutOrSkipped) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct {
        Point2 a, b;
        double inkInside;  // the length of the part inside the image; -1: not checked
    } lines[] = {
        {{-100.0, 20.5}, {1000.0, 20.5}, kWidth},
        {{24.5, -1e300}, {24.5, 1e300}, kHeight},
        {{-4e6, -4e6}, {4e6, 4e6}, -1},
        {{60.0, 5.0}, {90.0, 30.0}, 0},
        {{-10.0, -10.0}, {-3.0, 50.0}, 0},
        {{nan, 3.0}, {20.0, 3.0}, 0},
        {{1.0, 3.0}, {inf, 3.0}, 0},
        {{-inf, -inf}, {inf, inf}, 0},
        {{10.0, 10.0}, {10.0, 10.0}, 0},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(testing::Message() << l.a.x << "," << l.a.y << " -> " << l.b.x << "," << l.b.y);
        Image image;
        image.Canvas().Line(l.a, l.b);
        if (l.inkInside >= 0) EXPECT_NEAR(image.Ink(), l.inkInside, 0.05 * l.inkInside + 0.01);
        EXPECT_TRUE(image.GuardsIntact());
    }
}

}  // namespace
}  // namespace qz

#endif  // QZDXF_HAVE_CAIRO
