// The parts of the drawing model that need no input: index colours, boxes,
// plane transforms, points on circles, raster size and pixels per metre.
#include <cmath>
#include <numbers>

#include "drawing/drawing.h"
#include "support.h"

namespace {

using qz::Box;
using qz::PlaneTransform;
using qz::Point2;

// kAciColors keeps red in the low byte, green next and blue in the third, so row 33 is 165 | 124
// << 8 | 82 << 16.
TEST(AciColors, CheckRowsHold) {
    struct Row {
        int index;
        unsigned r, g, b;
    } rows[] = {{0, 0, 0, 0},       {1, 255, 0, 0},     {7, 255, 255, 255}, {8, 255, 255, 255},
                {9, 255, 255, 255}, {10, 255, 0, 0},    {11, 255, 127, 127}, {12, 165, 0, 0},
                {21, 255, 159, 127}, {33, 165, 124, 82}, {45, 127, 111, 63}, {130, 0, 255, 255},
                {171, 127, 127, 255}, {214, 127, 0, 127}, {249, 38, 19, 23}, {250, 84, 84, 84},
                {255, 255, 255, 255}};
    for (const Row &row : rows)
        EXPECT_EQ(qz::kAciColors[size_t(row.index)], row.r | row.g << 8 | row.b << 16)
            << "colour " << row.index;
}

TEST(AciColors, PaletteIsBlueGreenRedZero) {
    RGBQUAD quads[256];
    // The copied palette splits the same entries into RGBQUAD fields and leaves rgbReserved 0, as
    // entry 33 shows.
    qz::CopyAciPalette(quads);
    EXPECT_EQ(quads[33].rgbRed, 165);
    EXPECT_EQ(quads[33].rgbGreen, 124);
    EXPECT_EQ(quads[33].rgbBlue, 82);
    EXPECT_EQ(quads[33].rgbReserved, 0);
}

TEST(Boxes, FirstAddedBoxIsTakenWholeBeyondTheEmptyBounds) {
    // kEmptyBox is inverted, with its minima at 32000 and its maxima at -32000.
    Box box = qz::kEmptyBox;
    qz::AddBox(box, Box{500000, 6000000, 500100, 6000050});  // grid coordinates
    EXPECT_EQ(box.xmin, 500000);
    EXPECT_EQ(box.ymin, 6000000);
    // Later boxes merge: xmin drops to 499990, while xmax and ymax keep the first box's values.
    // The first box replaced the empty bounds whole, giving 500000 rather than min(32000, 500000).
    qz::AddBox(box, Box{499990, 6000010, 500010, 6000020});
    EXPECT_EQ(box.xmin, 499990);
    EXPECT_EQ(box.xmax, 500100);
    EXPECT_EQ(box.ymax, 6000050);
}

TEST(Boxes, EmptyAndInvertedBoxesNeverSeedAnAxis) {
    Box box = qz::kEmptyBox;
    // An empty box, an inverted one and a NaN one all leave both axes unseeded and the sentinels
    // in place. AddX then seeds x alone, with 5.
    qz::AddBox(box, qz::kEmptyBox);
    qz::AddBox(box, Box{0.75, 0.75, -0.75, -0.75});  // a circle of radius -0.75
    qz::AddBox(box, Box{NAN, NAN, NAN, NAN});
    EXPECT_FALSE(qz::HoldsX(box));
    EXPECT_EQ(box.xmin, 32000);
    EXPECT_EQ(box.ymax, -32000);
    qz::AddX(box, 5);
    EXPECT_TRUE(qz::HoldsX(box));
    EXPECT_FALSE(qz::HoldsY(box));
    EXPECT_EQ(box.xmin, 5);
    EXPECT_EQ(box.xmax, 5);
}

TEST(Transforms, MakeComposeAndMeasure) {
    PlaneTransform t;
    // With scales 1 and 1 and angle 0, flags stay 0, and the offsets 5 and 7 land in e and f.
    qz::MakeTransform(t, 1, 1, 0, 5, 7);
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.a, 1);
    EXPECT_EQ(t.e, 5);
    EXPECT_EQ(t.f, 7);

    // Scales apply before the 90-degree turn: (1, 0) becomes (0, 2) and (0, 1) becomes (-3, 0).
    qz::MakeTransform(t, 2, 3, 90, 0, 0);
    Point2 p[2] = {{1, 0}, {0, 1}};
    qz::ApplyTransform(p, p, t, 2);
    EXPECT_NEAR(p[0].x, 0, 1e-12);
    EXPECT_NEAR(p[0].y, 2, 1e-12);
    EXPECT_NEAR(p[1].x, -3, 1e-12);
    EXPECT_NEAR(p[1].y, 0, 1e-12);

    qz::MakeTransform(t, 2, 3, 30, 0, 0);
    // At 30 degrees the x axis still measures 2, the text height 3, and the determinant 2 * 3 = 6.
    EXPECT_NEAR(qz::XAxisLength(t), 2, 1e-12);
    EXPECT_NEAR(qz::TextHeight(t), 3, 1e-12);
    EXPECT_NEAR(qz::TransformDeterminant(t), 6, 1e-12);

    PlaneTransform move, scale, both;
    qz::TranslationTransform(move, -10, -50);
    qz::ScaleTransform(scale, 4, -4);
    // The first transform applies first: (12, 45) moves to (2, -5) and then scales to (8, 20).
    qz::ComposeTransforms(both, move, scale);
    EXPECT_EQ(both.flags, 0);
    Point2 q{12, 45};
    qz::ApplyTransform(&q, &q, both, 1);
    EXPECT_EQ(q.x, (12 - 10) * 4);
    EXPECT_EQ(q.y, (50 - 45) * 4);

    PlaneTransform turn, turned;
    qz::MakeTransform(turn, 1, 1, 30, 0, 0);
    qz::ComposeTransforms(turned, both, turn);
    // Composing with a rotated transform carries kHasRotation into the result.
    EXPECT_EQ(turned.flags, qz::kHasRotation);
}

TEST(Transforms, BoxesOfRotatedAndEmptyBoxes) {
    PlaneTransform t;
    qz::MakeTransform(t, 1, 1, 45, 0, 0);
    Box out;
    // Turning the unit square 45 degrees moves (1, 1) to (0, 2h) and (0, 1) to (-h, h), so the box
    // spans -h..h by 0..2h.
    qz::TransformBox(out, Box{0, 0, 1, 1}, t);
    const double h = std::sqrt(2.0) / 2;
    EXPECT_NEAR(out.xmin, -h, 1e-12);
    EXPECT_NEAR(out.ymin, 0, 1e-12);
    EXPECT_NEAR(out.xmax, h, 1e-12);
    EXPECT_NEAR(out.ymax, 2 * h, 1e-12);
    qz::MakeTransform(t, 1, 1, 0, 0, 0);
    // The inverted empty box comes back spanning -32000 to 32000 in x.
    qz::TransformBox(out, qz::kEmptyBox, t);
    EXPECT_EQ(out.xmin, -32000);
    EXPECT_EQ(out.xmax, 32000);
    qz::MakeTransform(t, 2, 2, 0, 10, 0);
    // The centre (1, 1) maps to (12, 2) and the radius 3 scales to 6, giving xmin 6 and ymax 8.
    qz::CircleBox(out, 1, 1, 3, t);
    EXPECT_EQ(out.xmin, 12 - 6);
    EXPECT_EQ(out.ymax, 2 + 6);
}

// The text's baseline as the output shows it (y axis down), counter-clockwise.
TEST(Transforms, TextAngleFollowsTheBaselineInEveryQuadrant) {
    PlaneTransform down;
    qz::ScaleTransform(down, 1, -1);  // the device map: y points down
    struct Case {
        double rotation, xScale, expected;
    } cases[] = {{0, 1, 0},     {30, 1, 30},   {90, 1, 90},   {135, 1, 135},
                 {180, 1, 180}, {225, 1, 225}, {300, 1, 300}, {30, -1, 210}};
    for (const Case &c : cases) {
        PlaneTransform text, onDevice;
        qz::MakeTransform(text, c.xScale, 1, c.rotation, 0, 0);
        // The text transform is followed by the y flip. Mirroring x at 30 degrees turns the
        // baseline to 210.
        qz::ComposeTransforms(onDevice, text, down);
        EXPECT_NEAR(qz::TextAngle(onDevice), c.expected, 1e-9)
            << "rotation " << c.rotation << " x scale " << c.xScale;
    }
    PlaneTransform flagless;
    qz::ScaleTransform(flagless, -1, 1);
    // A transform without kHasRotation yields 0, even one that mirrors x.
    EXPECT_EQ(qz::TextAngle(flagless), 0);
}

TEST(PointOnCircle, ExactQuartersReductionAndHugeAngles) {
    struct Case {
        double angle, x, y;
    } cases[] = {{0, 11, 20},  {90, 10, 21},  {180, 9, 20},  {270, 10, 19},
                 {450, 10, 21}, {720, 11, 20}, {-90, 10, 19}, {405, 10 + std::sqrt(0.5), 20 + std::sqrt(0.5)}};
    for (const Case &c : cases) {
        // Angles are in degrees about (10, 20) with radius 1. 450 and 720 reduce to 90 and 0, and
        // -90 lands at 270.
        const Point2 p = qz::PointOnCircle(10, 20, 1, c.angle);
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.angle;
        EXPECT_NEAR(p.y, c.y, 1e-12) << c.angle;
    }
    EXPECT_EQ(qz::PointOnCircle(10, 20, 1, 450).y, 21) << "exact after reduction";
    // Huge and infinite angles answer at once instead of subtracting 360
    // for ever.
    const Point2 huge = qz::PointOnCircle(0, 0, 1, std::ldexp(1.0, 62));
    // An angle of 2^62 still yields a point on the unit circle.
    EXPECT_LE(std::fabs(huge.x), 1.0);
    const Point2 infinite = qz::PointOnCircle(0, 0, 1, INFINITY);
    // An infinite angle yields NaN.
    EXPECT_TRUE(std::isnan(infinite.x));
    // Repeated subtraction and the reduction agree for float-sized angles.
    for (float a : {360.5f, 1000.25f, 7777.75f, 123456.5f}) {
        double looped = a;
        while (looped >= 360.0) looped -= 360.0;
        // The loop's reduction is the reference, and the direct call must match it exactly.
        const Point2 want = qz::PointOnCircle(0, 0, 1, looped);
        const Point2 got = qz::PointOnCircle(0, 0, 1, a);
        EXPECT_EQ(got.x, want.x) << a;
        EXPECT_EQ(got.y, want.y) << a;
    }
}

TEST(PixelsPerMetre, WholeQuotientsRoundToThePixelBelow) {
    struct Case {
        double scale;
        int32_t expected;
    } cases[] = {{0, 0}, {1, 39}, {100, 3937}, {127, 4999}, {254, 9999}, {316, 12440},
                 {32000, 1259842}, {0.5, 19}};
    // Scales 127 and 254 give 4999 and 9999, one below the whole numbers their quotients reach.
    // Non-whole results such as 39 and 19 are truncated.
    for (const Case &c : cases) EXPECT_EQ(qz::PixelsPerMetre(c.scale), c.expected) << c.scale;
}

}  // namespace
