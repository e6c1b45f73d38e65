#include "render/png_file.h"

#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "render/cairo_backend.h"

namespace qz {
namespace {

// The image data is cut into IDAT chunks of this size; any size is valid,
// and decoders read them as one stream.
constexpr size_t kIdatBytes = size_t(1) << 20;

struct FreeCompressor {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

// The PNG rows of the image, unfiltered: packed over the image's pixels
// when a packed row fits in a row of the image, else into `separate`.
// Empty when memory runs out.
std::span<const unsigned char> PackRows(cairo_surface_t *image, bool alpha,
                                        std::unique_ptr<unsigned char[]> &separate) {
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    const size_t stride = size_t(cairo_image_surface_get_stride(image));
    unsigned char *pixels = cairo_image_surface_get_data(image);
    if (width <= 0 || height <= 0 || !pixels) return {};
    const size_t channels = alpha ? 4 : 3;
    const size_t rowBytes = 1 + channels * size_t(width);
    const size_t total = rowBytes * size_t(height);
    unsigned char *packed = pixels;
    if (rowBytes > stride) {
        separate.reset(new (std::nothrow) unsigned char[total]);
        if (!separate) return {};
        packed = separate.get();
    }
    for (size_t y = 0; y < size_t(height); ++y) {
        const unsigned char *from = pixels + y * stride;
        unsigned char *to = packed + y * rowBytes;
        // In place, a row's filter byte may lie on its first pixel, and
        // each pixel's bytes on that pixel: every pixel is read first.
        uint32_t word;
        std::memcpy(&word, from, 4);
        *to++ = 0;  // filter: none
        for (size_t x = 0; x < size_t(width); ++x, to += channels) {
            if (x > 0) std::memcpy(&word, from + 4 * x, 4);
            const StraightPixel straight = Straight(word, alpha);
            to[0] = straight.r;
            to[1] = straight.g;
            to[2] = straight.b;
            if (alpha) to[3] = straight.a;
        }
    }
    return {packed, total};
}

// A zlib stream of the rows; null when memory runs out.
struct Deflated {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
};

Deflated Deflate(std::span<const unsigned char> rows, int level) {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(std::clamp(level, 0, 9)));
    if (!compressor) return {};
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), rows.size());
    Deflated d;
    d.bytes.reset(new (std::nothrow) unsigned char[bound]);  // not zeroed: unwritten pages stay unmapped
    if (!d.bytes) return {};
    d.size = libdeflate_zlib_compress(compressor.get(), rows.data(), rows.size(), d.bytes.get(), bound);
    if (d.size == 0) d.bytes.reset();
    return d;
}

// libpng reports errors by longjmp back here, so everything with a
// destructor is made before.
bool WriteChunks(png_structp png, png_infop info, FILE *f, int width, int height, bool alpha,
                 const Deflated &data) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static const png_byte kIdat[5] = "IDAT", kIend[5] = "IEND";
    for (size_t at = 0; at < data.size; at += kIdatBytes)
        png_write_chunk(png, kIdat, data.bytes.get() + at, std::min(kIdatBytes, data.size - at));
    png_write_chunk(png, kIend, nullptr, 0);
    return true;
}

}  // namespace

bool WritePng(cairo_surface_t *image, const char *path, bool alpha, int level) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    Deflated data;
    {
        std::unique_ptr<unsigned char[]> separate;
        const std::span<const unsigned char> rows = PackRows(image, alpha, separate);
        cairo_surface_mark_dirty(image);
        if (!rows.empty()) data = Deflate(rows, level);
    }
    png_structp png = data.bytes ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr) : nullptr;
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool ok = info && WriteChunks(png, info, f, width, height, alpha, data);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

}  // namespace qz
