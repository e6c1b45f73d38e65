// ConvertDib and ConvertDib2: one call from any of 1, 4, 8 and 24 bits to
// another depth. Each picks the depth conversion for the pair of bit
// counts and, when the target holds fewer colours than the intermediate,
// finishes with the two-pass quantiser.
//
// ConvertDib hands its result back through the caller's own block: the
// whole chain runs on blocks of its own, and only a finished picture is
// poured into the caller's block (same handle, same lock count). Until
// then the caller's block is never touched, so any failure leaves it
// exactly as it was. ConvertDib2 stores a new block in its out place and
// never changes the caller's.
#include <cstdint>

#include "colour/reduce_dib.h"
#include "core/global_block.h"
#include "core/last_error.h"
#include "dib/block_contents.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace qz {
namespace {

// What a pair of bit counts asks for.
enum class Route {
    Nothing,       // no step: the picture stays as it is
    ToMono,        // one conversion down to 1 bit
    WidenReduce,   // up to 24 bits, then the quantiser
    Reduce,        // the quantiser on the 24-bit picture itself
};

using Conversion = HGLOBAL(WINAPI *)(HGLOBAL);

struct Plan {
    Route route = Route::Nothing;
    Conversion convert = nullptr;  // ToMono and WidenReduce
};

Plan PlanConvertDib(int16_t source, int16_t target) {
    switch (source) {
    case 4:
        if (target == 1) return {Route::ToMono, DIB4To1};
        if (target == 0 || (target >= 2 && target <= 4)) return {Route::WidenReduce, DIB4To24};
        return {};
    case 8:
        if (target == 1) return {Route::ToMono, DIB8To1};
        if (target == 24) return {};
        return {Route::WidenReduce, DIB8To24};
    case 24:
        if (target == 1) return {Route::ToMono, DIB24To1};
        if (target == 24) return {};
        return {Route::Reduce, nullptr};
    default:  // 1 bit has nowhere lower to go; other depths are not read
        return {};
    }
}

// ConvertDib2 widens 4-bit pictures only for the system palette.
Plan PlanConvertDib2(int16_t source, int16_t target) {
    if (source == 4 && target != 0 && target != 1) return {};
    return PlanConvertDib(source, target);
}


// Runs the quantiser on a block of our own; on success the block holds the
// reduced picture under the same handle, on failure it is freed.
int ReduceOwnBlock(HGLOBAL &block, int16_t target, int16_t dither, int16_t colors,
                   PALETTEENTRY *palette, int16_t showErrors, ProgressCallback progress) {
    GlobalLockGuard lock(block);
    if (!lock) {
        GlobalFree(block);
        block = nullptr;
        return Refuse(MessageId::kNoDibMemory, showErrors);
    }
    const int status = ReduceDibInPlace(lock.as<BITMAPINFOHEADER>(), target, dither, colors, palette,
                                 showErrors, progress);
    lock.Release();
    if (status != 1) {
        GlobalFree(block);
        block = nullptr;
    }
    return status;
}

// The handle of the block `dib` is the start of, or null.
HGLOBAL BlockStartingAt(const BITMAPINFOHEADER *dib) {
    HGLOBAL owner = dib ? GlobalHandle(dib) : nullptr;
    if (!owner) return nullptr;
    GlobalLockGuard lock(owner);
    return lock.get() == static_cast<const void *>(dib) ? owner : nullptr;
}

}  // namespace
}  // namespace qz

extern "C" {

QZDXF_API int WINAPI ConvertDib(BITMAPINFOHEADER *dib, int sourceBits, int targetBits,
                                int dither, int colors, PALETTEENTRY *palette, int showErrors,
                                ProgressCallback progress) {
    using namespace qz;
    const auto source = static_cast<int16_t>(sourceBits);
    const auto target = static_cast<int16_t>(targetBits);
    const auto count = static_cast<int16_t>(colors);
    const auto show = static_cast<int16_t>(showErrors);
    if (target == source && count == 0) return 1;
    const Plan plan = PlanConvertDib(source, target);
    if (plan.route == Route::Nothing) return 1;
    // The 24-bit picture is reduced where it lies; the quantiser already hands
    // its result back through the caller's block.
    if (plan.route == Route::Reduce)
        return ReduceDibInPlace(dib, target, static_cast<int16_t>(dither), count, palette, show, progress);

    HGLOBAL owner = BlockStartingAt(dib);
    if (!owner) return Refuse(MessageId::kReduceFailed, show);
    HGLOBAL block = plan.convert(owner);
    if (!block) return Refuse(MessageId::kReduceFailed, show);
    if (plan.route == Route::WidenReduce) {
        const int status = ReduceOwnBlock(block, target, static_cast<int16_t>(dither), count,
                                          palette, show, progress);
        if (status != 1) return status;
    }
    OwnedGlobal converted(block);
    if (!ReplaceBlockContents(owner, converted.get())) return Refuse(MessageId::kNoDibMemory, show);
    return 1;
}

QZDXF_API int WINAPI ConvertDib2(HGLOBAL dib, HGLOBAL *dibOut, int sourceBits, int targetBits,
                                 int dither, int showErrors, ProgressCallback progress) {
    using namespace qz;
    const auto source = static_cast<int16_t>(sourceBits);
    const auto target = static_cast<int16_t>(targetBits);
    const auto show = static_cast<int16_t>(showErrors);
    if (target == source) return 1;
    const Plan plan = PlanConvertDib2(source, target);
    if (plan.route == Route::Nothing) return 1;
    if (!dibOut) return Refuse(MessageId::kReduceFailed, show);

    if (plan.route == Route::Reduce) {
        GlobalLockGuard lock(dib);
        if (!lock) return Refuse(MessageId::kReduceFailed, show);
        return ReduceDib2(lock.as<BITMAPINFOHEADER>(), dibOut, target, dither, show, progress);
    }
    HGLOBAL converted = plan.convert(dib);
    if (plan.route == Route::ToMono) {
        // A failed conversion leaves null in the out place: nothing to free.
        *dibOut = converted;
        return 1;
    }
    if (!converted) return Refuse(MessageId::kReduceFailed, show);
    const int status = ReduceOwnBlock(converted, target, static_cast<int16_t>(dither), 0, nullptr,
                                      show, progress);
    if (status == 1) *dibOut = converted;
    return status;
}

}  // extern "C"
