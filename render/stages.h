// The stages render owns in the pipeline: the parsed drawing to a metafile,
// the metafile to a bitmap, and the bitmap to a packed DIB. The parse stage
// before them is the source descriptor's (drawing/descriptor.h).
#pragma once

#include "core/job.h"
#include "drawing/descriptor.h"

namespace qz {

int RenderDescriptor(TDXF &job, HGLOBAL descriptor, HMETAFILE *metafileOut, int32_t *extentsOut);
int MetafileToDdb(TDXF &job, HMETAFILE metafile, int16_t value1, int16_t value2,
                  HBITMAP *bitmapOut, HPALETTE *paletteInOut);
int DdbToPackedDib(HBITMAP bitmap, HPALETTE palette, int16_t bitsPerPixel, int16_t dither,
                   HGLOBAL *dibOut, int16_t colors, PALETTEENTRY *entries, int16_t showErrors,
                   ProgressCallback progress);

}  // namespace qz
