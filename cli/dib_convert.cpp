// `qzdxf dib IN -o OUT ReduceDib=BITS[,DITHER]` and its kin. ReduceDib and
// ConvertDib give their result back in the block they were handed, the
// two others through an out handle; the source depth of the conversions is
// the one the picture's header states; a picture already at the asked
// depth is written back unchanged.
//
// Also the DIB side of `qzdxf convert --bits`: a DIB's pixels widened to
// 24 bits for PNG output.
#include "cli/dib_convert.h"

#include "cli/global_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzcli {
namespace {

struct Arguments {
    int bits = 8;
    int dither = 0;
};

Arguments ParseArguments(const std::string &text) {
    Arguments a;
    if (!text.empty()) a.bits = std::atoi(text.c_str());
    const size_t comma = text.find(',');
    if (comma != std::string::npos) a.dither = std::atoi(text.c_str() + comma + 1);
    return a;
}

// The operation on a locked block: the status, with `result` the block
// that holds the picture afterwards (the source itself, or a new one).
int Run(const std::string &name, const Arguments &a, HGLOBAL source, HGLOBAL &result) {
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(source));
    const int sourceBits = header->biBitCount;
    int status = -102;
    result = source;
    if (name == "ReduceDib") {
        status = ReduceDib(header, a.bits, a.dither, 0, nullptr, 0, nullptr);
    } else if (name == "ConvertDib") {
        status = ConvertDib(header, sourceBits, a.bits, a.dither, 0, nullptr, 0, nullptr);
    } else {
        HGLOBAL out = nullptr;
        status = name == "ReduceDib2"
                     ? ReduceDib2(header, &out, a.bits, a.dither, 0, nullptr)
                     : ConvertDib2(source, &out, sourceBits, a.bits, a.dither, 0, nullptr);
        if (out) result = out;
    }
    GlobalUnlock(source);
    return status;
}

}  // namespace

bool IsQuantizerOperation(const std::string &name) {
    return name == "ReduceDib" || name == "ReduceDib2" || name == "ConvertDib" ||
           name == "ConvertDib2";
}

const char *QuantizerUsage() {
    return "  ReduceDib=BITS[,DITHER], ReduceDib2=BITS[,DITHER]: a 24-bit picture to 8 bits\n"
           "    (256 colours), 4 bits (16) or 0 (the 16 system colours, dithered)\n"
           "  ConvertDib=BITS[,DITHER], ConvertDib2=BITS[,DITHER]: from the picture's depth to\n"
           "    BITS (1, 4, 8, 24, or 0 for the system colours)\n";
}

bool RunQuantizerOperation(const std::string &name, const std::string &argText, std::string &dib) {
    GlobalBytes source(dib);
    if (!source) {
        std::fprintf(stderr, "qzdxf dib: out of memory\n");
        return false;
    }
    HGLOBAL result = nullptr;
    const int status = Run(name, ParseArguments(argText), source.get(), result);
    if (status == 1) dib = BytesOfBlock(result);
    if (result != source.get()) GlobalFree(result);
    if (status != 1) {
        std::fprintf(stderr, "qzdxf dib: %s failed with %d\n", name.c_str(), status);
        return false;
    }
    return true;
}

std::vector<uint8_t> DibRows24(const std::string &dib) {
    BITMAPINFOHEADER h;
    if (dib.size() < sizeof h) return {};
    std::memcpy(&h, dib.data(), sizeof h);
    const unsigned bits = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight <= 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return {};
    const size_t width = size_t(h.biWidth), height = size_t(h.biHeight);
    const size_t colors = GetColorsInPalette(&h);
    const size_t offset = 40 + 4 * colors;
    const size_t stride = (width * bits + 31) / 32 * 4;
    if (bits <= 8 && colors < (size_t(1) << bits)) return {};  // indices past the table
    if (offset > dib.size() || (dib.size() - offset) / stride < height) return {};
    const auto *pixels = reinterpret_cast<const uint8_t *>(dib.data()) + offset;
    const auto *table = reinterpret_cast<const uint8_t *>(dib.data()) + 40;
    const size_t outStride = (width * 24 + 31) / 32 * 4;
    std::vector<uint8_t> rows(outStride * height, 0);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t *in = pixels + y * stride;
        uint8_t *out = rows.data() + y * outStride;
        for (size_t x = 0; x < width; ++x) {
            if (bits == 24) {
                std::memcpy(out + 3 * x, in + 3 * x, 3);
                continue;
            }
            const unsigned index = bits == 8   ? in[x]
                                   : bits == 4 ? (in[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                               : (in[x / 8] >> (7 - x % 8)) & 1;
            std::memcpy(out + 3 * x, table + 4 * index, 3);
        }
    }
    return rows;
}

}  // namespace qzcli
