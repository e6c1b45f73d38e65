// The two exported ways to bring a picture down to a number of colours.
// ImgReduceColors sends two colours to the black-and-white dither and any
// other count up to 256 to ReduceColorToColor, which either hands back a
// grayscale copy or builds a palette with its 5:5:5 lookup (the median
// cut of the picture, or a fixed palette whose lookup the host supplies)
// and maps every pixel through it, with or without error diffusion.
#include <algorithm>
#include <cstring>

#include "colour/alloc_dib.h"
#include "colour/median_cut.h"
#include "colour/palette_map.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

constexpr int kDiffuseBurkes = 2, kDiffuseFloydSteinberg = 4, kGrayscale = 8, kFixedPalette = 16;
constexpr DWORD kMostColors = 256;

// Frees a lookup on every return path.
struct LookupOwner {
    qz::ColorLookup *lookup;
    ~LookupOwner() { qz::FreeColorLookup(lookup); }
};

bool IsReadableDepth(unsigned bits) { return bits == 4 || bits == 8 || bits == 24; }

}  // namespace

extern "C" QZDXF_API HGLOBAL WINAPI ReduceColorToColor(HGLOBAL dib, DWORD colors, int flags) {
    if (flags & kGrayscale) return ColorToGrayscale(dib);

    qz::LockedDib src(dib);
    if (!src || colors > kMostColors) return nullptr;
    // A palette picture cannot be asked for more colours than its depth
    // holds. Other depths than 4, 8 and 24 bits have no reading here.
    if (src->bits < 8 && (DWORD{1} << src->bits) < colors) return nullptr;
    if (!IsReadableDepth(src->bits)) return nullptr;

    const qz::SourcePixels pixels(*src);
    LookupOwner owner{(flags & kFixedPalette) ? qz::LoadFixedLookup(long(colors))
                                              : qz::BuildMedianCutLookup(pixels, colors)};
    if (!owner.lookup) return nullptr;

    qz::OwnedGlobal block(qz::AllocDib(long(colors), long(src->width), long(src->height)));
    qz::GlobalLockGuard lock(block.get());
    if (!lock) return nullptr;
    auto *header = lock.as<BITMAPINFOHEADER>();
    header->biXPelsPerMeter = src->header.biXPelsPerMeter;
    header->biYPelsPerMeter = src->header.biYPelsPerMeter;
    const auto result = qz::ReadDibLayout(lock.get(), GlobalSize(block.get()));
    if (!result) return nullptr;
    const size_t entries = result->bits == 4 ? 16 : 256;
    std::memcpy(lock.as<unsigned char>() + qz::kDibHeaderSize, owner.lookup->palette, 4 * entries);

    if (flags & (kDiffuseBurkes | kDiffuseFloydSteinberg)) {
        // Without its work memory the diffusion would leave a black
        // picture; that is a failure, not a result.
        if (!qz::MapToPaletteDithered(pixels, *result, owner.lookup->cells)) return nullptr;
    } else {
        qz::MapToPalette(pixels, *result, owner.lookup->cells);
    }
    lock.Release();
    return block.Release();
}

extern "C" QZDXF_API HGLOBAL WINAPI ImgReduceColors(HGLOBAL dib, DWORD colors, int flags) {
    if (!dib) return nullptr;
    qz::LockedDib src(dib);
    if (!src) return nullptr;
    if (colors == 2) return src->bits == 1 ? nullptr : DitherToBW(dib, flags);
    if (colors > kMostColors) return nullptr;
    return ReduceColorToColor(dib, colors, flags);
}
