// Arbitrary blocks into every DIB conversion, black-and-white, grayscale,
// depth-increase and colour-reduction export. The first byte picks the export, the second
// its flags or wanted depth; the third decides whether the rest is taken
// as the whole block or as pixels behind a header made from a few bytes
// (which reaches the conversions far more often than random headers do).
// Every call must
// leave the caller's block as it was, and every result must be a DIB whose
// rows lie inside its block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/fixed_lookup_resources.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

std::string Structured(const uint8_t *data, size_t size) {
    if (size < 6) return {};
    static const WORD kBits[] = {1, 4, 8, 24, 16, 32, 2, 0};
    BITMAPINFOHEADER h{};
    h.biSize = (data[0] & 0x80) ? data[0] : 40;
    h.biWidth = (data[1] & 0x3F) - ((data[0] & 0x40) ? 1 : 0);
    h.biHeight = static_cast<int8_t>(data[2]);
    h.biPlanes = 1;
    h.biBitCount = kBits[data[3] & 7];
    h.biCompression = (data[3] >> 3) & 3;
    h.biClrUsed = (data[4] & 0x80) ? 0xFFFFFF00u | data[4] : data[4] & 0x1F;
    h.biXPelsPerMeter = data[5];
    std::string block(reinterpret_cast<const char *>(&h), sizeof h);
    block.append(reinterpret_cast<const char *>(data + 6), size - 6);
    return block;
}

HGLOBAL Block(const std::string &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

void CheckUnchanged(HGLOBAL h, const std::string &bytes) {
    if (GlobalSize(h) != bytes.size()) std::abort();
    if (bytes.empty()) return;
    void *p = GlobalLock(h);
    if (std::memcmp(p, bytes.data(), bytes.size()) != 0) std::abort();
    GlobalUnlock(h);
    if (GlobalFlags(h) & GMEM_LOCKCOUNT) std::abort();
}

void CheckResult(HGLOBAL result) {
    if (!result) return;
    void *p = GlobalLock(result);
    // A gray copy of a run-length picture keeps its short compressed data.
    if (!p || !qz::ReadDibLayout(p, GlobalSize(result), qz::RowsNeeded::kUnlessCompressed))
        std::abort();
    GlobalUnlock(result);
    GlobalFree(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    static const bool lookupsRegistered = qz::RegisterFixedLookupResources();
    (void)lookupsRegistered;
    const unsigned op = data[0] % 16;
    const int arg = data[1];
    const std::string bytes =
        (data[2] & 1) ? Structured(data + 3, size - 3)
                      : std::string(reinterpret_cast<const char *>(data + 3), size - 3);
    HGLOBAL in = Block(bytes);
    if (!in) return 0;
    HGLOBAL result = nullptr;
    switch (op) {
    case 0:
        if (bytes.size() >= 40) {
            GetColorsInPalette(static_cast<const BITMAPINFOHEADER *>(GlobalLock(in)));
            GlobalUnlock(in);
        }
        break;
    case 1: result = DIB1to4(in); break;
    case 2: result = DIB4To8(in); break;
    case 3: result = DIB8To24(in); break;
    case 4: result = DIB1To24(in); break;
    case 5: result = DIB4To24(in); break;
    case 6: result = DIB1To8(in); break;
    case 7: result = DIB24To1(in); break;
    case 8: result = DIB8To1(in); break;
    case 9: result = DIB4To1(in); break;
    case 10: result = DitherToBW(in, arg); break;
    case 11: result = ColorToGrayscale(in); break;
    case 12: result = ImgIncreaseColors(in, arg % 33); break;
    // The reductions: the top three bits of the argument pick the colour
    // count, the low five the flags.
    case 14:
    case 15: {
        static const DWORD kCounts[] = {0, 1, 2, 3, 16, 17, 256, 300};
        const DWORD colors = kCounts[arg >> 5];
        result = op == 14 ? ImgReduceColors(in, colors, arg & 31)
                          : ReduceColorToColor(in, colors, arg & 31);
        break;
    }
    case 13: result = ImgIncreaseColors(in, arg); break;
    }
    CheckUnchanged(in, bytes);
    CheckResult(result);
    GlobalFree(in);
    return 0;
}
