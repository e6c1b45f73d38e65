// The stages the pipeline runs, each owned by its subsystem: the source
// descriptor (parse), the metafile, the bitmap and the DIB capture.
#pragma once

#include "interface/job.h"

namespace qz {

// Source descriptor (interface/descriptor.cpp).
HGLOBAL CreateDescriptor(TDXF &job, const char *sourceName);
int ParseDescriptor(TDXF &job, HGLOBAL descriptor);
int ReleaseDescriptor(TDXF &job, HGLOBAL descriptor);

// Rendering (render/).
int RenderDescriptor(TDXF &job, HGLOBAL descriptor, HMETAFILE *metafileOut, int32_t *extentsOut);
int MetafileToDdb(TDXF &job, HMETAFILE metafile, int16_t value1, int16_t value2,
                  HBITMAP *bitmapOut, HPALETTE *paletteInOut);
int DdbToPackedDib(HBITMAP bitmap, HPALETTE palette, int16_t bitsPerPixel, int16_t dither,
                   HGLOBAL *dibOut, int16_t colors, PALETTEENTRY *entries, int16_t showErrors,
                   ProgressCallback progress);

}  // namespace qz
