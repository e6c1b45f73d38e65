// Pictures of any size: PNG and PDF through the cairo backend, SVG through
// the SVG backend. The drawing's tight box is fitted into the page less its
// margins at one scale for both axes (the aspect ratio is kept) and
// centred; the map is computed in doubles, so a picture has the precision
// of its output, not of the classic integer scale. Text is drawn with its CAD meaning (capitals one height tall,
// on the baseline) and lines as hairlines of the requested width.
#include "render/picture.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawing/drawing.h"
#include "render/cairo_backend.h"
#include "render/png_file.h"
#include "render/render.h"
#include "render/svg_backend.h"

namespace qz {
namespace {

// A colour is light when its luma is above the middle grey.
bool IsLight(uint32_t rgb) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return 0.299 * r + 0.587 * g + 0.114 * b >= 128;
}

// How the pass styles a picture's figures: text with its CAD meaning,
// wipeouts in the page's colour, lineweights when asked.
PassStyle PictureStyle(const PictureRequest &request) {
    PassStyle style;
    style.classicText = false;
    const uint32_t paper = request.transparent ? 0xFFFFFF : request.background;
    style.background = ((paper & 0xFF) << 16) | (paper & 0xFF00) | ((paper >> 16) & 0xFF);
    if (request.unitsPerMillimetre > 0) {
        style.lineWeights = true;
        style.unitsPerMillimetre = request.unitsPerMillimetre;
    }
    return style;
}

}  // namespace

PlaneTransform FitToPage(const DxfDrawing &d, double width, double height,
                         double margin) {
    const Box &box = d.tightBox;
    const bool empty = !(box.xmax >= box.xmin && box.ymax >= box.ymin);
    const double spanX = empty ? 1.0 : std::max(box.xmax - box.xmin, 1e-9);
    const double spanY = empty ? 1.0 : std::max(box.ymax - box.ymin, 1e-9);
    const double roomX = std::max(width - 2 * margin, 1.0), roomY = std::max(height - 2 * margin, 1.0);
    const double scale = std::min(roomX / spanX, roomY / spanY);
    const double left = (width - spanX * scale) / 2, top = (height - spanY * scale) / 2;
    PlaneTransform move, zoom, fitted, place, device;
    TranslationTransform(move, empty ? 0.0 : -box.xmin, empty ? 0.0 : -box.ymax);
    ScaleTransform(zoom, scale, -scale);
    ComposeTransforms(fitted, move, zoom);
    TranslationTransform(place, left, top);
    ComposeTransforms(device, fitted, place);
    return device;
}

PlaneTransform CentreOnPage(const DxfDrawing &d, double width, double height, double scale) {
    const Box &box = d.tightBox;
    const bool empty = !(box.xmax >= box.xmin && box.ymax >= box.ymin);
    const double midX = empty ? 0.0 : box.xmin / 2 + box.xmax / 2;
    const double midY = empty ? 0.0 : box.ymin / 2 + box.ymax / 2;
    PlaneTransform move, zoom, centred, place, device;
    TranslationTransform(move, -midX, -midY);
    ScaleTransform(zoom, scale, -scale);
    ComposeTransforms(centred, move, zoom);
    TranslationTransform(place, width / 2, height / 2);
    ComposeTransforms(device, centred, place);
    return device;
}

PlaneTransform PlaceOnPage(const DxfDrawing &d, const PictureRequest &request) {
    if (request.scale > 0) return CentreOnPage(d, request.pageWidth, request.pageHeight, request.scale);
    return FitToPage(d, request.pageWidth, request.pageHeight, request.margin);
}

bool DrawPicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                 cairo_surface_t *surface) {
    return DrawPicture(job, drawing, request, surface, PlaceOnPage(drawing, request));
}

bool DrawPicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                 cairo_surface_t *surface, const PlaneTransform &device) {
    cairo_t *cr = cairo_create(surface);
    if (!request.transparent) {
        const uint32_t c = request.background;
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                             (c & 0xFF) / 255.0);
        cairo_paint(cr);
    }
    CairoOptions options;
    options.hairline = request.hairline;
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) options.detail = 0.25;
    options.lightBackground = request.transparent || IsLight(request.background);
    const PassStyle style = PictureStyle(request);
    bool finished;
    {
        CairoBackend backend(cr, options);
        finished = DrawEntities(job, backend, drawing, device, DrawLimits{}, style);
        backend.Finish();
    }
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A cairo context in error draws nothing more: whatever came after the
    // failing call is missing from the picture. No drawing may cause that.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) std::abort();
#endif
    cairo_destroy(cr);
    if (finished && job.progress) job.progress(100);
    return finished;
}

namespace {

// An SVG document written as the pass goes: the model is the only copy of
// the drawing in memory.
PictureResult WriteSvg(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                       const char *path) {
    FILE *out = std::fopen(path, "wb");
    if (!out) return PictureResult::kCannotWrite;
    const double w = request.pageWidth, h = request.pageHeight;
    std::fprintf(out,
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.6gpx\" height=\"%.6gpx\" "
                 "viewBox=\"0 0 %.6g %.6g\">\n",
                 w, h, w, h);
    if (!request.transparent) {
        const uint32_t c = request.background;
        std::fprintf(out, "<rect width=\"%.6g\" height=\"%.6g\" fill=\"#%06x\"/>\n", w, h, c & 0xFFFFFF);
    }
    SvgOptions options;
    options.hairline = request.hairline;
    options.lightBackground = request.transparent || IsLight(request.background);
    const PlaneTransform device = PlaceOnPage(drawing, request);
    const PassStyle style = PictureStyle(request);
    bool finished;
    {
        SvgBackend backend(out, options);
        finished = DrawEntities(job, backend, drawing, device, DrawLimits{}, style);
    }
    std::fputs("</svg>\n", out);
    const bool written = !std::ferror(out);
    if (std::fclose(out) != 0 || !written) return PictureResult::kCannotWrite;
    if (finished && job.progress) job.progress(100);
    return PictureResult::kWritten;
}

}  // namespace

PictureResult WritePicture(TDXF &job, const DxfDrawing &drawing, const PictureRequest &request,
                           const char *path, const std::function<void()> &drawn) {
    if (request.format == PictureFormat::kSvg) return WriteSvg(job, drawing, request, path);
    const double w = request.pageWidth, h = request.pageHeight;
    if (request.format == PictureFormat::kPng) {
        CairoSurface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
        if (!image.ok()) return PictureResult::kNoMemory;
        DrawPicture(job, drawing, request, image.get());
        if (drawn) drawn();
        return WritePng(image.get(), path, request.transparent, request.pngLevel) ? PictureResult::kWritten
                                                                : PictureResult::kCannotWrite;
    }
    CairoSurface file(cairo_pdf_surface_create(path, w, h));
    if (!file.ok()) return PictureResult::kCannotWrite;
    DrawPicture(job, drawing, request, file.get());
    cairo_surface_finish(file.get());
    return file.ok() ? PictureResult::kWritten : PictureResult::kCannotWrite;
}

}  // namespace qz
