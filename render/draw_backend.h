// What the drawing pass hands to an output: figures already mapped to the
// output's coordinates (x to the right, y downwards, in the output's units:
// logical units for a metafile, pixels for a raster, points for PDF), in
// double precision, each drawn in the style set last.
//
// The pass walks the model, resolves colours, line types, block inserts and
// transforms once; a backend only turns figures into its own calls. The
// GDI backend makes the metafile of the classic exports, the cairo backend
// the anti-aliased pictures and vector files. A new output is one class
// derived from DrawBackend in one file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drawing/transform.h"

namespace qz {

// How a figure's outline is stroked. Dash lengths are in output units,
// drawn then skipped alternately from the start of each figure.
struct StrokeStyle {
    // The resolved AutoCAD colour number, 0..255; -1 for a colour given by
    // rgb alone (a true colour, or the background a WIPEOUT is filled with).
    int32_t colourIndex = 7;
    uint32_t rgb = 0;         // its colour, 0x00BBGGRR as the index table holds it
    // Pen width in output units; 0 is a hairline, the thinnest line the
    // output shows (one pixel, or the backend's configured width).
    double width = 0.0;
    // The classic dotted line of a line type with more than one dash.
    bool dotted = false;
    const double *dashes = nullptr;  // on, off, on, off... ; null or empty: solid
    size_t dashCount = 0;
};

// An ellipse, or an arc of one: the points centre + (rx cos t, ry sin t)
// turned by `rotation` radians (clockwise as seen, since y points down).
// A partial arc runs from the ray through `from` to the ray through `to`,
// counter-clockwise as seen on the output, as GDI states arcs: the rays are
// given as points, which need not lie on the curve.
struct EllipseArc {
    Point2 centre{};
    double rx = 0.0;
    double ry = 0.0;
    double rotation = 0.0;
    bool whole = true;
    Point2 from{};
    Point2 to{};
};

// A closed figure of one or more rings; with several, a point is inside
// when a ray from it crosses the rings an odd number of times (so inner
// rings are holes).
struct RingSet {
    const Point2 *points = nullptr;
    const size_t *ringSizes = nullptr;  // points per ring, summing to the points given
    size_t ringCount = 0;
};

// One line of text. `cell` maps the text's own space onto the output: the
// origin is the insertion point, x runs along the baseline and one unit is
// the text height, the y unit (0, 1) pointing up the text; a mirrored or
// slanted text has a mirrored or slanted cell. The text is single-byte in
// windows-1252, or UTF-8 when `utf8` says so, and is drawn in the style's
// colour.
struct TextRun {
    PlaneTransform cell{};
    const char *text = nullptr;
    size_t length = 0;
    const char *face = "Arial";
    // What the cell's height measures and where the origin sits: the GDI
    // cell (ascent plus descent, origin at its bottom), which the classic
    // pictures use, or the CAD meaning (height of capitals, origin on the
    // baseline, width factor scaling the font's own advances).
    bool classicCell = true;
    bool utf8 = false;
    // Text with the CAD meaning only: the share of the run's advance that
    // lies left of the origin (0 left-aligned, 0.5 centred, 1 right-aligned),
    // and, when above 0, the advance in cell units the run is stretched to
    // (along x only, or in both directions when `fitKeepsAspect`): the
    // "fit" and "aligned" TEXT that fills the span between two points.
    double anchorX = 0.0;
    double fitLength = 0.0;
    bool fitKeepsAspect = false;
};

class DrawBackend {
public:
    virtual ~DrawBackend() = default;

    // The style of the figures that follow; false when the backend has
    // nothing to draw them with (they are then skipped).
    virtual bool SetStroke(const StrokeStyle &style) = 0;

    virtual void DrawPoint(Point2 p) = 0;
    virtual void DrawLine(Point2 from, Point2 to) = 0;
    // The points are the caller's scratch: a backend may overwrite them
    // (the GDI backend turns them into integer points in place, so that a
    // polyline of millions of vertices needs one buffer, not two).
    virtual void DrawPolyline(Point2 *points, size_t count) = 0;
    // Outlined in the stroke; filled with the stroke's colour when asked.
    virtual void DrawPolygon(const RingSet &rings, bool filled) = 0;
    virtual void DrawEllipse(const EllipseArc &arc) = 0;
    virtual void DrawTextRun(const TextRun &run) = 0;
    // The run's advance along its baseline in cell units, as the backend's
    // face sets it; negative when the backend cannot tell (the pass then
    // estimates it). Lines of text in several looks are set with it.
    virtual double TextAdvance(const TextRun &) { return -1.0; }

    // Later figures are cut to the rectangle (and to any clip in force)
    // until the matching PopClip.
    virtual void PushClip(const Box &rect) = 0;
    virtual void PopClip() = 0;
};

}  // namespace qz
