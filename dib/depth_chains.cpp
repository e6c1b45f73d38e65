// The exported conversions that are chains of the upward steps and of the
// black-and-white reduction. Every intermediate block is freed as soon as
// the next step has read it.
#include "dib/depth_conversions.h"
#include "qzdxf.h"

namespace {

using Step = HGLOBAL (*)(HGLOBAL);

// Runs `next` on a block this chain made, then frees that block.
HGLOBAL Then(HGLOBAL made, Step next) {
    if (!made) return nullptr;
    HGLOBAL result = next(made);
    GlobalFree(made);
    return result;
}

}  // namespace

extern "C" {

QZDXF_API HGLOBAL WINAPI DIB1To24(HGLOBAL dib) {
    return Then(Then(qz::Dib1To4(dib), qz::Dib4To8), qz::Dib8To24);
}
QZDXF_API HGLOBAL WINAPI DIB4To24(HGLOBAL dib) { return Then(qz::Dib4To8(dib), qz::Dib8To24); }
QZDXF_API HGLOBAL WINAPI DIB1To8(HGLOBAL dib) { return Then(qz::Dib1To4(dib), qz::Dib4To8); }
QZDXF_API HGLOBAL WINAPI DIB24To1(HGLOBAL dib) {
    // The mono step diffuses its error through the pixels it reads, so it
    // works on a copy and the caller's picture stays as it was.
    return Then(qz::CopyGlobalBlock(dib), qz::Dib24ToMono);
}
QZDXF_API HGLOBAL WINAPI DIB8To1(HGLOBAL dib) { return Then(qz::Dib8To24(dib), qz::Dib24ToMono); }
QZDXF_API HGLOBAL WINAPI DIB4To1(HGLOBAL dib) {
    return Then(Then(qz::Dib4To8(dib), qz::Dib8To24), qz::Dib24ToMono);
}

}  // extern "C"
