// Scale and raster rectangle. The coarse box's longer side maps to at most
// 32000 logical units: scale = 32000 / ceil(side + 1), whole when it is 1 or
// more, kept as a fraction below 1 so that drawings wider than 32000 units
// still get a raster. The tight box times the scale, plus a margin of a
// sixteenth of a unit, gives the rectangle.
//
// A drawing whose boxes are not proper finite boxes (nothing in them, a
// negative radius, coordinates that overflowed to infinity) reads as empty:
// scale 0 and the rectangle 0, 0, 0, 0, with no division by zero and no
// conversion of a value an int32 cannot hold.
#include <cmath>
#include <cstdint>

#include "drawing/drawing.h"

namespace qz {
namespace {

constexpr double kRasterSide = 32000.0;

// Truncates toward zero; 0 for values an int32 cannot hold.
int32_t TruncateToInt32(double v) {
    if (!std::isfinite(v) || v <= -2147483648.0 || v >= 2147483648.0) return 0;
    return static_cast<int32_t>(v);
}

double ScaleOf(const Box &coarse) {
    if (!IsProperBox(coarse)) return 0.0;
    const double sx = kRasterSide / std::ceil(coarse.xmax - coarse.xmin + 1.0);
    const double sy = kRasterSide / std::ceil(coarse.ymax - coarse.ymin + 1.0);
    const double s = sy < sx ? sy : sx;
    if (!(s > 0.0) || !std::isfinite(s)) return 0.0;
    return s >= 1.0 ? std::trunc(s) : s;
}

}  // namespace

double ComputeRasterSize(DxfDrawing &drawing, int32_t rectOut[4]) {
    double scale = ScaleOf(drawing.coarseBox);
    const Box &tight = drawing.tightBox;
    if (!IsProperBox(tight)) scale = 0.0;
    int32_t right = 0, bottom = 0;
    if (scale > 0.0) {
        const int32_t wholeScale = TruncateToInt32(scale);  // 0 for a fraction
        const int32_t margin = (wholeScale + 15) / 16;
        right = TruncateToInt32((tight.xmax - tight.xmin) * scale) + margin;
        bottom = TruncateToInt32((tight.ymax - tight.ymin) * scale) + margin;
    }
    drawing.scale = scale;
    drawing.rasterRect[0] = drawing.rasterRect[1] = 0;
    drawing.rasterRect[2] = right;
    drawing.rasterRect[3] = bottom;
    if (rectOut) {
        for (int i = 0; i < 4; ++i) rectOut[i] = drawing.rasterRect[i];
    }
    return scale;
}

// The resolution a picture declares: scale * 100 / 2.54, truncated, and one
// less when the quotient is whole and not 0, so a whole quotient always
// rounds down to the pixel below it (127 units give 4999, not 5000). For
// whole scales this is done in integers: scale * 5000 / 127.
int32_t PixelsPerMetre(double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale) || scale > kRasterSide) return 0;
    if (scale >= 1.0 && scale == std::trunc(scale)) {
        const int64_t s = static_cast<int64_t>(scale);
        const int64_t q = s * 5000 / 127;
        return static_cast<int32_t>(s * 5000 % 127 == 0 ? q - 1 : q);
    }
    const double q = scale * 100.0 / 2.54;
    const double whole = std::trunc(q);
    return static_cast<int32_t>(whole == q && whole != 0.0 ? whole - 1.0 : whole);
}

}  // namespace qz
