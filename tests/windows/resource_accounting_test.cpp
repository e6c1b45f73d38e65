// Every export, called as a host calls it, must leave the process holding
// exactly what it held before: no GDI object or DC, no heap block (global,
// local or the C runtime's) and no kernel handle (an open file) more.
//
// Windows offers no counter for these that Wine implements
// (GetGuiResources and GetProcessHandleCount answer 0 under wine64), so
// the counts are taken from what both systems do keep:
//  - GDI objects: the process's GDI handle table, published through the
//    PEB (the field at 0xF8 in the 64-bit PEB); a live entry has a nonzero
//    type byte.
//  - Heap blocks: the busy entries of every heap of the process
//    (HeapWalk); global and local blocks come from the process heap, the C
//    runtime keeps its own heap.
//  - Kernel handles: the handle values that GetHandleInformation accepts.
// Each call runs once first, so that lazily built state (Wine's font
// cache, the C runtime's buffers, the library's thread slot) is in place
// before the counting call.
#include <gtest/gtest.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host_exports.h"
#include "tests/shared/random_dib.h"

namespace {

struct Holdings {
    size_t gdiObjects = 0, heapBlocks = 0, kernelHandles = 0;
    bool operator==(const Holdings &) const = default;
};

size_t LiveGdiObjects() {
#ifdef _WIN64
    const auto *peb = reinterpret_cast<const unsigned char *>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const unsigned char *table;
    std::memcpy(&table, peb + 0xF8, sizeof table);
    if (!table) return 0;
    // 65,536 entries of 24 bytes; the type byte sits at offset 14.
    size_t live = 0;
    for (size_t i = 0; i < 65536; ++i) live += table[24 * i + 14] != 0;
    return live;
#else
    return 0;
#endif
}

size_t BusyHeapBlocks() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    size_t busy = 0;
    for (DWORD h = 0; h < count && h < 64; ++h) {
        if (!HeapLock(heaps[h])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) busy += (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0;
        HeapUnlock(heaps[h]);
    }
    return busy;
}

// Handle values are small multiples of 4, handed out lowest first.
size_t OpenKernelHandles() {
    size_t open = 0;
    DWORD flags;
    for (uintptr_t value = 4; value < 0x1000; value += 4)
        open += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
    return open;
}

Holdings Count() { return {LiveGdiObjects(), BusyHeapBlocks(), OpenKernelHandles()}; }

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string &HousePath() {
    static const std::string path = QZDXF_EXAMPLE_DRAWING;
    return path;
}

HGLOBAL BlockOf(const std::string &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

HGLOBAL MakeDib(int bits) { return randomdib::MakeDib(37, 23, bits, 7); }

void FreeIf(HGLOBAL h) {
    if (h) GlobalFree(h);
}

// Runs an export over a fresh DIB and frees what comes back.
std::function<void()> OnDib(int bits, std::function<HGLOBAL(HGLOBAL)> convert) {
    return [bits, convert] {
        HGLOBAL dib = MakeDib(bits);
        FreeIf(convert(dib));
        GlobalFree(dib);
    };
}

// Hands the locked DIB to an export that may replace its contents in place.
std::function<void()> OnLockedDib(int bits, std::function<void(BITMAPINFOHEADER *)> call) {
    return [bits, call] {
        HGLOBAL dib = MakeDib(bits);
        call(static_cast<BITMAPINFOHEADER *>(GlobalLock(dib)));
        GlobalUnlock(dib);
        GlobalFree(dib);
    };
}

template <class Stream> std::function<void()> OnStream(const std::string &bytes, Stream stream) {
    return [bytes, stream] {
        HGLOBAL block = BlockOf(bytes);
        stream(GlobalLock(block), static_cast<DWORD>(bytes.size()));
        GlobalUnlock(block);
        GlobalFree(block);
    };
}

struct Call {
    const char *name;
    std::function<void()> run;
};

std::vector<Call> Calls() {
    const host::Exports &x = host::Library();
    const std::string house = Slurp(HousePath());
    const std::string broken = house.substr(0, house.size() / 2);
    const char *missing = "Z:\\nowhere\\no-such-drawing.dxf";
    auto wmf = [&x](const char *path) {
        HMETAFILE mf = nullptr;
        x.readdxftowmf(path, &mf, nullptr, 0);
        if (mf) DeleteMetaFile(mf);
    };
    auto ddb = [&x](const char *path) {
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        x.readdxftoddb(path, 0, 0, &bitmap, &palette, nullptr, 0);
        if (bitmap) DeleteObject(bitmap);
        if (palette) DeleteObject(palette);
    };
    auto dib = [&x](const char *path, int bits, int dither) {
        HGLOBAL out = nullptr;
        x.readdxftodib(path, bits, dither, &out, nullptr, 0);
        FreeIf(out);
    };
    // A picture of 640 x 480 on white, letterboxed; stopped at once when asked.
    auto convert = [&x](int output, int entities, bool stop) {
        QzdxfConvertRequest r{};
        r.size = sizeof r;
        r.output = output;
        r.entities = entities;
        r.width = 640;
        r.height = 480;
        r.fit = QZDXF_FIT_KEEP_ASPECT;
        r.background = QZDXF_BACKGROUND_WHITE;
        if (stop) r.progress = [](int, void *) { return 0; };
        x.ConvertDxf(HousePath().c_str(), nullptr, 0, &r);
        if (r.metafile) DeleteMetaFile(r.metafile);
        if (r.bitmap) DeleteObject(r.bitmap);
        if (r.palette) DeleteObject(r.palette);
        FreeIf(r.dib);
    };
    return {
        {"InitDLL", [&x] { x.InitDLL(1, "host"); }},
        {"readdxftowmf", [wmf] { wmf(HousePath().c_str()); }},
        {"readdxftowmf missing file", [wmf, missing] { wmf(missing); }},
        {"readdxftoddb", [ddb] { ddb(HousePath().c_str()); }},
        {"readdxftoddb missing file", [ddb, missing] { ddb(missing); }},
        {"readdxftodib 1 bit", [dib] { dib(HousePath().c_str(), 1, 0); }},
        {"readdxftodib 4 bits dithered", [dib] { dib(HousePath().c_str(), 4, 1); }},
        {"readdxftodib 8 bits", [dib] { dib(HousePath().c_str(), 8, 0); }},
        {"readdxftodib 24 bits", [dib] { dib(HousePath().c_str(), 24, 0); }},
        {"getdxfinfo",
         [&x] {
             short w, h, b;
             x.getdxfinfo(HousePath().c_str(), &w, &h, &b);
         }},
        {"readdxftowmfstream",
         OnStream(house, [&x](const void *d, DWORD n) {
             HMETAFILE mf = nullptr;
             x.readdxftowmfstream(d, n, &mf, nullptr, 0);
             if (mf) DeleteMetaFile(mf);
         })},
        {"readdxftoddbstream malformed",
         OnStream(broken, [&x](const void *d, DWORD n) {
             HBITMAP bitmap = nullptr;
             HPALETTE palette = nullptr;
             x.readdxftoddbstream(d, n, 0, 0, &bitmap, &palette, nullptr, 0);
             if (bitmap) DeleteObject(bitmap);
             if (palette) DeleteObject(palette);
         })},
        {"readdxftodibstream 8 bits dithered",
         OnStream(house, [&x](const void *d, DWORD n) {
             HGLOBAL out = nullptr;
             x.readdxftodibstream(d, n, 8, 1, &out, nullptr, 0);
             FreeIf(out);
         })},
        {"getdxfinfostream",
         OnStream(house, [&x](const void *d, DWORD n) {
             short w, h, b;
             x.getdxfinfostream(d, n, &w, &h, &b);
         })},
        {"GetColorsInPalette", OnLockedDib(8, [&x](BITMAPINFOHEADER *d) { x.GetColorsInPalette(d); })},
        {"DIB1to4", OnDib(1, x.DIB1to4)},
        {"DIB4To8", OnDib(4, x.DIB4To8)},
        {"DIB8To24", OnDib(8, x.DIB8To24)},
        {"DIB1To24", OnDib(1, x.DIB1To24)},
        {"DIB4To24", OnDib(4, x.DIB4To24)},
        {"DIB1To8", OnDib(1, x.DIB1To8)},
        {"DIB24To1", OnDib(24, x.DIB24To1)},
        {"DIB8To1", OnDib(8, x.DIB8To1)},
        {"DIB4To1", OnDib(4, x.DIB4To1)},
        {"ImgIncreaseColors", OnDib(4, [&x](HGLOBAL d) { return x.ImgIncreaseColors(d, 24); })},
        {"ImgReduceColors", OnDib(24, [&x](HGLOBAL d) { return x.ImgReduceColors(d, 16, 0); })},
        {"DitherToBW", OnDib(24, [&x](HGLOBAL d) { return x.DitherToBW(d, 1); })},
        {"ReduceColorToColor", OnDib(8, [&x](HGLOBAL d) { return x.ReduceColorToColor(d, 16, 0); })},
        {"ColorToGrayscale", OnDib(24, x.ColorToGrayscale)},
        {"GetPalette",
         [&x] {
             struct {
                 LOGPALETTE head;
                 PALETTEENTRY more[15];
             } logical{};
             logical.head.palVersion = 0x300;
             logical.head.palNumEntries = 16;
             HPALETTE palette = CreatePalette(&logical.head);
             PALETTEENTRY entries[256];
             x.GetPalette(palette, entries);
             DeleteObject(palette);
         }},
        {"ConvertDib 24 to 4 dithered",
         OnLockedDib(24, [&x](BITMAPINFOHEADER *d) { x.ConvertDib(d, 24, 4, 1, 0, nullptr, 0, nullptr); })},
        {"ConvertDib2 8 to 4",
         [&x] {
             HGLOBAL d = MakeDib(8);
             HGLOBAL out = nullptr;
             x.ConvertDib2(d, &out, 8, 4, 0, 0, nullptr);
             FreeIf(out);
             GlobalFree(d);
         }},
        {"ReduceDib2 8 bits",
         OnLockedDib(24, [&x](BITMAPINFOHEADER *d) {
             HGLOBAL out = nullptr;
             x.ReduceDib2(d, &out, 8, 1, 0, nullptr);
             FreeIf(out);
         })},
        {"ReduceDib 4 bits",
         OnLockedDib(24, [&x](BITMAPINFOHEADER *d) { x.ReduceDib(d, 4, 0, 0, nullptr, 0, nullptr); })},
        {"ReduceDib from 8 bits (refused)",
         OnLockedDib(8, [&x](BITMAPINFOHEADER *d) { x.ReduceDib(d, 4, 0, 0, nullptr, 0, nullptr); })},
        {"ConvertDxf metafile modern white", [convert] { convert(QZDXF_OUTPUT_METAFILE, QZDXF_ENTITIES_MODERN, false); }},
        {"ConvertDxf bitmap modern", [convert] { convert(QZDXF_OUTPUT_BITMAP, QZDXF_ENTITIES_MODERN, false); }},
        {"ConvertDxf bitmap classic", [convert] { convert(QZDXF_OUTPUT_BITMAP, QZDXF_ENTITIES_CLASSIC, false); }},
        {"ConvertDxf DIB modern", [convert] { convert(QZDXF_OUTPUT_DIB, QZDXF_ENTITIES_MODERN, false); }},
        {"ConvertDxf DIB stopped", [convert] { convert(QZDXF_OUTPUT_DIB, QZDXF_ENTITIES_MODERN, true); }},
        {"ConvertDxf stream",
         OnStream(house, [&x](const void *d, DWORD n) {
             QzdxfConvertRequest r{};
             r.size = sizeof r;
             r.output = QZDXF_OUTPUT_DIB;
             r.bitsPerPixel = 4;
             x.ConvertDxf(nullptr, d, n, &r);
             FreeIf(r.dib);
         })},
        {"GetDxfLastError", [&x] { x.GetDxfLastError(); }},
        {"FormatDxfLastError",
         [&x] {
             char text[128];
             x.FormatDxfLastError(text, sizeof text);
         }},
    };
}

TEST(HostResources, EveryExportReleasesWhatItTakes) {
    ASSERT_GT(LiveGdiObjects(), 0u) << "no GDI handle table to count from";
    for (const Call &call : Calls()) {
        call.run();
        const Holdings before = Count();
        call.run();
        const Holdings after = Count();
        EXPECT_EQ(after.gdiObjects, before.gdiObjects) << call.name << ": GDI objects";
        EXPECT_EQ(after.heapBlocks, before.heapBlocks) << call.name << ": heap blocks";
        EXPECT_EQ(after.kernelHandles, before.kernelHandles) << call.name << ": kernel handles";
    }
}

// The counters themselves must see what they claim to count, or the test
// above proves nothing.
TEST(HostResources, CountersSeeObjectsBlocksAndFiles) {
    const Holdings before = Count();
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 64);
    OFSTRUCT of{};
    HFILE file = OpenFile(HousePath().c_str(), &of, OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    const Holdings during = Count();
    _lclose(file);
    GlobalFree(block);
    DeleteDC(dc);
    DeleteObject(pen);
    EXPECT_GE(during.gdiObjects, before.gdiObjects + 2);
    EXPECT_GE(during.heapBlocks, before.heapBlocks + 1);
    EXPECT_EQ(during.kernelHandles, before.kernelHandles + 1);
    EXPECT_EQ(Count(), before);
}

}  // namespace
