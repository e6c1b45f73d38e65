// ConvertDib and ConvertDib2: one call from any of 1, 4, 8 and 24 bits to
// another depth. Each picks the depth conversion for the pair of bit
// counts and, when the target holds fewer colours than the intermediate,
// finishes with the two-pass quantiser. A pair no conversion serves is
// refused (-102): a status of 1 always means the picture is at the target
// depth, in the caller's block (ConvertDib) or in a new block handed back
// (ConvertDib2).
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
#include "dib/depth_conversions.h"
#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace qz {
namespace {

// What a pair of bit counts asks for.
enum class Route {
    Keep,          // already at the target depth: the picture stays as it is
    Widen,         // one conversion up to 4, 8 or 24 bits, colours kept
    ToMono,        // one conversion down to 1 bit
    WidenReduce,   // up to 24 bits, then the quantiser
    Reduce,        // the quantiser on the 24-bit picture itself
    Unsupported,   // a depth no conversion reads or makes: refused
};

using Conversion = HGLOBAL(WINAPI *)(HGLOBAL);

struct Plan {
    Route route = Route::Unsupported;
    Conversion convert = nullptr;  // Widen, ToMono and WidenReduce
};

// The conversion straight up from 1, 4 or 8 bits to a deeper target, or
// null when there is none.
Conversion WideningOf(int16_t source, int16_t target) {
    if (source == 1 && target == 4) return DIB1to4;
    if (source == 1 && target == 8) return DIB1To8;
    if (source == 1 && target == 24) return DIB1To24;
    if (source == 4 && target == 8) return DIB4To8;
    if (source == 4 && target == 24) return DIB4To24;
    if (source == 8 && target == 24) return DIB8To24;
    return nullptr;
}

// The route to the 24-bit picture that the quantiser reads.
Conversion ToTrueColour(int16_t source) {
    switch (source) {
    case 1: return DIB1To24;
    case 4: return DIB4To24;
    case 8: return DIB8To24;
    default: return nullptr;
    }
}

// A target of 0 asks for the screen's 16 colours; 4 and 8 for an optimal
// palette of that many bits (or the caller's, when it gives colours); 2 and
// 3 are read as 4 bits. 24 bits keeps every colour.
bool QuantiserTarget(int16_t target) { return target == 0 || (target >= 2 && target <= 8); }

Plan PlanConvertDib(int16_t source, int16_t target, int16_t colors) {
    if (source == target && colors == 0) return {Route::Keep, nullptr};
    if (source != 1 && source != 4 && source != 8 && source != 24) return {};
    if (target == 1) {
        switch (source) {
        case 1: return {Route::Keep, nullptr};
        case 4: return {Route::ToMono, DIB4To1};
        case 8: return {Route::ToMono, DIB8To1};
        default: return {Route::ToMono, DIB24To1};
        }
    }
    if (source == 24) return target == 24 ? Plan{Route::Keep, nullptr} : Plan{Route::Reduce, nullptr};
    if (target == 24) return {Route::Widen, WideningOf(source, target)};
    // 8 bits go through the quantiser for every other target (a deeper one
    // is read as 4 bits); 1 and 4 bits only for the quantiser's targets.
    const Conversion widen = WideningOf(source, target);
    if (widen && colors == 0) return {Route::Widen, widen};
    if (source == 8 || QuantiserTarget(target)) return {Route::WidenReduce, ToTrueColour(source)};
    return {};
}

// ConvertDib2 widens 1- and 4-bit pictures through the quantiser only for
// the system palette; it takes no colours of the caller's.
Plan PlanConvertDib2(int16_t source, int16_t target) {
    const bool served = target == source || target == 0 || target == 1 || WideningOf(source, target);
    if ((source == 1 || source == 4) && !served) return {};
    return PlanConvertDib(source, target, 0);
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
    const Plan plan = PlanConvertDib(source, target, count);
    if (plan.route == Route::Keep) return 1;
    if (plan.route == Route::Unsupported) return Refuse(MessageId::kReduceFailed, show);
    // The 24-bit picture is reduced where it lies; the quantiser already hands
    // its result back through the caller's block.
    if (plan.route == Route::Reduce)
        return ReduceDibInPlace(dib, target, static_cast<int16_t>(dither), count, palette, show,
                                progress);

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
    if (!ReplaceBlockContents(owner, converted.get()))
        return Refuse(MessageId::kNoDibMemory, show);
    return 1;
}

QZDXF_API int WINAPI ConvertDib2(HGLOBAL dib, HGLOBAL *dibOut, int sourceBits, int targetBits,
                                 int dither, int showErrors, ProgressCallback progress) {
    using namespace qz;
    const auto source = static_cast<int16_t>(sourceBits);
    const auto target = static_cast<int16_t>(targetBits);
    const auto show = static_cast<int16_t>(showErrors);
    if (!dibOut) return Refuse(MessageId::kReduceFailed, show);
    const Plan plan = PlanConvertDib2(source, target);
    if (plan.route == Route::Unsupported) return Refuse(MessageId::kReduceFailed, show);
    if (plan.route == Route::Keep) {
        // Already at the target depth: the result is a copy of a picture
        // that reads whole, so the caller always owns what comes back and
        // its own block stays as it is.
        if (!LockedDib(dib)) return Refuse(MessageId::kReduceFailed, show);
        HGLOBAL copy = CopyGlobalBlock(dib);
        if (!copy) return Refuse(MessageId::kReduceFailed, show);
        *dibOut = copy;
        return 1;
    }
    if (plan.route == Route::Reduce) {
        GlobalLockGuard lock(dib);
        if (!lock) return Refuse(MessageId::kReduceFailed, show);
        return ReduceDib2(lock.as<BITMAPINFOHEADER>(), dibOut, target, dither, show, progress);
    }
    HGLOBAL converted = plan.convert(dib);
    if (!converted) return Refuse(MessageId::kReduceFailed, show);
    if (plan.route == Route::WidenReduce) {
        const int status = ReduceOwnBlock(converted, target, static_cast<int16_t>(dither), 0,
                                          nullptr, show, progress);
        if (status != 1) return status;
    }
    *dibOut = converted;
    return 1;
}

}  // extern "C"
