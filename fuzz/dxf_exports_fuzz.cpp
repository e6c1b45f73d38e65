// Arbitrary bytes as a drawing into the four stream exports and ConvertDxf
// in the modern entity set. The whole
// input is the drawing, placed in a global block as a host would, so real
// drawings serve as seeds unchanged. Every input is measured and drawn to a
// metafile; a selector byte (the last byte mixed with the length, so seeds
// of different sizes spread over the choices) then picks a bitmap or a DIB
// of a given depth and dither, and the progress callback (none, one that
// always continues, one that stops after a few reports). ConvertDxf then
// draws the modern set into the output, size, fit and background the
// selector picks, with a progress callback carrying user data. One input
// in four is also written as a picture file (PDF, SVG, or PNG with the
// drawing's lineweights as widths) to the null device, so that the vector
// surfaces and wide outlines are drawn too. Everything
// handed back is released, and after every input the
// live blocks, files, GDI objects and DCs must be what they were before:
// a leak aborts so the fuzzer reports it. The caller's block must come
// back with its bytes and lock count unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qzdxf.h"
#ifdef QZDXF_HAVE_CAIRO
#include "qzdxf/picture.h"
#endif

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

int __cdecl CountDown(int, void *userData) {
    int *left = static_cast<int *>(userData);
    return --*left > 0 ? 1 : 0;
}

// The modern set through the new entry point; a result claimed must be
// there, and only the one asked for.
void RunConvert(uint8_t selector, const void *data, DWORD length) {
    static const int kOutputs[] = {QZDXF_OUTPUT_METAFILE, QZDXF_OUTPUT_BITMAP, QZDXF_OUTPUT_DIB,
                                   QZDXF_OUTPUT_INFO};
    static const int kDepths[] = {1, 4, 8, 24};
    QzdxfConvertRequest r{};
    r.size = sizeof r;
    r.output = kOutputs[selector & 3];
    r.entities = QZDXF_ENTITIES_MODERN;
    r.width = 1 + 37 * ((selector >> 2) & 3);
    r.height = (selector & 0x40) ? 0 : 1 + 23 * ((selector >> 4) & 3);
    r.bitsPerPixel = kDepths[(selector >> 4) & 3];
    r.dither = (selector >> 6) & 1;
    r.fit = (selector >> 5) & 1;
    r.background = (selector >> 7) & 1;
#ifdef QZDXF_HAVE_CAIRO
    // A quarter of the DIB requests (white, height following the drawing)
    // ask for 32-bit pixels instead, on no background.
    if (r.output == QZDXF_OUTPUT_DIB && (selector & 0xC0) == 0xC0) {
        r.output = (selector & 0x10) ? QZDXF_OUTPUT_DIB32 : QZDXF_OUTPUT_RGBA;
        r.bitsPerPixel = 0;
        r.background = QZDXF_BACKGROUND_TRANSPARENT;
    }
#endif
    int reportsLeft = 1 + (selector >> 3);
    if (selector & 0x08) {
        r.progress = CountDown;
        r.userData = &reportsLeft;
    }
    const int result = ConvertDxf(nullptr, data, length, &r);
    const int made = (r.metafile != nullptr) + (r.bitmap != nullptr) + (r.dib != nullptr);
    if (result == 1 && made != (r.output == QZDXF_OUTPUT_INFO ? 0 : 1)) std::abort();
    if (result != 1 && (made != 0 || r.palette)) std::abort();
    if (r.metafile) DeleteMetaFile(r.metafile);
    if (r.bitmap) DeleteObject(r.bitmap);
    if (r.palette) DeleteObject(r.palette);
    if (r.dib) GlobalFree(r.dib);
}

#ifdef QZDXF_HAVE_CAIRO
// A picture file of the drawing, thrown away as it is written.
void RunPicture(uint8_t selector, const void *data, DWORD length) {
    static const int kFormats[] = {QZDXF_PICTURE_PDF, QZDXF_PICTURE_SVG, QZDXF_PICTURE_PNG,
                                   QZDXF_PICTURE_PNG};
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    r.format = kFormats[(selector >> 2) & 3];
    r.width = 1 + 31 * ((selector >> 4) & 7);
    r.entities = QZDXF_ENTITIES_MODERN;
    r.lineWeights = 1;
    r.transparent = selector >> 7;
    WriteDxfPicture(nullptr, data, length, &r, "/dev/null", nullptr);
}
#endif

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
    RunConvert(static_cast<uint8_t>(selector * 29 + 7), locked, static_cast<DWORD>(size));
#ifdef QZDXF_HAVE_CAIRO
    const uint8_t pictureSelector = static_cast<uint8_t>(selector * 53 + 11);
    if ((pictureSelector & 3) == 0) RunPicture(pictureSelector, locked, static_cast<DWORD>(size));
#endif

    if (size && std::memcmp(locked, data, size) != 0) std::abort();
    if ((GlobalFlags(block) & GMEM_LOCKCOUNT) != 1) std::abort();
    GlobalUnlock(block);
    GlobalFree(block);
    if (!SameCounts(before, QzGetResourceCounts())) std::abort();
    return 0;
}
