// Anti-aliased lines one pixel wide drawn straight into a 32-bit image
// (cairo's ARGB32 or RGB24 layout: premultiplied, native-endian words).
//
// A large drawing at a small size is mostly hairlines a few pixels long;
// stroking them as polygons and scan-converting those costs far more than
// the lines are worth. Here each line covers the two pixels its centre
// passes between in every column (or row, for steep lines), each by how
// much of the pixel a line one pixel wide would cover in that column,
// with partial end columns: as much ink per length whatever the slant,
// and pieces of a line meet without a seam.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/transform.h"

namespace qz {

class HairlineCanvas {
public:
    // The pixels stay the caller's; stride in bytes.
    HairlineCanvas(unsigned char *data, int width, int height, int stride)
        : data_(data), width_(width), height_(height), stride_(stride) {}

    // Colour of the lines that follow (0x00BBGGRR) and their strength, 0..1:
    // a line narrower than a pixel is drawn lighter.
    void SetColour(uint32_t rgb, double strength);
    // A line from a to b in pixel units, (0, 0) the top left corner of the
    // first pixel; any part outside the image is cut off first.
    void Line(Point2 a, Point2 b);

private:
    void Blend(unsigned char *at, double cover) const;
    template <bool kSteep>
    void Column(long x, double y, double share);
    template <bool kSteep>
    void Span(double x0, double y0, double x1, double y1);

    unsigned char *data_;
    int width_, height_, stride_;
    uint32_t red_ = 0, green_ = 0, blue_ = 0;
    double strength_ = 1.0;
    double thickness_ = 1.0;  // how far across a column the line being drawn reaches
};

}  // namespace qz
