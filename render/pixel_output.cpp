// 32-bit pixels of a drawing: cairo draws straight into the block handed
// back (one copy of the picture in memory), which is then put in the
// layout asked for in place: rows turned bottom-up for a DIB, or the
// premultiplied native-endian words of cairo spelled out as RGBA bytes.
#include "render/pixel_output.h"

#include <cairo.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/global_block.h"
#include "render/cairo_backend.h"
#include "render/picture.h"

namespace qz {
namespace {

// The bitmap's map with the pixel centres cairo uses: GDI's pixel (x, y)
// is cairo's square from (x, y) to (x + 1, y + 1).
PlaneTransform PixelCentres(const DxfDrawing &drawing, const RasterLook &look) {
    PlaneTransform half, device;
    TranslationTransform(half, 0.5, 0.5);
    ComposeTransforms(device, FitToRaster(drawing, look), half);
    return device;
}

void WriteDibHeader(void *at, int width, int height) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(size_t(width) * 4 * size_t(height));
    std::memcpy(at, &h, sizeof h);
}

// Top-down rows to the bottom-up order of a DIB, swapped pairwise.
void TurnRows(unsigned char *bits, size_t stride, int height) {
    std::vector<unsigned char> spare(stride);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char *a = bits + size_t(top) * stride, *b = bits + size_t(bottom) * stride;
        std::memcpy(spare.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, spare.data(), stride);
    }
}

// cairo's premultiplied native-endian ARGB words to R G B A bytes with
// straight alpha, in place (each word is read before its bytes are written).
void SpellRgba(unsigned char *bits, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char *at = bits + i * 4;
        uint32_t p;
        std::memcpy(&p, at, 4);
        const StraightPixel straight = Straight(p, true);
        at[0] = straight.r;
        at[1] = straight.g;
        at[2] = straight.b;
        at[3] = straight.a;
    }
}

// A DIB's bytes are B G R A in memory; cairo's words are that on a
// little-endian machine and reversed on a big-endian one.
void SpellBgra(unsigned char *bits, size_t pixels) {
    if constexpr (std::endian::native == std::endian::little) return;
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char *at = bits + i * 4;
        uint32_t p;
        std::memcpy(&p, at, 4);
        at[0] = static_cast<unsigned char>(p);
        at[1] = static_cast<unsigned char>(p >> 8);
        at[2] = static_cast<unsigned char>(p >> 16);
        at[3] = static_cast<unsigned char>(p >> 24);
    }
}

}  // namespace

PixelResult DrawToPixels(TDXF &job, const DxfDrawing &drawing, const PixelLook &look, HGLOBAL *blockOut) {
    *blockOut = nullptr;
    const int width = look.raster.width, height = look.raster.height;
    if (width <= 0 || height <= 0) return PixelResult::kNoMemory;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride != width * 4) return PixelResult::kNoMemory;  // cairo packs 32-bit rows without padding
    const bool dib = look.layout == PixelLayout::kDib32;
    const size_t header = dib ? sizeof(BITMAPINFOHEADER) : 0;
    const uint64_t bytes = uint64_t(header) + uint64_t(stride) * uint64_t(height);
    // Zero-filled: where nothing is drawn on no background, every byte is 0.
    OwnedGlobal block(AllocZeroedBlock(bytes));
    if (!block.get()) return PixelResult::kNoMemory;
    GlobalLockGuard lock(block.get());
    if (!lock) return PixelResult::kNoMemory;
    unsigned char *bits = lock.as<unsigned char>() + header;
    bool finished;
    {
        CairoSurface image(cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_ARGB32, width, height, stride));
        if (!image.ok()) return PixelResult::kNoMemory;
        PictureRequest request;
        request.pageWidth = width;
        request.pageHeight = height;
        request.background = look.raster.whiteBackground ? 0xFFFFFF : 0x000000;
        request.transparent = look.transparent;
        finished = DrawPicture(job, drawing, request, image.get(), PixelCentres(drawing, look.raster));
        cairo_surface_finish(image.get());
    }
    if (!finished) return PixelResult::kStopped;
    const size_t pixels = size_t(width) * size_t(height);
    if (dib) {
        WriteDibHeader(lock.get(), width, height);
        SpellBgra(bits, pixels);
        TurnRows(bits, size_t(stride), height);
    } else {
        SpellRgba(bits, pixels);
    }
    lock.Release();
    *blockOut = block.Release();
    return PixelResult::kDrawn;
}

}  // namespace qz
