// SourceDescriptor: the per-conversion handle on one drawing. It lives in a
// zero-filled movable global block, locked only while an operation works on
// it; a successful parse leaves the drawing in it until it is released.
#pragma once

#include <cstdint>

#include "core/job.h"

namespace qz {

struct DxfDrawing;

struct SourceDescriptor {
    const char *name;  // the source name handed to OpenSource
    // Logical units per drawing unit (see DxfDrawing::scale): whole from 1 to
    // 32000, a fraction below 1 for very wide drawings, 0 when empty.
    double scale;
    int32_t extents[4];  // raster rectangle left, top, right, bottom; also the metafile extent
    DxfDrawing *drawing;
};

// The parse stage of the pipeline: a descriptor for a named source, the
// drawing parsed into it, and its release (drawing, source and block).
HGLOBAL CreateDescriptor(const char *sourceName);
int ParseDescriptor(TDXF &job, HGLOBAL descriptor);
int ReleaseDescriptor(HGLOBAL descriptor);

}  // namespace qz
