// ConvertDxf (export 32): the conversion by request record. The request is
// read and checked before anything else; the drawing is parsed in the
// entity set asked for; then the output is made:
//
// - a metafile, recorded as the classic one (on white: painted white, with
//   colour 7 black);
// - a bitmap: the classic entity set is drawn as the classic exports draw
//   it, into the metafile that is then played onto the bitmap; the modern
//   set is drawn straight onto the bitmap at its own resolution;
// - a packed DIB: that bitmap captured at the depth asked for, through the
//   classic capture and reduction stages;
// - 32-bit pixels (RGBA bytes or a 32-bit DIB) drawn through cairo at the
//   bitmap's size and map, on white, black or no background; builds
//   without cairo refuse them with QZDXF_ERR_NOT_IN_BUILD;
// - or only the drawing's raster size and depth.
//
// With the classic look (classic set, 800 x 600, stretched, black, the
// drawing's own depth) every step is the classic export's, so the bytes
// are too. A host that stops the conversion through its progress callback
// gets nothing back and the error QZDXF_ERR_STOPPED.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "core/last_error.h"
#include "interface/drawing_request.h"
#include "render/pixel_output.h"
#include "render/raster_output.h"
#include "render/stages.h"

namespace {

using qz::DxfDrawing;
using qz::RasterLook;
using qz::TDXF;

constexpr int kClassicWidth = 800;
constexpr int kClassicHeight = 600;

bool Oneof(int v, std::initializer_list<int> allowed) {
    for (int a : allowed)
        if (v == a) return true;
    return false;
}

// The outputs of 32-bit pixels, drawn through cairo.
bool PixelOutput(int output) { return output == QZDXF_OUTPUT_RGBA || output == QZDXF_OUTPUT_DIB32; }

// Pixels take no background (transparent) and only their own depth; the
// other outputs white or black and the depths of the classic DIBs.
bool ValidRequest(const QzdxfConvertRequest &r) {
    const bool pixels = PixelOutput(r.output);
    return Oneof(r.output, {QZDXF_OUTPUT_METAFILE, QZDXF_OUTPUT_BITMAP, QZDXF_OUTPUT_DIB, QZDXF_OUTPUT_INFO,
                            QZDXF_OUTPUT_RGBA, QZDXF_OUTPUT_DIB32}) &&
           Oneof(r.entities, {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) &&
           Oneof(r.fit, {QZDXF_FIT_STRETCH, QZDXF_FIT_KEEP_ASPECT}) &&
           (Oneof(r.background, {QZDXF_BACKGROUND_BLACK, QZDXF_BACKGROUND_WHITE}) ||
            (pixels && r.background == QZDXF_BACKGROUND_TRANSPARENT)) &&
           (pixels ? Oneof(r.bitsPerPixel, {0, 32}) : Oneof(r.bitsPerPixel, {0, 1, 4, 8, 24})) && r.width >= 0 &&
           r.width <= QZDXF_CONVERT_MAX_SIDE && r.height >= 0 && r.height <= QZDXF_CONVERT_MAX_SIDE;
}

// Whether this build makes the output: pixels need cairo.
bool BuildMakes(int output) {
#ifdef QZDXF_HAVE_CAIRO
    (void)output;
    return true;
#else
    return !PixelOutput(output);
#endif
}

// The drawing's width over its height, from its raster rectangle; 4:3 when
// it has none.
double AspectOf(const DxfDrawing &d) {
    const double w = d.rasterRect[2], h = d.rasterRect[3];
    if (!(w > 0) || !(h > 0)) return 4.0 / 3.0;
    return w / h;
}

// The bitmap's size: both given, the classic 800 x 600 for neither, or the
// missing one from the drawing's aspect ratio. False when it is too large.
bool SizeBitmap(const QzdxfConvertRequest &r, const DxfDrawing &d, RasterLook &look) {
    double w = r.width, h = r.height;
    if (w == 0 && h == 0) {
        w = kClassicWidth;
        h = kClassicHeight;
    } else if (w == 0) {
        w = std::round(h * AspectOf(d));
    } else if (h == 0) {
        h = std::round(w / AspectOf(d));
    }
    w = std::clamp(w, 1.0, double(QZDXF_CONVERT_MAX_SIDE));
    h = std::clamp(h, 1.0, double(QZDXF_CONVERT_MAX_SIDE));
    if (w * h > double(QZDXF_CONVERT_MAX_PIXELS)) return false;
    look.width = int(w);
    look.height = int(h);
    look.keepAspect = r.fit == QZDXF_FIT_KEEP_ASPECT;
    look.whiteBackground = r.background == QZDXF_BACKGROUND_WHITE;
    return true;
}

// The handles a conversion makes, released unless handed over.
struct Results {
    HMETAFILE metafile = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;  // made here (not the caller's)
    HGLOBAL dib = nullptr;
    int width = 0, height = 0;  // of pixels, told to the caller

    ~Results() {
        if (metafile) DeleteMetaFile(metafile);
        if (bitmap) DeleteObject(bitmap);
        if (palette) DeleteObject(palette);
        if (dib) GlobalFree(dib);
    }
};

// A classic bitmap is played from the drawing's metafile, which needs the
// drawing no more: the drawing is let go of as the metafile is recorded, so
// a large drawing's model, its metafile and its picture are never all held
// whole at once.
int MakeBitmap(qz::ParsedDrawing &parsed, const RasterLook &look, HPALETTE callerPalette, Results &out) {
    TDXF &job = parsed.job();
    const DxfDrawing &d = *parsed.drawing();
    HPALETTE palette = callerPalette;
    int status;
    if (qz::IsModern(d)) {
        status = qz::DrawToBitmap(job, d, look, &out.bitmap, &palette);
    } else {
        HMETAFILE metafile = parsed.RecordAndReleaseDrawing(look.whiteBackground);
        status = metafile ? qz::PlayMetafileToBitmap(job, metafile, look, &out.bitmap, &palette) : -1;
        if (metafile) DeleteMetaFile(metafile);
    }
    if (palette != callerPalette) out.palette = palette;
    return status == 1 ? 1 : -1;
}

int MakeDib(qz::ParsedDrawing &parsed, const RasterLook &look, const QzdxfConvertRequest &r,
            const qz::ProgressRelay &relay, Results &out) {
    TDXF &job = parsed.job();
    if (MakeBitmap(parsed, look, nullptr, out) != 1) return -1;
    if (relay.stopped()) return -1;  // nothing more is wanted
    const int bits = r.bitsPerPixel != 0 ? r.bitsPerPixel : job.drawingInfo->bmiHeader.biBitCount;
    std::array<PALETTEENTRY, 256> entries{};
    if (out.palette) GetPaletteEntries(out.palette, 0, 256, entries.data());
    const int status = qz::DdbToPackedDib(out.bitmap, out.palette, int16_t(bits), int16_t(r.dither != 0),
                                          &out.dib, 256, entries.data(), 0, job.progress);
    return status < 0 || !out.dib ? -1 : 1;
}

#ifdef QZDXF_HAVE_CAIRO
int MakePixels(TDXF &job, const DxfDrawing &d, const RasterLook &look, const QzdxfConvertRequest &r,
               Results &out) {
    qz::PixelLook pixels;
    pixels.raster = look;
    pixels.transparent = r.background == QZDXF_BACKGROUND_TRANSPARENT;
    pixels.layout = r.output == QZDXF_OUTPUT_DIB32 ? qz::PixelLayout::kDib32 : qz::PixelLayout::kRgba;
    out.width = look.width;
    out.height = look.height;
    return qz::DrawToPixels(job, d, pixels, &out.dib) == qz::PixelResult::kDrawn ? 1 : -1;
}
#endif

int Convert(qz::ParsedDrawing &parsed, const QzdxfConvertRequest &r, const qz::ProgressRelay &relay,
            Results &out) {
    TDXF &job = parsed.job();
    const DxfDrawing &d = *parsed.drawing();
    if (r.output == QZDXF_OUTPUT_INFO) return job.drawingInfo ? 1 : -1;
    if (r.output == QZDXF_OUTPUT_METAFILE) {
        // Nothing else is made of the drawing.
        out.metafile = parsed.RecordAndReleaseDrawing(r.background == QZDXF_BACKGROUND_WHITE);
        return out.metafile ? 1 : -1;
    }
    RasterLook look;
    if (!SizeBitmap(r, d, look)) {
        qz::RecordLastError(QZDXF_ERR_BAD_REQUEST);
        return 0;
    }
    if (r.output == QZDXF_OUTPUT_BITMAP) return MakeBitmap(parsed, look, r.palette, out);
#ifdef QZDXF_HAVE_CAIRO
    if (PixelOutput(r.output)) return MakePixels(job, d, look, r, out);
#endif
    return MakeDib(parsed, look, r, relay, out);
}

void ClearResults(QzdxfConvertRequest &r) {
    r.metafile = nullptr;
    r.bitmap = nullptr;
    r.dib = nullptr;
}

// Moves the output asked for into the caller's record; the rest (the
// bitmap and palette a DIB was captured from) is released with out.
void HandOver(Results &out, int output, QzdxfConvertRequest &request) {
    switch (output) {
    case QZDXF_OUTPUT_METAFILE:
        request.metafile = out.metafile;
        out.metafile = nullptr;
        break;
    case QZDXF_OUTPUT_BITMAP:
        request.bitmap = out.bitmap;
        out.bitmap = nullptr;
        if (out.palette) request.palette = out.palette;
        out.palette = nullptr;
        break;
    default:
        request.dib = out.dib;
        out.dib = nullptr;
        if (PixelOutput(output)) {
            request.width = out.width;
            request.height = out.height;
        }
        break;
    }
}

}  // namespace

extern "C" {

QZDXF_API int WINAPI ConvertDxf(const char *path, const void *data, DWORD length,
                                QzdxfConvertRequest *request) {
    QzdxfConvertRequest r;
    if (!qz::ReadSizedRecord(request, QZDXF_CONVERT_REQUEST_V1_SIZE, r) || !ValidRequest(r)) {
        qz::RecordLastError(QZDXF_ERR_BAD_REQUEST);
        return -1;
    }
    if (!BuildMakes(r.output)) {
        qz::RecordLastError(QZDXF_ERR_NOT_IN_BUILD);
        return -1;
    }
    ClearResults(*request);
    if (r.output != QZDXF_OUTPUT_BITMAP) r.palette = nullptr;
    qz::ProgressRelay relay(r.progress, r.userData);
    qz::ParsedDrawing parsed(path, data, length, r.entities == QZDXF_ENTITIES_MODERN,
                             relay.callback());
    if (!parsed.drawing()) return -1;
    Results out;
    const int status = Convert(parsed, r, relay, out);
    if (relay.stopped()) {
        qz::RecordLastError(QZDXF_ERR_STOPPED);
        return -1;
    }
    if (status != 1) {
        if (status < 0) qz::RecordLastError(QZDXF_ERR_NO_MEMORY);
        return -1;
    }
    if (r.output == QZDXF_OUTPUT_INFO) {
        const BITMAPINFOHEADER &info = parsed.job().drawingInfo->bmiHeader;
        request->width = int(info.biWidth);
        request->height = int(info.biHeight);
        request->bitsPerPixel = int(info.biBitCount);
        return 1;
    }
    HandOver(out, r.output, *request);
    return 1;
}

}  // extern "C"
