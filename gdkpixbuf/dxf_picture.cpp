// From bytes to pixels in four steps:
//  1. sniff: bytes with a NUL in their first kilobyte that do not open with
//     the binary DXF sentinel are no DXF at all (UNKNOWN_TYPE), so a picture
//     of another format handed to this loader is refused before parsing;
//  2. parse the bytes in place (the library's memory source) into the modern
//     entity set;
//  3. size: the natural size has the drawing's aspect ratio with its longer
//     side kDefaultLongSide; the host's size function may change it, and
//     sizes past 32767 pixels a side or 2^28 pixels are refused;
//  4. draw on a cairo image surface (white, anti-aliased, the drawing fitted
//     with a 1% margin and centred) and copy the opaque premultiplied ARGB
//     words out as RGB bytes. A host's window waits on the loader, so the
//     drawing pass has a time budget: the pass's progress reports (one per
//     twentieth of the entities) check a deadline, and past it the pass
//     stops and the picture drawn so far is handed over.
// ParseAndDraw is the one place that reaches the library's parse and draw
// calls.
#include "gdkpixbuf/dxf_picture.h"  // first: it orders the Win32 and glib names

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/global_block.h"
#include "core/job.h"
#include "core/last_error.h"
#include "drawing/descriptor.h"
#include "drawing/drawing.h"
#include "dxfinput/source.h"
#include "qzdxf/errors.h"
#include "render/picture.h"

namespace qzpixbuf {
namespace {

constexpr int kMaxSide = 32767;
constexpr double kMaxPixels = double(1 << 28);
constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and a NUL
constexpr size_t kSniffBytes = 1024;
constexpr std::chrono::seconds kDrawingBudget{5};

// The progress callback carries no context; each thread draws one picture
// at a time, so the deadline is the thread's.
thread_local std::chrono::steady_clock::time_point drawingDeadline;

short __cdecl BeforeDeadline(int) {
    return std::chrono::steady_clock::now() < drawingDeadline ? 1 : 0;
}

void SetError(GError **error, GdkPixbufError code, const char *text) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, text);
}

bool LooksLikeDxf(const GatheredBytes &bytes) {
    unsigned char head[kSniffBytes];
    const size_t n = bytes.Peek(head, sizeof head);
    if (n >= sizeof kBinarySentinel &&
        std::memcmp(head, kBinarySentinel, sizeof kBinarySentinel) == 0)  // the NUL included
        return true;
    return std::memchr(head, 0, n) == nullptr;
}

// The library's reason for the failed parse as a GError: "DXF: LINE: TEXT".
void SetParseError(GError **error) {
    char text[160];
    qz::FormatLastErrorInto(text, sizeof text);
    const uint32_t number = qz::ReadLastError() & 0xFF;
    SetError(error, number == QZDXF_ERR_NO_MEMORY ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                  : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
             text);
}

// One parsed drawing: the job and the descriptor that holds the drawing,
// both released with the object whatever path leaves it.
class ParsedDrawing {
public:
    ParsedDrawing() = default;
    ~ParsedDrawing() {
        lock_.reset();
        if (descriptor_) qz::ReleaseDescriptor(descriptor_);
    }
    ParsedDrawing(const ParsedDrawing &) = delete;
    ParsedDrawing &operator=(const ParsedDrawing &) = delete;

    // False with the library's last error recorded (or on no memory).
    bool Parse(const GatheredBytes &bytes) {
        job_.modernEntities = true;
        if (qz::SetMemorySource(job_, bytes.block(), static_cast<uint32_t>(bytes.size())) != 1)
            return false;
        descriptor_ = qz::CreateDescriptor(qz::kMemorySourceName);
        if (!descriptor_ || qz::ParseDescriptor(job_, descriptor_) != 1) return false;
        lock_ = std::make_unique<qz::GlobalLockGuard>(descriptor_);
        const auto *desc = lock_->as<qz::SourceDescriptor>();
        drawing_ = desc ? desc->drawing : nullptr;
        return drawing_ != nullptr;
    }
    qz::TDXF &job() { return job_; }
    const qz::DxfDrawing &drawing() const { return *drawing_; }

private:
    qz::TDXF job_;
    HGLOBAL descriptor_ = nullptr;
    std::unique_ptr<qz::GlobalLockGuard> lock_;
    const qz::DxfDrawing *drawing_ = nullptr;
};

// The drawing's width over its height, within 1:1000 and 1000:1; 4:3 for
// an empty or degenerate drawing.
double AspectOf(const qz::DxfDrawing &d) {
    const qz::Box &b = d.tightBox;
    const double w = b.xmax - b.xmin, h = b.ymax - b.ymin;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w / h)) return w > 0 && h == 0 ? 1e3 : 4.0 / 3.0;
    return std::clamp(w / h, 1e-3, 1e3);
}

void NaturalSize(const qz::DxfDrawing &d, int &width, int &height) {
    const double aspect = AspectOf(d);
    width = aspect >= 1 ? kDefaultLongSide : std::max(1, int(std::lround(kDefaultLongSide * aspect)));
    height = aspect >= 1 ? std::max(1, int(std::lround(kDefaultLongSide / aspect))) : kDefaultLongSide;
}

bool SizeFits(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           double(width) * height <= kMaxPixels;
}

struct SurfaceOwner {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceOwner>;

// The surface's opaque pixels as a new RGB pixbuf.
GdkPixbuf *CopyToPixbuf(cairo_surface_t *image, GError **error) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!pixbuf) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
        return nullptr;
    }
    const unsigned char *from = cairo_image_surface_get_data(image);
    const size_t fromStride = size_t(cairo_image_surface_get_stride(image));
    unsigned char *to = gdk_pixbuf_get_pixels(pixbuf);
    const size_t toStride = size_t(gdk_pixbuf_get_rowstride(pixbuf));
    for (size_t y = 0; y < size_t(height); ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(from + y * fromStride);
        unsigned char *out = to + y * toStride;
        for (size_t x = 0; x < size_t(width); ++x, out += 3) {
            const uint32_t p = row[x];
            out[0] = static_cast<unsigned char>(p >> 16);
            out[1] = static_cast<unsigned char>(p >> 8);
            out[2] = static_cast<unsigned char>(p);
        }
    }
    return pixbuf;
}

GdkPixbuf *DrawOnWhite(qz::TDXF &job, const qz::DxfDrawing &drawing, int width, int height,
                       GError **error) {
    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
        return nullptr;
    }
    qz::PictureRequest page;
    page.pageWidth = width;
    page.pageHeight = height;
    page.margin = std::round(std::max(width, height) * 0.01);
    drawingDeadline = std::chrono::steady_clock::now() + kDrawingBudget;
    job.progress = BeforeDeadline;
    qz::DrawPicture(job, drawing, page, image.get());
    return CopyToPixbuf(image.get(), error);
}

// Parses the bytes and draws them at the size the host chooses.
GdkPixbuf *ParseAndDraw(const GatheredBytes &bytes, const SizeRequest &size, GError **error) {
    ParsedDrawing parsed;
    if (!parsed.Parse(bytes)) {
        SetParseError(error);
        return nullptr;
    }
    int width = 0, height = 0;
    NaturalSize(parsed.drawing(), width, height);
    if (size.choose) size.choose(&width, &height, size.user);
    if (width == 0 || height == 0) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, "the host asked for no picture");
        return nullptr;
    }
    if (!SizeFits(width, height)) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "the picture asked for is larger than 32767 pixels a side or 2^28 pixels");
        return nullptr;
    }
    return DrawOnWhite(parsed.job(), parsed.drawing(), width, height, error);
}

}  // namespace

GdkPixbuf *PictureOfDrawing(const GatheredBytes &bytes, const SizeRequest &size, GError **error) {
    if (bytes.size() == 0) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the drawing is empty");
        return nullptr;
    }
    if (!LooksLikeDxf(bytes)) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "not a DXF drawing");
        return nullptr;
    }
    try {
        return ParseAndDraw(bytes, size, error);
    } catch (const std::bad_alloc &) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory");
        return nullptr;
    }
}

}  // namespace qzpixbuf
