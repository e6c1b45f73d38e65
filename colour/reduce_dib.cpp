// ReduceDib and ReduceDib2: the exported faces of the two-pass quantiser.
//
// Both build the reduced picture in a new block and only touch what the
// caller owns once it is complete, so a failure at any point leaves the
// caller's block exactly as it was. ReduceDib then pours the new picture
// into the caller's own block (resized under the same handle, with the
// lock count it had), because its callers keep using the handle of the
// block they passed; ReduceDib2 hands the new block's handle back through
// its second argument and never touches the source.
#include <algorithm>
#include <limits>

#include "colour/reduce_dib.h"

#include "colour/quantize.h"
#include "dib/block_contents.h"
#include "core/global_block.h"
#include "core/last_error.h"

namespace qz {
namespace {

constexpr uint64_t kHeaderSize = sizeof(BITMAPINFOHEADER);

struct ReducePlan {
    int bits = 8;
    int slots = 256;
    PaletteKind kind = PaletteKind::Optimal;
    bool dither = false;
    int callerColors = 0;
};

// 8 bits: 256 entries of an optimal palette. 0: the screen's 16 colours,
// always dithered (16 fixed colours show banding otherwise). Anything
// else: 16 entries of an optimal palette, in 4-bit rows.
ReducePlan PlanReduction(int16_t bits, int16_t dither, int16_t colors) {
    ReducePlan plan;
    plan.dither = dither != 0;
    if (bits != 8) {
        plan.bits = 4;
        plan.slots = 16;
        if (bits == 0) {
            plan.kind = PaletteKind::System;
            plan.dither = true;
        }
    }
    if (colors > 0) {
        plan.kind = PaletteKind::Caller;
        plan.callerColors = std::min<int>(colors, plan.slots);
    }
    return plan;
}


// How many bytes from `dib` on the caller lets us read: the rest of its
// global block, or, for memory of its own, exactly the picture when all of
// it is readable (otherwise only what lets the check fail safely).
uint64_t ReadableExtent(const BITMAPINFOHEADER *dib) {
    if (HGLOBAL owner = GlobalHandle(dib)) {
        const void *base = GlobalLock(owner);
        GlobalUnlock(owner);
        if (!base) return 0;
        const auto offset = uint64_t(reinterpret_cast<const unsigned char *>(dib) -
                                     static_cast<const unsigned char *>(base));
        const uint64_t size = GlobalSize(owner);
        return offset < size ? size - offset : 0;
    }
    if (IsBadReadPtr(dib, UINT_PTR(kHeaderSize))) return 0;
    if (dib->biWidth <= 0 || dib->biHeight <= 0) return kHeaderSize;
    const uint64_t stride = (uint64_t(dib->biWidth) * 24 + 31) / 32 * 4;
    const uint64_t need =
        kHeaderSize + 4 * uint64_t(GetColorsInPalette(dib)) + stride * uint64_t(dib->biHeight);
    if (need > std::numeric_limits<UINT_PTR>::max() || IsBadReadPtr(dib, UINT_PTR(need)))
        return kHeaderSize;
    return need;
}

// Runs the quantiser into a new block; on success `result` holds it,
// unlocked. Reports and returns -86 or -102 otherwise.
int ReduceIntoNewBlock(const BITMAPINFOHEADER *dib, const ReducePlan &plan,
                       const PALETTEENTRY *palette, uint32_t important, int16_t showErrors,
                       ProgressCallback progress, HGLOBAL &result) {
    const uint64_t extent = ReadableExtent(dib);
    if (extent < kHeaderSize || dib->biWidth <= 0 || dib->biHeight <= 0)
        return Refuse(MessageId::kReduceFailed, showErrors);  // no picture to reduce
    // A header may claim far more pixels than stand behind it: refuse it,
    // with the quantiser's own report, before allocating a result sized by
    // the claim.
    if (!IsWholeRgb24Source(dib, extent)) {
        ShowErrorMessage(MessageId::kNot24Bits, showErrors);
        return Refuse(MessageId::kReduceFailed, showErrors);
    }

    const uint64_t size = QuantizedDibSize(dib->biWidth, dib->biHeight, plan.bits, plan.slots);
    HGLOBAL block = size ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(size)) : nullptr;
    if (!block) return Refuse(MessageId::kNoDibMemory, showErrors);
    GlobalLockGuard lock(block);
    if (!lock) {
        GlobalFree(block);
        return Refuse(MessageId::kNoDibMemory, showErrors);
    }

    QuantizeRequest rq;
    rq.source = dib;
    rq.sourceBytes = extent;
    rq.result = lock.as<unsigned char>();
    rq.bits = plan.bits;
    rq.slots = plan.slots;
    rq.dither = plan.dither;
    rq.kind = plan.kind;
    rq.callerColors = plan.callerColors;
    rq.callerPalette = palette;
    rq.importantColors = important;
    rq.showErrors = showErrors;
    rq.progress = progress;
    const int status = QuantizeRgb24(rq);
    lock.Release();
    if (status != 1) {
        GlobalFree(block);
        return Refuse(MessageId::kReduceFailed, showErrors);
    }
    result = block;
    return 1;
}

}  // namespace

int ReduceDibInPlace(BITMAPINFOHEADER *dib, int16_t bits, int16_t dither, int16_t colors,
                     PALETTEENTRY *palette, int16_t showErrors, ProgressCallback progress) {
    const ReducePlan plan = PlanReduction(bits, dither, colors);
    // The result goes back into the caller's block, so there must be one;
    // a colour count promises a palette.
    HGLOBAL owner = dib ? GlobalHandle(dib) : nullptr;
    if (!owner || (plan.kind == PaletteKind::Caller && !palette))
        return Refuse(MessageId::kReduceFailed, showErrors);

    const auto important = static_cast<uint32_t>(plan.callerColors);
    HGLOBAL result = nullptr;
    const int status =
        ReduceIntoNewBlock(dib, plan, palette, important, showErrors, progress, result);
    if (status != 1) return status;
    const bool replaced = ReplaceBlockContents(owner, result);
    GlobalFree(result);
    if (!replaced) return Refuse(MessageId::kNoDibMemory, showErrors);
    return 1;
}

}  // namespace qz

extern "C" {

QZDXF_API int WINAPI ReduceDib(BITMAPINFOHEADER *dib, int bits, int dither, int colors,
                               PALETTEENTRY *palette, int showErrors, ProgressCallback progress) {
    return qz::ReduceDibInPlace(dib, static_cast<int16_t>(bits), static_cast<int16_t>(dither),
                                static_cast<int16_t>(colors), palette,
                                static_cast<int16_t>(showErrors), progress);
}

QZDXF_API int WINAPI ReduceDib2(BITMAPINFOHEADER *dib, HGLOBAL *dibOut, int bits, int dither,
                                int showErrors, ProgressCallback progress) {
    using namespace qz;
    const auto show = static_cast<int16_t>(showErrors);
    if (!dib || !dibOut) return Refuse(MessageId::kReduceFailed, show);
    const ReducePlan plan =
        PlanReduction(static_cast<int16_t>(bits), static_cast<int16_t>(dither), 0);
    HGLOBAL result = nullptr;
    const int status = ReduceIntoNewBlock(dib, plan, nullptr, 0, show, progress, result);
    if (status == 1) *dibOut = result;
    return status;
}

}  // extern "C"
