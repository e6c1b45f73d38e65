// Device-independent bitmaps in and out of device-dependent ones.
//
// Reading a DIB: its header gives the geometry and depth; rows are padded
// to 32 bits and stored bottom row first unless the height is negative;
// depths up to 8 bits index a colour table of RGBQUADs, or of indices into
// the DC's palette with DIB_PAL_COLORS. Writing a DIB of up to 8 bits from
// a true-colour bitmap fills the colour table with the fixed tables a
// true-colour display offers (black and white; the 16 VGA colours; the 20
// static colours around a 6-level colour cube of 236 entries) and maps each
// pixel to the nearest entry, remembering the answers per colour.
//
// Stretching maps destination pixel i of n onto source pixels
// [i * m / n, (i + 1) * m / n): COLORONCOLOR keeps the first of them,
// BLACKONWHITE combines them with AND so that black lines survive a
// reduction, WHITEONBLACK with OR.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/gdi/dc.h"

namespace qz::gdi {
namespace {

// A 128-bit product keeps i * sourceCount in StretchMap from overflowing even at the largest
// clamped device coordinates.
__extension__ typedef __int128 Wide;

struct DibFormat {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    size_t stride = 0;
    std::vector<uint32_t> colours;  // 2^bits entries for indexed depths

    // Bottom-up storage reverses the rows: with height 4, image row 0 is storage row 3.
    size_t StorageRow(int imageRow) const { return size_t(topDown ? imageRow : height - 1 - imageRow); }

    uint32_t Pixel(const uint8_t *data, int x, size_t storageRow) const {
        const uint8_t *row = data + stride * storageRow;
        switch (bits) {
        // Within a byte, 1-bit pixels run from the most significant bit: x = 10 reads byte 1,
        // shifted right by 5.
        case 1: return colours[(row[x / 8] >> (7 - x % 8)) & 1];
        // At 4 bits, even x is the high nibble and odd x the low one.
        case 4: return colours[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
        case 8: return colours[row[x]];
        case 16: {
            // A 16-bit pixel is little-endian 5-5-5. Each channel widens by repeating its top
            // bits: 31 becomes 248|7 = 255, and 16 becomes 128|4 = 132.
            unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
            auto scale = [](unsigned c) { return (c << 3) | (c >> 2); };
            return (scale((v >> 10) & 31) << 16) | (scale((v >> 5) & 31) << 8) | scale(v & 31);
        }
        // Bytes are stored blue, green, red and returned as 0xRRGGBB.
        case 24: return (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
        // 32-bit pixels are read the same way, and their fourth byte is ignored.
        default: return (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
        }
    }
};

bool SupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool ReadGeometry(const BITMAPINFOHEADER &h, DibFormat &f) {
    // Only uncompressed data is read. A header longer than BITMAPINFOHEADER is accepted, and its
    // extra fields are skipped.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB) return false;
    if (!SupportedDepth(h.biBitCount) || h.biWidth <= 0 || h.biHeight == 0) return false;
    // INT32_MIN is refused because negating it to get the row count would overflow.
    if (h.biHeight == INT32_MIN) return false;
    f.width = h.biWidth;
    f.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Images over 2^28 pixels are refused before any size is worked out from them.
    if (int64_t(f.width) * f.height > (int64_t(1) << 28)) return false;
    f.topDown = h.biHeight < 0;
    f.bits = h.biBitCount;
    // Rows round up to whole 32-bit words. Width 10 at 4 bits is 40 bits, which takes 2 words or 8
    // bytes; at 24 bits it is 240 bits, 8 words or 32 bytes.
    f.stride = ((size_t(f.width) * size_t(f.bits) + 31) / 32) * 4;
    return true;
}

// The colour table as the DIB gives it; entries it does not give are black.
bool ReadFormat(const BITMAPINFO *info, UINT usage, const DeviceContext *dc, DibFormat &f) {
    if (!info || !ReadGeometry(info->bmiHeader, f)) return false;
    // Depths above 8 bits leave colours empty, because Pixel never indexes it for them.
    if (f.bits > 8) return true;
    size_t size = size_t(1) << f.bits;
    // biClrUsed of 0 means a full table; a larger count is cut to 2^bits.
    size_t given = info->bmiHeader.biClrUsed ? std::min<size_t>(info->bmiHeader.biClrUsed, size) : size;
    f.colours.assign(size, 0);
    // The colour table starts at biSize past the header, so it is found correctly after a longer
    // header.
    const auto *table = reinterpret_cast<const uint8_t *>(info) + info->bmiHeader.biSize;
    for (size_t i = 0; i < given; ++i) {
        // With DIB_PAL_COLORS each entry is a 2-byte index into the DC's selected palette. Without
        // a DC, or past that palette's end, the entry stays black.
        if (usage == DIB_PAL_COLORS) {
            WORD index;
            std::memcpy(&index, table + 2 * i, sizeof index);
            const auto &entries = dc ? dc->SelectedPalette().entries : std::vector<PALETTEENTRY>{};
            if (index < entries.size()) {
                const PALETTEENTRY &e = entries[index];
                f.colours[i] = (uint32_t(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue;
            }
        } else {
            RGBQUAD q;
            std::memcpy(&q, table + 4 * i, sizeof q);
            // An RGBQUAD is stored blue, green, red, reserved; the result is repacked as 0xRRGGBB.
            f.colours[i] = (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
    }
    return true;
}

const std::vector<uint32_t> &DisplayTable(int bits) {
    static const std::vector<uint32_t> mono{0x000000, 0xffffff};
    static const std::vector<uint32_t> vga{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                           0x008080, 0x808080, 0xc0c0c0, 0xff0000, 0x00ff00, 0xffff00,
                                           0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
    static const std::vector<uint32_t> full = [] {
        std::vector<uint32_t> t{0x000000, 0x800000, 0x008000, 0x808000, 0x000080,
                                0x800080, 0x008080, 0xc0c0c0, 0xc0dcc0, 0xa6caf0};
        // Indices 10..245 give 236 colours: red from bits 0-2 and green from bits 3-5 in steps of
        // 0x20, blue from bits 6-7 in steps of 0x40. For example, i = 10 gives 0x402000. Ten fixed
        // colours come before and ten after, for 256 in all.
        for (uint32_t i = 10; i < 246; ++i)
            t.push_back(((i & 7) * 0x20) << 16 | (((i >> 3) & 7) * 0x20) << 8 | ((i >> 6) & 3) * 0x40);
        for (uint32_t c : {0xfffbf0u, 0xa0a0a4u, 0x808080u, 0xff0000u, 0x00ff00u, 0xffff00u, 0x0000ffu,
                           0xff00ffu, 0x00ffffu, 0xffffffu})
            t.push_back(c);
        return t;
    }();
    // Depth 1 gets the 2-entry table, depth 4 the 16-entry table, and any other depth the
    // 256-entry one.
    return bits == 1 ? mono : bits == 4 ? vga : full;
}

// The table is held by reference, which the static tables of DisplayTable outlive. Each colour's
// answer is cached, so a row of one colour searches the table once.
class NearestEntry {
public:
    explicit NearestEntry(const std::vector<uint32_t> &table) : table_(table) {}
    uint8_t operator()(uint32_t colour) {
        auto it = known_.find(colour);
        if (it != known_.end()) return it->second;
        uint8_t best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (size_t i = 0; i < table_.size(); ++i) {
            uint32_t d = ColourDistance(colour, table_[i]);
            // The strict comparison means equal distances keep the earliest entry.
            if (d < bestDistance) {
                bestDistance = d;
                // Every table has at most 256 entries, so the index fits a byte.
                best = uint8_t(i);
            }
        }
        known_.emplace(colour, best);
        return best;
    }

private:
    const std::vector<uint32_t> &table_;
    std::unordered_map<uint32_t, uint8_t> known_;
};

// The indexed depths OR bits into the row, so the row must be zeroed first. At 1 bit, any nonzero
// index sets the pixel.
void WritePixel(uint8_t *row, int x, int bits, uint32_t colour, NearestEntry *nearest) {
    switch (bits) {
    case 1: if ((*nearest)(colour)) row[x / 8] |= uint8_t(0x80 >> (x % 8)); break;
    case 4: row[x / 2] |= uint8_t((*nearest)(colour) << (x % 2 ? 0 : 4)); break;
    case 8: row[x] = (*nearest)(colour); break;
    case 16: {
        // Only the top 5 bits of each channel are kept: 0xFF8040 packs to red 31, green 16, blue
        // 8.
        unsigned v = (((colour >> 19) & 31) << 10) | (((colour >> 11) & 31) << 5) | ((colour >> 3) & 31);
        row[2 * x] = uint8_t(v);
        row[2 * x + 1] = uint8_t(v >> 8);
        break;
    }
    // 24- and 32-bit pixels write blue, green, red, and a zero fourth byte at 32 bits.
    default: {
        size_t n = size_t(bits / 8);
        row[n * x] = uint8_t(colour);
        row[n * x + 1] = uint8_t(colour >> 8);
        row[n * x + 2] = uint8_t(colour >> 16);
        if (n == 4) row[n * x + 3] = 0;
    }
    }
}

// A row of 24- or 32-bit pixels (`bytes` each): blue, green, red, and a zero
// fourth byte; what WritePixel writes, without its choice per pixel.
void WriteTrueColourRow(uint8_t *row, const uint32_t *in, int count, size_t bytes) {
    for (int x = 0; x < count; ++x, row += bytes) {
        const uint32_t colour = in[x];
        row[0] = uint8_t(colour);
        row[1] = uint8_t(colour >> 8);
        row[2] = uint8_t(colour >> 16);
        if (bytes == 4) row[3] = 0;
    }
}

void WriteColourTable(BITMAPINFO *info, int bits, UINT usage) {
    const auto &table = DisplayTable(bits);
    auto *out = reinterpret_cast<uint8_t *>(info) + info->bmiHeader.biSize;
    for (size_t i = 0; i < table.size(); ++i) {
        if (usage == DIB_PAL_COLORS) {
            // With DIB_PAL_COLORS the table is the identity 0..n-1, which makes each index refer
            // to the matching palette slot.
            WORD index = WORD(i);
            std::memcpy(out + 2 * i, &index, sizeof index);
        } else {
            RGBQUAD q{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
            std::memcpy(out + 4 * i, &q, sizeof q);
        }
    }
}

// Copies scan lines of a DIB into a bitmap; answers the number copied.
int CopyDibToBitmap(Bitmap &bitmap, const DibFormat &f, const uint8_t *bits, UINT start, UINT lines) {
    // A start at or past the height copies nothing. The count is cut so no scan line beyond the
    // DIB's height is read; with height 10, start 8 and 5 lines, 2 are copied.
    if (start >= UINT(f.height)) return 0;
    UINT copied = std::min(lines, UINT(f.height) - start);
    for (UINT s = start; s < start + copied; ++s) {
        int y = f.topDown ? int(s) : f.height - 1 - int(s);
        // Rows past the bitmap's height, and columns past either width, are skipped. They still
        // count in the result.
        if (y >= bitmap.height) continue;
        const uint8_t *scan = bits + f.stride * (s - start);
        uint32_t *out = &bitmap.pixels[size_t(y) * size_t(bitmap.width)];
        int n = std::min(f.width, bitmap.width);
        for (int x = 0; x < n; ++x) {
            // Storage row 0 is passed because scan already points at the scan line.
            uint32_t p = f.Pixel(scan, x, 0);
            // A monochrome target reduces each colour through Surface::Mono.
            out[x] = bitmap.mono ? Surface::Mono(p) : p;
        }
    }
    return int(copied);
}

struct StretchMap {
    int64_t destStart, destCount;  // device pixels, mirrored when flip
    int64_t sourceStart, sourceCount;
    bool flip;
    // Source range [first, last] for destination index i.
    void Range(int64_t i, int64_t &first, int64_t &last) const {
        // When flipped, destination pixels are walked forwards while the source range is taken
        // from the mirrored index.
        if (flip) i = destCount - 1 - i;
        first = sourceStart + int64_t(Wide(i) * sourceCount / destCount);
        // Taking the maximum keeps at least one source pixel per destination pixel. Reducing 7 to
        // 3 gives [0,1], [2,3] and [4,6]; enlarging 2 to 4 gives pixel 0 the range [0,0].
        last = std::max(first, sourceStart + int64_t(Wide(i + 1) * sourceCount / destCount) - 1);
    }
};

StretchMap MakeMap(int64_t d0, int64_t d1, int64_t s0, int64_t sCount) {
    StretchMap m{};
    // The mapping is flipped when exactly one of the destination and source runs backwards; two
    // reversals cancel.
    m.flip = (d1 < d0) != (sCount < 0);
    m.destStart = std::min(d0, d1);
    m.destCount = d1 < d0 ? d0 - d1 : d1 - d0;
    // A negative source count moves the start back: start 10 with count -4 covers 6..9.
    m.sourceStart = sCount < 0 ? s0 + sCount : s0;
    m.sourceCount = sCount < 0 ? -sCount : sCount;
    return m;
}

}  // namespace
}  // namespace qz::gdi

using namespace qz::gdi;

extern "C" {

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *info, UINT usage) {
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
    // With no DC the bitmap is true colour. A DC holding a monochrome bitmap makes a monochrome
    // one.
    auto context = dc ? FindDC(dc) : nullptr;
    if (dc && !context) return nullptr;
    int width = header->biWidth;
    int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    // Sizes are checked against a 2^27-pixel cap before the DIB itself is read.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 27)) return nullptr;
    DibFormat format;
    // The DIB is read only when CBM_INIT and bits are both given. Otherwise info is never
    // examined, and the bitmap keeps the contents its constructor gives it.
    bool initialise = (init & CBM_INIT) && bits;
    // A DIB whose format cannot be read fails before any bitmap is created.
    if (initialise && !ReadFormat(info, usage, context.get(), format)) return nullptr;
    if (CreationFails()) return nullptr;
    try {
        auto bitmap = std::make_shared<Bitmap>(width, int(height), context && CompatibleIsMono(*context));
        if (initialise)
            CopyDibToBitmap(*bitmap, format, static_cast<const uint8_t *>(bits), 0, UINT(format.height));
        return static_cast<HBITMAP>(AddHandle(bitmap));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void *bits, const BITMAPINFO *info,
              UINT usage) {
    // The DC may be unknown, in which case DIB_PAL_COLORS entries come out black. The stock bitmap
    // is never written.
    auto b = Find<Bitmap>(bitmap, Kind::Bitmap);
    auto context = FindDC(dc);
    DibFormat format;
    if (!b || b->stock || !bits || !ReadFormat(info, usage, context.get(), format)) return 0;
    return CopyDibToBitmap(*b, format, static_cast<const uint8_t *>(bits), start, lines);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
              UINT usage) {
    auto b = Find<Bitmap>(bitmap, Kind::Bitmap);
    // Unlike SetDIBits, this call needs a DC that exists.
    if (!b || !FindDC(dc) || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER &h = info->bmiHeader;
    // This answers with the bitmap's native format: 1 bit if monochrome, else 32. Width 10 at 32
    // bits gives 40 bytes per row times the height.
    if (!bits && h.biBitCount == 0) {  // the caller asks for the bitmap's own format
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = WORD(b->mono ? 1 : 32);
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(((size_t(b->width) * h.biBitCount + 31) / 32) * 4 * size_t(b->height));
        h.biClrUsed = h.biClrImportant = 0;
        return 1;
    }
    DibFormat f;
    if (!ReadGeometry(h, f)) return 0;
    // The image size and colour table describe the format the caller asked for, not the bitmap's
    // own.
    h.biSizeImage = DWORD(f.stride * size_t(f.height));
    if (f.bits <= 8) {
        h.biClrUsed = h.biClrImportant = 0;
        // The colour table is written whenever the depth is 8 bits or less, even when no pixels
        // are asked for.
        WriteColourTable(info, f.bits, usage);
    }
    if (start >= UINT(f.height)) return 0;
    UINT copied = std::min(lines, UINT(f.height) - start);
    // Without a buffer, only the header and table are filled, and the line count is still
    // returned.
    if (!bits) return int(copied);
    // One cache serves every row of the call.
    NearestEntry nearest(DisplayTable(f.bits));
    auto *out = static_cast<uint8_t *>(bits);
    for (UINT s = start; s < start + copied; ++s) {
        uint8_t *row = out + f.stride * (s - start);
        // Zeroing clears the padding, leaves rows past the bitmap blank, and gives WritePixel the
        // zeroed row it ORs into.
        std::memset(row, 0, f.stride);
        int y = f.topDown ? int(s) : f.height - 1 - int(s);
        if (y >= b->height) continue;
        const uint32_t *in = &b->pixels[size_t(y) * size_t(b->width)];
        int n = std::min(f.width, b->width);
        if (f.bits >= 24)
            WriteTrueColourRow(row, in, n, size_t(f.bits / 8));
        else
            for (int x = 0; x < n; ++x) WritePixel(row, x, f.bits, in[x], &nearest);
    }
    return int(copied);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSource,
                  int ySource, int sourceWidth, int sourceHeight, const void *bits,
                  const BITMAPINFO *info, UINT usage, DWORD rop) {
    auto context = FindDC(dc);
    DibFormat f;
    // Only SRCCOPY is drawn. On a metafile DC the call returns 0 and nothing is recorded.
    if (!context || !bits || rop != SRCCOPY || !ReadFormat(info, usage, context.get(), f)) return 0;
    if (context->type == DeviceContext::Type::Metafile) return 0;
    Surface s;
    // On a DC without pixels the call reports sourceHeight as if it had drawn.
    if (!SurfaceOf(*context, s)) return sourceHeight;
    if (destWidth == 0 || destHeight == 0 || sourceWidth == 0 || sourceHeight == 0) return 0;
    DevicePoint p0 = context->ToDevice(xDest, yDest);
    DevicePoint p1 = context->ToDevice(int64_t(xDest) + destWidth, int64_t(yDest) + destHeight);
    // A destination that rounds to zero device width or height draws nothing but still reports
    // sourceHeight.
    if (p0.x == p1.x || p0.y == p1.y) return sourceHeight;
    // A bottom-up DIB counts source rows from its bottom edge.
    int64_t top = f.topDown ? ySource : int64_t(f.height) - ySource - sourceHeight;
    StretchMap mx = MakeMap(p0.x, p1.x, xSource, sourceWidth);
    StretchMap my = MakeMap(p0.y, p1.y, top, sourceHeight);
    int mode = context->stretchMode;
    const auto *data = static_cast<const uint8_t *>(bits);
    // The destination is clipped to the surface, and the indices are made relative to the mapped
    // start before Range.
    int64_t y0 = std::max<int64_t>(my.destStart, 0);
    int64_t y1 = std::min<int64_t>(my.destStart + my.destCount, s.height);
    int64_t x0 = std::max<int64_t>(mx.destStart, 0);
    int64_t x1 = std::min<int64_t>(mx.destStart + mx.destCount, s.width);
    for (int64_t y = y0; y < y1; ++y) {
        int64_t sy0, sy1;
        my.Range(y - my.destStart, sy0, sy1);
        for (int64_t x = x0; x < x1; ++x) {
            int64_t sx0, sx1;
            mx.Range(x - mx.destStart, sx0, sx1);
            // COLORONCOLOR and HALFTONE take only the first source pixel of each range.
            if (mode != BLACKONWHITE && mode != WHITEONBLACK) sx1 = sx0, sy1 = sy0;
            bool any = false;
            // The starting value is white for AND and black for OR, so it never changes the result
            // of combining.
            uint32_t colour = mode == WHITEONBLACK ? 0 : 0xFFFFFF;
            // Source ranges are clipped to the DIB. A destination pixel whose whole range falls
            // outside keeps its colour.
            for (int64_t sy = std::max<int64_t>(sy0, 0); sy <= std::min<int64_t>(sy1, f.height - 1); ++sy)
                for (int64_t sx = std::max<int64_t>(sx0, 0); sx <= std::min<int64_t>(sx1, f.width - 1); ++sx) {
                    uint32_t p = f.Pixel(data, int(sx), f.StorageRow(int(sy)));
                    colour = mode == WHITEONBLACK ? (colour | p) : (colour & p);
                    any = true;
                }
            if (any) s.Plot(x, y, colour);
        }
    }
    // The pixel count returned after drawing is the magnitude of sourceHeight, whereas the early
    // returns above pass sourceHeight as given.
    return sourceHeight < 0 ? -sourceHeight : sourceHeight;
}

}  // extern "C"
