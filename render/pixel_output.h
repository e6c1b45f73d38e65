// The drawing as 32-bit pixels in a global block, drawn through cairo
// (anti-aliased, any background including none): top-down RGBA bytes with
// straight alpha, or a packed DIB of 32 bits per pixel. Native builds with
// cairo only; the mapping of the drawing onto the pixels is the one the
// bitmaps of the same look use, so both outputs put a figure on the same
// pixels.
#pragma once

#include "core/job.h"
#include "render/raster_output.h"

namespace qz {

struct DxfDrawing;

enum class PixelLayout {
    kRgba,   // width * height * 4 bytes, rows top-down, R G B A, alpha straight
    kDib32,  // BITMAPINFOHEADER (BI_RGB, 32 bits), rows bottom-up, B G R A, alpha premultiplied
};

struct PixelLook {
    RasterLook raster;         // size, fit and (unless transparent) the background
    bool transparent = false;  // no background: alpha 0 where nothing is drawn, colour 7 black
    PixelLayout layout = PixelLayout::kRgba;
};

enum class PixelResult { kDrawn, kStopped, kNoMemory };

// Draws the drawing into a new movable global block, the caller's on
// kDrawn (*blockOut is null otherwise).
PixelResult DrawToPixels(TDXF &job, const DxfDrawing &drawing, const PixelLook &look, HGLOBAL *blockOut);

}  // namespace qz
