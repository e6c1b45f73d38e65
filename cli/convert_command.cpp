// `qzdxf convert DRAWING -o OUT [--progress]`.
//
// A .wmf output is the library's memory metafile behind a placeable header,
// which other programs need to open a metafile at a sensible size: the
// header gives the bounding box (the metafile's window, read back from its
// SETWINDOWEXT record) and a number of logical units per inch chosen so
// that the longer side measures 8 inches. A .png or .bmp output is the
// 800 x 600 bitmap read back at 24 bits per pixel. --progress draws a bar
// on stderr from the library's progress reports. --bits 1|4|8|24 makes
// the picture through the library's DIB output at that depth instead
// (--dither diffuses the error where colours are reduced); a .bmp then
// keeps that depth and its colour table.
#include "cli/convert_command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef QZDXF_HAVE_PNG
#include <png.h>
#endif

#include "cli/dib_command.h"
#include "cli/dib_convert.h"
#include "qzdxf.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kPrintedInches = 8;

short __cdecl ShowProgress(int percent) {
    const int filled = std::clamp(percent, 0, 100) * 40 / 100;
    std::fprintf(stderr, "\r[%-40s] %3d%%", std::string(size_t(filled), '#').c_str(), percent);
    std::fflush(stderr);
    return 1;
}

std::string Extension(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void ReportFailure(const std::string &drawing) {
    char text[160];
    FormatDxfLastError(text, sizeof text);
    std::fprintf(stderr, "qzdxf convert: %s: %s\n", drawing.c_str(), text);
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void PutLe(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t WordAt(const std::vector<uint8_t> &b, size_t word) {
    return uint16_t(b[2 * word] | b[2 * word + 1] << 8);
}

// The window extent the metafile records, or 0 by 0.
void WindowExtent(const std::vector<uint8_t> &bits, int &width, int &height) {
    width = height = 0;
    const size_t words = bits.size() / 2;
    for (size_t at = 9; at + 3 <= words;) {
        const uint32_t size = WordAt(bits, at) | uint32_t(WordAt(bits, at + 1)) << 16;
        if (size < 3 || size > words - at) return;
        if (WordAt(bits, at + 2) == META_SETWINDOWEXT && size >= 5) {
            height = int16_t(WordAt(bits, at + 3));
            width = int16_t(WordAt(bits, at + 4));
            return;
        }
        at += size;
    }
}

std::vector<uint8_t> PlaceableMetafile(HMETAFILE metafile) {
    std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
    if (bits.empty() || GetMetaFileBitsEx(metafile, UINT(bits.size()), bits.data()) != bits.size())
        return {};
    int width, height;
    WindowExtent(bits, width, height);
    const int longer = std::max({width, height, 1});
    const int unitsPerInch = std::max(1, (longer + kPrintedInches - 1) / kPrintedInches);
    std::vector<uint8_t> out;
    PutLe(out, kPlaceableKey, 4);
    PutLe(out, 0, 2);  // no handle
    PutLe(out, 0, 2);  // left
    PutLe(out, 0, 2);  // top
    PutLe(out, uint32_t(width), 2);
    PutLe(out, uint32_t(height), 2);
    PutLe(out, uint32_t(unitsPerInch), 2);
    PutLe(out, 0, 4);  // reserved
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i) checksum ^= WordAt(out, i);
    PutLe(out, checksum, 2);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// The bitmap's rows at 24 bits, bottom row first, each 2400 bytes.
bool BitmapRows(HBITMAP bitmap, HPALETTE palette, std::vector<uint8_t> &rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    rows.assign(size_t(kWidth) * 3 * kHeight, 0);
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HPALETTE previous = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
    if (palette) RealizePalette(screen);
    const int got = GetDIBits(screen, bitmap, 0, kHeight, rows.data(), &info, DIB_RGB_COLORS);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return got == kHeight;
}

std::vector<uint8_t> Bmp(const std::vector<uint8_t> &rows) {
    std::vector<uint8_t> out;
    const uint32_t offset = 14 + 40;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + uint32_t(rows.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, kWidth, 4);
    PutLe(out, kHeight, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, BI_RGB, 4);
    PutLe(out, uint32_t(rows.size()), 4);
    PutLe(out, 3780, 4);  // 96 pixels per inch
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

#ifdef QZDXF_HAVE_PNG
// libpng reports errors by longjmp back here.
bool EncodePng(png_structp png, png_infop info, FILE *f, std::vector<png_bytep> &rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

bool WritePng(const std::string &path, const std::vector<uint8_t> &rows) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Top row first, red, green, blue.
    std::vector<uint8_t> rgb(rows.size());
    const size_t stride = size_t(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t *from = rows.data() + size_t(kHeight - 1 - y) * stride;
        uint8_t *to = rgb.data() + size_t(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kHeight; ++y) pointers.push_back(rgb.data() + size_t(y) * stride);
    const bool ok = info && EncodePng(png, info, f, pointers);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}
#endif

int ConvertToMetafileFile(const std::string &drawing, const std::string &out,
                          ProgressCallback progress) {
    HMETAFILE metafile = nullptr;
    if (readdxftowmf(drawing.c_str(), &metafile, progress, 0) != 1) {
        if (progress) std::fputc('\n', stderr);
        ReportFailure(drawing);
        return 1;
    }
    if (progress) std::fputc('\n', stderr);
    const std::vector<uint8_t> bytes = PlaceableMetafile(metafile);
    DeleteMetaFile(metafile);
    if (bytes.empty() || !WriteFile(out, bytes)) {
        std::fprintf(stderr, "qzdxf convert: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

int ConvertToBitmapFile(const std::string &drawing, const std::string &out, bool png,
                        ProgressCallback progress) {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    const int r = readdxftoddb(drawing.c_str(), 0, 0, &bitmap, &palette, progress, 0);
    if (progress) std::fputc('\n', stderr);
    if (r != 1) {
        ReportFailure(drawing);
        return 1;
    }
    std::vector<uint8_t> rows;
    const bool read = BitmapRows(bitmap, palette, rows);
    DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    bool written = false;
    if (read) {
#ifdef QZDXF_HAVE_PNG
        written = png ? WritePng(out, rows) : WriteFile(out, Bmp(rows));
#else
        written = !png && WriteFile(out, Bmp(rows));
#endif
    }
    if (!written) {
        std::fprintf(stderr, "qzdxf convert: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

int ConvertToDibFile(const std::string &drawing, const std::string &out, bool png, int bits,
                     int dither, ProgressCallback progress) {
    std::string dib;
    const bool made = qzcli::DrawingToDib(drawing, bits, dither, progress, dib);
    if (progress) std::fputc('\n', stderr);
    if (!made) {
        ReportFailure(drawing);
        return 1;
    }
    bool written = false;
#ifdef QZDXF_HAVE_PNG
    if (png) {
        const std::vector<uint8_t> rows = qzcli::DibRows24(dib);
        written = rows.size() == size_t(kWidth) * 3 * kHeight && WritePng(out, rows);
    }
#endif
    if (!png) written = WriteBmp(out, dib);
    if (!written) {
        std::fprintf(stderr, "qzdxf convert: %s: cannot be written\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string> &args) {
    std::string drawing, out;
    bool progress = false;
    int bits = -1, dither = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i] == "--bits" && i + 1 < args.size()) {
            bits = std::atoi(args[++i].c_str());
            if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
                std::fprintf(stderr, "qzdxf convert: --bits takes 1, 4, 8 or 24\n");
                return 2;
            }
        } else if (args[i] == "--dither") {
            dither = 1;
        } else if (args[i] == "--progress") {
            progress = true;
        } else if (drawing.empty() && !args[i].empty() && args[i][0] != '-') {
            drawing = args[i];
        } else {
            std::fprintf(stderr, "qzdxf convert: unexpected argument '%s'\n", args[i].c_str());
            return 2;
        }
    }
    if (drawing.empty() || out.empty()) {
        std::fprintf(stderr, "usage: qzdxf convert DRAWING -o OUT.wmf|OUT.png|OUT.bmp [--progress]\n"
                             "                      [--bits 1|4|8|24 [--dither]]\n");
        return 2;
    }
    const ProgressCallback callback = progress ? ShowProgress : nullptr;
    const std::string ext = Extension(out);
    if (bits >= 0 && (ext == "png" || ext == "bmp"))
        return ConvertToDibFile(drawing, out, ext == "png", bits, dither, callback);
    if (ext == "wmf") return ConvertToMetafileFile(drawing, out, callback);
#ifdef QZDXF_HAVE_PNG
    if (ext == "png") return ConvertToBitmapFile(drawing, out, true, callback);
#endif
    if (ext == "bmp") return ConvertToBitmapFile(drawing, out, false, callback);
    std::fprintf(stderr, "qzdxf convert: %s: the output must end in .wmf, .png or .bmp\n",
                 out.c_str());
    return 2;
}
