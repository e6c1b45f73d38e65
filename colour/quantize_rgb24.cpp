// The two-pass quantiser: a 24-bit DIB to 8 or 4 bits per pixel.
//
// Method: pass 1 (optimal palette only) counts every pixel into a
// 32 x 64 x 32 histogram of colour cells and the median cut makes the
// palette from it; the other kinds take the screen's 16 colours or the
// caller's entries instead. Pass 2 clears the histogram and reuses it as a
// cache of nearest entries while it maps each row, plainly or with damped
// error diffusion. Progress is reported as if the picture took three
// passes (counting is cheap next to mapping, so pass 1 runs from 33 % and
// pass 2 from 66 %); a callback answer of 0 ends the work early with what
// has been written so far, which still counts as success.
#include <algorithm>
#include <cstring>
#include <limits>

#include "colour/quantize.h"
#include "colour/system_palette.h"
#include "core/last_error.h"

namespace qz {
namespace {

constexpr uint64_t kHeaderSize = sizeof(BITMAPINFOHEADER);

uint64_t RowBytes(uint64_t width, unsigned bits) { return (width * bits + 31) / 32 * 4; }

// Work memory of one call, released on every path.
class QuantizeWork {
public:
    ~QuantizeWork() {
        if (histogramBlock_) GlobalFree(histogramBlock_);
        if (errors_) LocalFree(errors_);
    }
    bool Allocate(int width, bool dither) {
        histogramBlock_ = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, kHistogramCells * sizeof(uint32_t));
        if (!histogramBlock_) return false;
        histogram.cells = static_cast<uint32_t *>(static_cast<void *>(histogramBlock_));
        if (dither) {
            const uint64_t bytes = (uint64_t(width) + 2) * sizeof(ErrorCell);
            if (bytes > std::numeric_limits<SIZE_T>::max()) return false;
            errors_ = LocalAlloc(LPTR, SIZE_T(bytes));
            if (!errors_) return false;
            errorRow = static_cast<ErrorCell *>(errors_);
        }
        return true;
    }

    ColorHistogram histogram;
    ErrorCell *errorRow = nullptr;
    ColorMap map{};

private:
    HGLOBAL histogramBlock_ = nullptr;
    HLOCAL errors_ = nullptr;
};

struct Geometry {
    int width = 0, height = 0;
    const uint8_t *sourcePixels = nullptr;
    uint64_t sourceStride = 0;
    uint8_t *resultPixels = nullptr;
    uint64_t resultStride = 0;
    int step = 1;  // rows between progress reports
};

uint64_t PixelOffset(const BITMAPINFOHEADER *source) {
    return kHeaderSize + 4 * uint64_t(GetColorsInPalette(source));
}

// The source's pixel rows must lie wholly in what the caller can read.
bool MeasureSource(const QuantizeRequest &rq, Geometry &g) {
    if (!IsWholeRgb24Source(rq.source, rq.sourceBytes)) return false;
    const BITMAPINFOHEADER &src = *rq.source;
    g.width = src.biWidth;
    g.height = src.biHeight;
    g.sourceStride = RowBytes(uint64_t(g.width), 24);
    const uint64_t pixelOffset = PixelOffset(rq.source);
    g.sourcePixels = reinterpret_cast<const uint8_t *>(rq.source) + pixelOffset;
    g.resultStride = RowBytes(uint64_t(g.width), unsigned(rq.bits));
    g.resultPixels = rq.result + kHeaderSize + 4 * uint64_t(rq.slots);
    g.step = std::max(1, int(3 * int64_t(g.height) / 25));
    return true;
}

void WriteResultHeader(const QuantizeRequest &rq, const Geometry &g) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = g.width;
    header.biHeight = g.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(rq.bits);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(g.resultStride * uint64_t(g.height));
    header.biClrUsed = static_cast<DWORD>(rq.slots);
    header.biClrImportant = rq.importantColors;
    std::memcpy(rq.result, &header, sizeof header);
}

void WriteColourTable(const QuantizeRequest &rq, const ColorMap &map) {
    auto *table = reinterpret_cast<RGBQUAD *>(rq.result + kHeaderSize);
    for (int i = 0; i < rq.slots; ++i) {
        const RgbEntry &e = map[size_t(i)];
        table[i] = RGBQUAD{e.blue, e.green, e.red, 0};
    }
}

// Calls back on every step-th row; false when the host asked to stop.
bool ReportProgress(const QuantizeRequest &rq, const Geometry &g, int passOffset, int row) {
    if (!rq.progress || row % g.step != 0) return true;
    const int64_t h = g.height;
    const int percent = int((int64_t(passOffset) * h + row) * 100 / (3 * h));
    return rq.progress(percent) != 0;
}

// Pass 1; false when the host stopped it.
bool CountColours(const QuantizeRequest &rq, const Geometry &g, QuantizeWork &work) {
    for (int i = 0; i < g.height; ++i) {
        CountRowColours(g.sourcePixels + uint64_t(i) * g.sourceStride, g.width, work.histogram);
        if (!ReportProgress(rq, g, 1, i)) return false;
    }
    return true;
}

void TakeSystemColours(ColorMap &map) {
    PALETTEENTRY entries[kSystemPaletteSlots];
    ReadSystemPalette(entries);
    for (int i = 0; i < kSystemPaletteSlots; ++i)
        map[size_t(i)] = RgbEntry{entries[i].peRed, entries[i].peGreen, entries[i].peBlue};
}

void TakeCallerColours(const QuantizeRequest &rq, ColorMap &map) {
    for (int i = 0; i < rq.callerColors; ++i) {
        const PALETTEENTRY &e = rq.callerPalette[i];
        map[size_t(i)] = RgbEntry{e.peRed, e.peGreen, e.peBlue};
    }
}

void MapPixels(const QuantizeRequest &rq, const Geometry &g, QuantizeWork &work, int entries) {
    const ErrorLimitTable limits = BuildErrorLimitTable();
    for (int i = 0; i < g.height; ++i) {
        const uint8_t *source = g.sourcePixels + uint64_t(i) * g.sourceStride;
        uint8_t *result = g.resultPixels + uint64_t(i) * g.resultStride;
        if (rq.dither)
            MapRowDithered(source, result, work.histogram, work.map, entries, g.width, rq.bits,
                           work.errorRow, limits, (i & 1) != 0);
        else
            MapRowPlain(source, result, work.histogram, work.map, entries, g.width, rq.bits);
        if (!ReportProgress(rq, g, 2, i)) return;
    }
}


}  // namespace

void CountRowColours(const uint8_t *row, int width, const ColorHistogram &histogram) {
    for (int x = 0; x < width; ++x, row += 3) {
        uint32_t &cell = histogram.cells[CellOfColour(row[2], row[1], row[0])];
        cell += cell != std::numeric_limits<uint32_t>::max();
    }
}

uint64_t QuantizedDibSize(int32_t width, int32_t height, int bits, int slots) {
    if (width <= 0 || height <= 0) return 0;
    const uint64_t pixels = RowBytes(uint64_t(width), unsigned(bits)) * uint64_t(height);
    const uint64_t total = kHeaderSize + 4 * uint64_t(slots) + pixels;
    // The header records the pixel bytes in 32 bits; the block must be
    // addressable on the narrowest build.
    if (pixels > std::numeric_limits<DWORD>::max()) return 0;
    if (total > std::numeric_limits<SIZE_T>::max() || total > std::numeric_limits<DWORD>::max())
        return 0;
    return total;
}

bool IsWholeRgb24Source(const BITMAPINFOHEADER *source, uint64_t sourceBytes) {
    if (sourceBytes < kHeaderSize || source->biBitCount != 24 || source->biWidth <= 0 ||
        source->biHeight <= 0)
        return false;
    const uint64_t stride = RowBytes(uint64_t(source->biWidth), 24);
    return PixelOffset(source) + stride * uint64_t(source->biHeight) <= sourceBytes;
}

int QuantizeRgb24(const QuantizeRequest &rq) {
    Geometry g;
    if (!MeasureSource(rq, g)) return Refuse(MessageId::kNot24Bits, rq.showErrors);

    QuantizeWork work;
    if (!work.Allocate(g.width, rq.dither)) return Refuse(MessageId::kNoTableMemory, rq.showErrors);

    WriteResultHeader(rq, g);
    int entries = rq.slots;
    switch (rq.kind) {
    case PaletteKind::Optimal:
        if (!CountColours(rq, g, work)) return 1;
        BuildColorMap(work.histogram, work.map, rq.slots);
        break;
    case PaletteKind::System:
        TakeSystemColours(work.map);
        break;
    case PaletteKind::Caller:
        TakeCallerColours(rq, work.map);
        entries = rq.callerColors;
        break;
    }
    WriteColourTable(rq, work.map);

    std::memset(work.histogram.cells, 0, kHistogramCells * sizeof(uint32_t));
    MapPixels(rq, g, work, entries);
    return 1;
}

}  // namespace qz
