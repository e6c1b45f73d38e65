// Packed DIBs with pseudo-random colour tables and pixels, the same bytes
// on every platform for a seed, for tests that feed the DIB exports.
#pragma once

#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include "qzdxf/win32.h"
#endif

namespace randomdib {

// Deterministic pseudo-random bytes, the same on every platform.
struct Lcg {
    uint32_t state;
    uint8_t Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    }
};

// A bottom-up BI_RGB packed DIB with a random colour table and pixels.
inline HGLOBAL MakeDib(int width, int height, int bits, uint32_t seed) {
    DWORD colors = bits <= 8 ? (1u << bits) : 0;
    DWORD stride = ((DWORD(width) * DWORD(bits) + 31) / 32) * 4;
    SIZE_T size = 40 + 4 * colors + SIZE_T(stride) * DWORD(height);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biSizeImage = stride * DWORD(height);
    header.biXPelsPerMeter = 2835;
    header.biYPelsPerMeter = 2835;
    std::memcpy(p, &header, sizeof header);
    Lcg rng{seed};
    for (DWORD i = 0; i < colors; ++i) {
        p[40 + 4 * i] = rng.Next();
        p[41 + 4 * i] = rng.Next();
        p[42 + 4 * i] = rng.Next();
    }
    unsigned char *pixels = p + 40 + 4 * colors;
    DWORD used = (DWORD(width) * DWORD(bits) + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (DWORD x = 0; x < used; ++x) pixels[DWORD(y) * stride + x] = rng.Next();
    GlobalUnlock(h);
    return h;
}

}  // namespace randomdib
