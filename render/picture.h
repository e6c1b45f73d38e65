// Pictures beyond the classic metafile: a drawing fitted into a page of
// any size and drawn through the cairo backend, as PNG, SVG or PDF files
// or onto a cairo surface a host provides.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>

#include "drawing/transform.h"
#include "core/job.h"

namespace qz {

struct DxfDrawing;

enum class PictureFormat { kPng, kSvg, kPdf };

struct PictureRequest {
    PictureFormat format = PictureFormat::kPng;
    // The page in output units: pixels for PNG and SVG, points for PDF.
    double pageWidth = 1600;
    double pageHeight = 1200;
    double margin = 16;          // output units kept clear on every side
    uint32_t background = 0xFFFFFF;  // 0xRRGGBB
    bool transparent = false;
    double hairline = 1.0;       // output units
    // > 0: lineweights drawn as pen widths, this many output units to the
    // millimetre; 0: every line a hairline.
    double unitsPerMillimetre = 0.0;
    // > 0: output units per drawing unit, the drawing's tight box centred
    // on the page at that scale (parts beyond the page are cut); 0: the
    // drawing fitted into the page less its margins.
    double scale = 0.0;
    int pngLevel = 2;  // deflate level for PNG files, 0 (stored) to 9
};

// Where the drawing's tight box lands: the largest scale at which it fits
// inside the page less its margins, centred.
PlaneTransform FitToPage(const DxfDrawing &drawing, double width, double height,
                         double margin);

// The drawing's tight box centred on the page at scale output units per
// drawing unit.
PlaneTransform CentreOnPage(const DxfDrawing &drawing, double width, double height, double scale);

// Where the request puts the drawing: at its scale, or fitted.
PlaneTransform PlaceOnPage(const DxfDrawing &drawing, const PictureRequest &request);

// Paints the background and draws the drawing on the surface (whose size
// the request's page gives), placed as the request says or mapped by
// device. False when the host stopped the drawing.
bool DrawPicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                 cairo_surface_t *surface);
bool DrawPicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                 cairo_surface_t *surface, const PlaneTransform &device);

enum class PictureResult { kWritten, kCannotWrite, kNoMemory };

// Draws the drawing into a new file at path. `drawn`, when given, is
// called once the drawing is no longer needed, before a PNG's pixels are
// encoded, so that the caller may free the drawing first: the encoding then
// does not hold the model as well. The drawing is not touched after it.
PictureResult WritePicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                           const char *path, const std::function<void()> &drawn = {});

}  // namespace qz
