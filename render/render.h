// The rendering stages below the pipeline: the drawing pass that turns the
// model into GDI calls, and the memory metafile that records it.
#pragma once

#include <cstdint>

#include "core/job.h"
#include "platform/win32.h"

namespace qz {

struct DxfDrawing;
struct PlaneTransform;

// Bounds of one drawing pass over block inserts. Blocks can only insert
// blocks defined before them, so the model holds no cycles, but a few
// blocks that each insert the previous one twice expand to 2^depth
// entities; the bounds keep such a drawing finite in time and memory.
struct DrawLimits {
    // INSERTs nested deeper than this draw nothing (their frame would be
    // the 129th on the stack).
    int32_t insertDepth = 128;
    // Work spent inside blocks: one unit per node drawn from a block's list,
    // a POLYLINE counting its vertices. Once spent, further INSERTs draw
    // nothing; the top-level list is always drawn whole, since its size is
    // bounded by the input.
    int64_t blockWork = int64_t(1) << 22;
};

// How the pass styles figures beyond what the drawing says.
struct PassStyle {
    double lineWidth = 0.0;    // pen width in output units; 0 for hairlines
    bool classicText = true;   // TextRun::classicCell
    // Curves (bulge arcs, ellipses) are flattened into chords that stray
    // at most this far (output units) from the true curve.
    double flatness = 0.2;
    // Modern set: lineweights (group 370) as pen widths, at this many
    // output units to the millimetre; off, every line is lineWidth.
    bool lineWeights = false;
    double unitsPerMillimetre = 96.0 / 25.4;
    // The picture's background, 0x00BBGGRR as strokes hold colours: what
    // a WIPEOUT is filled with.
    uint32_t background = 0x000000;
};

class DrawBackend;

// The pass over any backend; false when the host stopped it. Makes no
// final progress report. Given `releasing`, the drawing itself, the pass
// lets go of each top-level entity once drawn (ReleasePassedEntity), for a
// drawing freed right after it.
bool DrawEntities(TDXF &job, DrawBackend &out, const DxfDrawing &drawing,
                  const PlaneTransform &device, const DrawLimits &limits, const PassStyle &style,
                  DxfDrawing *releasing = nullptr);

// The classic pass: GDI calls on the DC, then a final report of 100.
void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device);
void DrawEntities(TDXF &job, HDC dc, const DxfDrawing &drawing, const PlaneTransform &device,
                  const DrawLimits &limits, DxfDrawing *releasing = nullptr);

// Records the drawing into a new memory metafile whose window is the
// drawing's raster rectangle; null when no metafile DC can be made.
HMETAFILE RenderMetafile(TDXF &job, const DxfDrawing &drawing);

}  // namespace qz
