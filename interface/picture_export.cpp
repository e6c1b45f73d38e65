// The picture export of native builds: parse the drawing in the entity set
// asked for, size the page from the request and the drawing's aspect
// ratio, and hand it to the cairo picture output.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "drawing/drawing.h"
#include "interface/drawing_request.h"
#include "qzdxf/picture.h"
#include "render/picture.h"

namespace {

using qz::TDXF;

constexpr int kLongSide = 1600;
constexpr int kMaxSide = 32767;
constexpr double kMaxPixels = double(1 << 28);
constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;
constexpr double kPaperMargin = 10.0;  // millimetres
// zlib's level for PNG files when the request leaves it to the library: a
// fast deflate; the higher levels save up to half the size of sparse
// drawings in two to four times the time, and little on dense ones.
constexpr int kPngLevel = 2;
// Page millimetres per drawing unit: from 1:10^9 to 10^6:1.
constexpr double kLeastScale = 1e-9;
constexpr double kGreatestScale = 1e6;

// The request as the first version laid it out ended after lineWidth.
constexpr unsigned kFirstRequestSize = offsetof(QzdxfPictureRequest, entities);

bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

bool ValidRequest(const QzdxfPictureRequest &r) {
    if (r.format != QZDXF_PICTURE_PNG && r.format != QZDXF_PICTURE_SVG && r.format != QZDXF_PICTURE_PDF)
        return false;
    if (r.width < 0 || r.width > kMaxSide || r.height < 0 || r.height > kMaxSide) return false;
    if (double(r.width) * r.height > kMaxPixels) return false;
    const bool paper = r.paperWidth != 0 || r.paperHeight != 0;
    if (paper && (!InRange(r.paperWidth, 1, 10000) || !InRange(r.paperHeight, 1, 10000))) return false;
    if (r.dpi != 0 && !InRange(r.dpi, 1, 10000)) return false;
    if (r.lineWidth != 0 && !InRange(r.lineWidth, 0.01, 1000)) return false;
    if (r.entities != QZDXF_ENTITIES_CLASSIC && r.entities != QZDXF_ENTITIES_MODERN) return false;
    if (r.scale != 0 && (!InRange(r.scale, kLeastScale, kGreatestScale) || r.width != 0 || r.height != 0))
        return false;
    if (r.pngLevel < -1 || r.pngLevel > 9) return false;
    return true;
}

// The drawing's width over its height; 4:3 for an empty or degenerate one.
double AspectOf(const qz::DxfDrawing &d) {
    const qz::Box &b = d.tightBox;
    const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w / h)) return w > 0 && h == 0 ? 1e3 : 4.0 / 3.0;
    return std::clamp(w / h, 1e-3, 1e3);
}

// Pixel sizes from the request: both given, or one and the aspect ratio,
// or the longer side 1600.
void PixelSize(const QzdxfPictureRequest &r, double aspect, double &w, double &h) {
    w = r.width;
    h = r.height;
    if (w == 0 && h == 0) {
        if (aspect >= 1) w = kLongSide; else h = kLongSide;
    }
    if (w == 0) w = std::clamp(std::round(h * aspect), 1.0, double(kMaxSide));
    if (h == 0) h = std::clamp(std::round(w / aspect), 1.0, double(kMaxSide));
}

// The drawing's extent along each axis, 0 for an empty one.
void SpanOf(const qz::DxfDrawing &d, double &x, double &y) {
    const qz::Box &b = d.tightBox;
    const bool empty = !(b.xmax >= b.xmin && b.ymax >= b.ymin);
    x = empty ? 0.0 : b.xmax - b.xmin;
    y = empty ? 0.0 : b.ymax - b.ymin;
}

// A page of paper (in millimetres, turned to the drawing's orientation),
// or at a scale a page just big enough for the drawing and the margins;
// perMm output units to the millimetre, whole pixels for a raster.
void PaperPage(const QzdxfPictureRequest &r, const qz::DxfDrawing &d, double perMm, bool whole,
               qz::PictureRequest &page) {
    double w, h;
    if (r.paperWidth != 0) {
        const double longer = std::max(r.paperWidth, r.paperHeight), shorter = std::min(r.paperWidth, r.paperHeight);
        const bool wide = AspectOf(d) >= 1;
        w = wide ? longer : shorter;
        h = wide ? shorter : longer;
    } else {
        double spanX, spanY;
        SpanOf(d, spanX, spanY);
        w = spanX * r.scale + 2 * kPaperMargin;
        h = spanY * r.scale + 2 * kPaperMargin;
    }
    page.pageWidth = w * perMm;
    page.pageHeight = h * perMm;
    if (whole) {
        // A page sized by the drawing grows to the next pixel, paper is rounded.
        page.pageWidth = r.paperWidth != 0 ? std::round(page.pageWidth) : std::ceil(page.pageWidth);
        page.pageHeight = r.paperWidth != 0 ? std::round(page.pageHeight) : std::ceil(page.pageHeight);
    }
    page.margin = kPaperMargin * perMm;
    if (r.scale != 0) page.scale = r.scale * perMm;
}

qz::PictureRequest PageOf(const QzdxfPictureRequest &r, const qz::DxfDrawing &d) {
    qz::PictureRequest page;
    page.format = r.format == QZDXF_PICTURE_SVG   ? qz::PictureFormat::kSvg
                  : r.format == QZDXF_PICTURE_PDF ? qz::PictureFormat::kPdf
                                                  : qz::PictureFormat::kPng;
    const bool pdf = page.format == qz::PictureFormat::kPdf;
    const double dpi = r.dpi != 0 ? r.dpi : 96.0;
    // Output units per pixel: 1, or points for PDF.
    const double unit = pdf ? kPointsPerInch / dpi : 1.0;
    // Output units per millimetre.
    const double perMm = (pdf ? kPointsPerInch : dpi) / kMillimetresPerInch;
    if (r.paperWidth != 0 || r.scale != 0) {
        PaperPage(r, d, perMm, !pdf, page);
    } else {
        double w, h;
        PixelSize(r, AspectOf(d), w, h);
        page.pageWidth = w * unit;
        page.pageHeight = h * unit;
        page.margin = std::round(std::max(w, h) * 0.01) * unit;
    }
    page.background = r.background & 0xFFFFFF;
    page.transparent = r.transparent != 0;
    page.hairline = (r.lineWidth != 0 ? r.lineWidth : 1.0) * unit;
    if (r.lineWeights) page.unitsPerMillimetre = perMm;
    page.pngLevel = r.pngLevel == 0 ? kPngLevel : r.pngLevel < 0 ? 0 : r.pngLevel;
    return page;
}

// Pages too large for an image surface are refused before any drawing.
bool PageFits(const qz::PictureRequest &p) {
    if (!std::isfinite(p.pageWidth) || !std::isfinite(p.pageHeight)) return false;
    if (p.format != qz::PictureFormat::kPng) return p.pageWidth >= 1 && p.pageHeight >= 1 &&
                                                    p.pageWidth <= 14400 * 100 && p.pageHeight <= 14400 * 100;
    return p.pageWidth >= 1 && p.pageHeight >= 1 && p.pageWidth <= kMaxSide &&
           p.pageHeight <= kMaxSide && p.pageWidth * p.pageHeight <= kMaxPixels;
}

// The drawing is let go as soon as it is drawn, so a PNG's encoding does
// not hold the model as well as the picture.
int WritePictureOf(qz::ParsedDrawing &parsed, const QzdxfPictureRequest &r, const char *out) {
    const qz::DxfDrawing &drawing = *parsed.drawing();
    const qz::PictureRequest page = PageOf(r, drawing);
    if (!PageFits(page)) return QZDXF_PICTURE_BAD_REQUEST;
    switch (qz::WritePicture(parsed.job(), drawing, page, out, [&parsed] { parsed.ReleaseDrawing(); })) {
        case qz::PictureResult::kWritten: return 1;
        case qz::PictureResult::kCannotWrite: return QZDXF_PICTURE_CANNOT_WRITE;
        case qz::PictureResult::kNoMemory: break;
    }
    return QZDXF_PICTURE_NO_MEMORY;
}

}  // namespace

extern "C" {

QZDXF_API int WINAPI QzdxfPictureFormats(void) {
    return QZDXF_PICTURE_PNG | QZDXF_PICTURE_SVG | QZDXF_PICTURE_PDF;
}

QZDXF_API int WINAPI WriteDxfPicture(const char *path, const void *data, DWORD length,
                                     const QzdxfPictureRequest *request, const char *outPath,
                                     ProgressCallback progress) {
    QzdxfPictureRequest r;
    if (!qz::ReadSizedRecord(request, kFirstRequestSize, r) || !outPath || !ValidRequest(r))
        return QZDXF_PICTURE_BAD_REQUEST;
    // The classic callback given as an argument, else the one with user data.
    qz::ProgressRelay relay(r.progressWithData, r.userData);
    qz::ParsedDrawing parsed(path, data, length, r.entities == QZDXF_ENTITIES_MODERN,
                             progress ? progress : relay.callback());
    if (parsed.outOfMemory()) return QZDXF_PICTURE_NO_MEMORY;
    if (!parsed.drawing()) return -1;
    return WritePictureOf(parsed, r, outPath);
}

}  // extern "C"
