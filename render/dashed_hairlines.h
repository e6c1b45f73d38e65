// Hairlines in a dash pattern, laid as a dashed stroke lays them.
//
// A pattern is a list of lengths in pixels, on and off in turn; a list of
// odd length runs twice over, so that its first length is off the second
// time. It starts afresh with each figure (Restart, as a PDF, SVG or cairo
// sub-path does) and runs on across the figure's segments and corners: a
// segment is walked from the pattern's position where the last one ended,
// and each stretch that falls on an "on" length is drawn as a hairline of
// its own. A length of 0 draws nothing, as a butt-capped dash of no length
// shows nothing.
//
// Only what lies near the image is walked length by length: the parts of a
// segment outside it move the pattern's position on by their length modulo
// the pattern's period. So the work is bounded by the visible length over
// the period, which callers keep at two pixels or more.
#pragma once

#include <cstddef>

#include "drawing/transform.h"
#include "render/hairline_canvas.h"

namespace qz {

class DashedHairlines {
public:
    // The shortest period drawn here; finer patterns are left to cairo.
    static constexpr double kShortestPeriod = 2.0;

    // With no lengths (count 0) every line is drawn whole. The lengths are
    // the caller's, finite and not negative, their period at least
    // kShortestPeriod; width and height are the image's.
    DashedHairlines(HairlineCanvas &canvas, int width, int height, const double *lengths,
                    size_t count);

    // A new figure: the pattern starts again at its first length.
    void Restart();
    // The next segment of the figure.
    void Line(Point2 a, Point2 b);

private:
    void Advance(double distance);  // along the pattern, drawing nothing
    void Walk(Point2 a, Point2 b, double length);
    void NextLength();

    HairlineCanvas &canvas_;
    double xmin_, ymin_, xmax_, ymax_;  // the image and a margin around it
    const double *lengths_;
    size_t count_;
    double period_ = 0.0;
    size_t index_ = 0;  // the length in force
    double left_ = 0.0;  // of it, still to go
    bool on_ = true;
};

}  // namespace qz
