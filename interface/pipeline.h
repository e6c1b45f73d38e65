// The conversion pipeline: source to metafile, bitmap and packed DIB, and
// the information query. Each exported DXF function runs one of these.
#pragma once

#include "core/job.h"

namespace qz {

int ConvertToMetafile(TDXF &job, const char *sourceName, HMETAFILE *metafileOut,
                      ProgressCallback progress);
int ConvertToBitmap(TDXF &job, const char *sourceName, int16_t value1, int16_t value2,
                    HBITMAP *bitmapOut, HPALETTE *paletteInOut, ProgressCallback progress);
int ConvertToDib(TDXF &job, const char *sourceName, int16_t bitsPerPixel, int16_t dither,
                 HGLOBAL *dibOut, ProgressCallback progress, int16_t showErrors);
int QueryDrawingInfo(TDXF &job, const char *sourceName, int16_t *widthOut, int16_t *heightOut,
                     int16_t *bitsOut);

}  // namespace qz
