// BMP, PNG and placeable metafile files, written byte by byte in little-endian
// order so the files are the same on every host.
#include "cli/picture_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#ifdef QZDXF_HAVE_PNG
#include <png.h>
#endif

namespace qzcli {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kPrintedInches = 8;

void PutLe(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t WordAt(std::span<const uint8_t> b, size_t word) {
    return uint16_t(b[2 * word] | b[2 * word + 1] << 8);
}

void PutLe(std::string &s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = static_cast<char>(v >> (8 * i));
}

uint32_t GetLe(const std::string &s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(static_cast<unsigned char>(s[at + size_t(i)])) << (8 * i);
    return v;
}


void PutWordAt(std::span<uint8_t> b, size_t word, int value) {
    b[2 * word] = uint8_t(value);
    b[2 * word + 1] = uint8_t(value >> 8);
}

// The window extent the metafile records, or 0 by 0; `at` receives the
// word index of its record (0 when there is none).
void WindowExtent(std::span<const uint8_t> bits, int &width, int &height, size_t &at) {
    width = height = 0;
    const size_t words = bits.size() / 2;
    for (at = 9; at + 3 <= words;) {
        const uint32_t size = WordAt(bits, at) | uint32_t(WordAt(bits, at + 1)) << 16;
        if (size < 3 || size > words - at) break;
        if (WordAt(bits, at + 2) == META_SETWINDOWEXT && size >= 5) {
            height = int16_t(WordAt(bits, at + 3));
            width = int16_t(WordAt(bits, at + 4));
            return;
        }
        at += size;
    }
    at = 0;
}

#ifdef QZDXF_HAVE_PNG
// libpng reports errors by longjmp back here.
bool EncodePng(png_structp png, png_infop info, FILE *f, std::vector<png_bytep> &rows, int width,
               int height, int level) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    if (level >= 0) png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

#endif

}  // namespace

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The packed DIB of a BMP file: everything after the 14-byte file header.
// The pixels are assumed to follow the colour table directly, as in the
// files this tool writes; other offsets are refused.
// The file is read once, straight into the DIB after its header.
bool ReadBmp(const std::string &path, std::string &dib, std::string &why) {
    std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    std::string header(kFileHeaderSize, '\0');
    const bool headed = std::fread(header.data(), 1, kFileHeaderSize, in.get()) == kFileHeaderSize &&
                        header[0] == 'B' && header[1] == 'M';
    dib.clear();
    if (headed) {
        // The rest in one read where the file's size is known; a pipe's in
        // chunks.
        const long here = std::ftell(in.get());
        long size = -1;
        if (here >= 0 && std::fseek(in.get(), 0, SEEK_END) == 0) size = std::ftell(in.get());
        if (size > here && std::fseek(in.get(), here, SEEK_SET) == 0) {
            dib.resize(size_t(size - here));
            dib.resize(std::fread(dib.data(), 1, dib.size(), in.get()));
        } else {
            char chunk[1 << 16];
            for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0;) dib.append(chunk, got);
        }
    }
    if (!headed || dib.size() < 40) {
        why = std::ferror(in.get()) ? "cannot be read" : "is not a BMP file";
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    uint64_t colors = GetColorsInPalette(&h);
    uint64_t offset = GetLe(header, 10, 4);
    if (h.biSize == 40 && offset != kFileHeaderSize + 40 + 4 * colors) {
        why = "has a gap between its colour table and its pixels";
        return false;
    }
    return true;
}

// Writes a DIB block as a BMP file: only its header, table and rows (the
// block may carry spare bytes at its end).
bool WriteBmp(const std::string &path, const void *dib, size_t size) {
    if (size < sizeof(BITMAPINFOHEADER)) return false;
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    size_t offBits = 40 + 4 * size_t(GetColorsInPalette(&h));
    size_t stride = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    size_t length = std::min(size, offBits + stride * size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight));
    std::string header(kFileHeaderSize, '\0');
    header[0] = 'B';
    header[1] = 'M';
    PutLe(header, 2, uint32_t(kFileHeaderSize + length), 4);
    PutLe(header, 10, uint32_t(kFileHeaderSize + offBits), 4);
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                         std::fwrite(dib, 1, length, out) == length;
    return std::fclose(out) == 0 && written;
}

bool WriteBmp(const std::string &path, const std::string &dib) { return WriteBmp(path, dib.data(), dib.size()); }

bool WriteBmp24(const std::string &path, const std::vector<uint8_t> &rows, int width, int height) {
    std::vector<uint8_t> out;
    const uint32_t offset = 14 + 40;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + uint32_t(rows.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, uint32_t(width), 4);
    PutLe(out, uint32_t(height), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, BI_RGB, 4);
    PutLe(out, uint32_t(rows.size()), 4);
    PutLe(out, 3780, 4);  // 96 pixels per inch
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    out.insert(out.end(), rows.begin(), rows.end());
    return WriteFile(path, out);
}

bool CanWritePng() {
#ifdef QZDXF_HAVE_PNG
    return true;
#else
    return false;
#endif
}

#ifdef QZDXF_HAVE_PNG
bool WritePng(const std::string &path, const std::vector<uint8_t> &rows, int width, int height, int level) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Top row first, red, green, blue.
    std::vector<uint8_t> rgb(rows.size());
    const size_t stride = size_t(width) * 3;
    const size_t padded = (stride + 3) / 4 * 4;  // the BMP rows' stride
    if (rows.size() < padded * size_t(height)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t *from = rows.data() + size_t(height - 1 - y) * padded;
        uint8_t *to = rgb.data() + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) pointers.push_back(rgb.data() + size_t(y) * stride);
    const bool ok = info && EncodePng(png, info, f, pointers, width, height, level);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}
#else
bool WritePng(const std::string &, const std::vector<uint8_t> &, int, int, int) { return false; }
#endif


std::vector<uint8_t> PlaceableMetafile(HMETAFILE metafile) {
    // The metafile's bytes are fetched straight behind room for the
    // placeable header, so a large drawing is held once, not twice more.
    constexpr size_t kPlaceableHeaderSize = 22;
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    if (size == 0) return {};
    std::vector<uint8_t> out(kPlaceableHeaderSize + size);
    const std::span<uint8_t> bits(out.data() + kPlaceableHeaderSize, size);
    if (GetMetaFileBitsEx(metafile, size, bits.data()) != size) return {};
    int width, height;
    size_t extentAt;
    WindowExtent(bits, width, height, extentAt);
    // Readers refuse a file whose box or window is empty, which is what an
    // empty drawing gives: the file makes both one unit square.
    if (width < 1 || height < 1) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (extentAt) {
            PutWordAt(bits, extentAt + 3, height);
            PutWordAt(bits, extentAt + 4, width);
        }
    }
    const int longer = std::max({width, height, 1});
    const int unitsPerInch = std::max(1, (longer + kPrintedInches - 1) / kPrintedInches);
    std::vector<uint8_t> header;
    PutLe(header, kPlaceableKey, 4);
    PutLe(header, 0, 2);  // no handle
    PutLe(header, 0, 2);  // left
    PutLe(header, 0, 2);  // top
    PutLe(header, uint32_t(width), 2);
    PutLe(header, uint32_t(height), 2);
    PutLe(header, uint32_t(unitsPerInch), 2);
    PutLe(header, 0, 4);  // reserved
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i) checksum ^= WordAt(header, i);
    PutLe(header, checksum, 2);
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

}  // namespace qzcli
