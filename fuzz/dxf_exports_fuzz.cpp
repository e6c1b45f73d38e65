// Arbitrary bytes as a drawing into the four stream exports. The whole
// input is the drawing, placed in a global block as a host would, so real
// drawings serve as seeds unchanged. Every input is measured and drawn to a
// metafile; a selector byte (the last byte mixed with the length, so seeds
// of different sizes spread over the choices) then picks a bitmap or a DIB
// of a given depth and dither, and the progress callback (none, one that
// always continues, one that stops after a few reports). Everything handed back is released, and after every input the
// live blocks, files, GDI objects and DCs must be what they were before:
// a leak aborts so the fuzzer reports it. The caller's block must come
// back with its bytes and lock count unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qzdxf.h"

namespace {

int g_reportsLeft = 0;

short __cdecl KeepGoing(int) { return 1; }
short __cdecl StopSoon(int) { return --g_reportsLeft > 0 ? 1 : 0; }

ProgressCallback PickProgress(uint8_t selector) {
    switch (selector & 3) {
    case 1: return KeepGoing;
    case 2:
        g_reportsLeft = 1 + (selector >> 2);
        return StopSoon;
    default: return nullptr;
    }
}

bool SameCounts(const QzResourceCounts &a, const QzResourceCounts &b) {
    return a.globalBlocks == b.globalBlocks && a.localBlocks == b.localBlocks &&
           a.openFiles == b.openFiles && a.gdiObjects == b.gdiObjects &&
           a.deviceContexts == b.deviceContexts;
}

void RunExports(uint8_t selector, const void *data, DWORD length) {
    static const int kDepths[] = {1, 4, 8, 24};
    short w = 0, h = 0, bits = 0;
    getdxfinfostream(data, length, &w, &h, &bits);

    HMETAFILE metafile = nullptr;
    if (readdxftowmfstream(data, length, &metafile, PickProgress(selector >> 4), 0) > 0 &&
        !metafile)
        std::abort();
    if (metafile) DeleteMetaFile(metafile);

    ProgressCallback progress = PickProgress(selector >> 4);
    if (selector & 1) {
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        readdxftoddbstream(data, length, 0, 0, &bitmap, &palette, progress, 0);
        if (bitmap) DeleteObject(bitmap);
        if (palette) DeleteObject(palette);
        return;
    }
    HGLOBAL dib = nullptr;
    if (readdxftodibstream(data, length, kDepths[(selector >> 1) & 3], (selector >> 3) & 1, &dib,
                           progress, 0) > 0 &&
        !dib)
        std::abort();
    if (dib) GlobalFree(dib);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t selector =
        size ? static_cast<uint8_t>(data[size - 1] ^ (size & 0xFF) ^ (size >> 8)) : 0;

    const QzResourceCounts before = QzGetResourceCounts();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return 0;
    auto *locked = static_cast<uint8_t *>(GlobalLock(block));
    if (size) std::memcpy(locked, data, size);

    RunExports(selector, locked, static_cast<DWORD>(size));

    if (size && std::memcmp(locked, data, size) != 0) std::abort();
    if ((GlobalFlags(block) & GMEM_LOCKCOUNT) != 1) std::abort();
    GlobalUnlock(block);
    GlobalFree(block);
    if (!SameCounts(before, QzGetResourceCounts())) std::abort();
    return 0;
}
