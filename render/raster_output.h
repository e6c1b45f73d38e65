// The drawing's bitmap of any size and the metafile on a background of the
// caller's choice: the outputs of the conversion by request (ConvertDxf).
// The classic look (800 x 600, stretched, black) gives the classic stages'
// bytes.
#pragma once

#include <cstdint>

#include "core/job.h"
#include "drawing/transform.h"

namespace qz {

struct DxfDrawing;

struct RasterLook {
    int32_t width = 800;
    int32_t height = 600;
    bool keepAspect = false;       // letterboxed and centred, else stretched
    bool whiteBackground = false;  // white, colour 7 black; else black
};

// Records the drawing into a memory metafile whose window is its raster
// rectangle. On white the window is first painted white and colour 7
// draws black; on black nothing is painted (the classic metafile).
HMETAFILE RenderMetafile(TDXF &job, const DxfDrawing &drawing, bool whiteBackground);
// The same metafile of a drawing that is freed right after: each top-level
// entity is let go of once recorded, so the model shrinks as the metafile
// grows instead of both being held whole. The drawing keeps its blocks and
// whatever the pass did not reach, for FreeDrawing.
HMETAFILE RenderMetafileReleasing(TDXF &job, DxfDrawing &drawing, bool whiteBackground);

// Plays the metafile onto a new bitmap in the screen's format; the palette,
// when *paletteInOut is null, is made of the drawing's raster description.
int PlayMetafileToBitmap(TDXF &job, HMETAFILE metafile, const RasterLook &look,
                         HBITMAP *bitmapOut, HPALETTE *paletteInOut);

// Draws the drawing straight onto a new bitmap, mapped in doubles, so that
// a large bitmap has the precision of its pixels. The palette as above.
int DrawToBitmap(TDXF &job, const DxfDrawing &drawing, const RasterLook &look,
                 HBITMAP *bitmapOut, HPALETTE *paletteInOut);

// The map of the drawing's tight box onto the pixels 0..width-1 and
// 0..height-1 (y downwards): stretched, or at one scale and centred.
PlaneTransform FitToRaster(const DxfDrawing &drawing, const RasterLook &look);

}  // namespace qz
