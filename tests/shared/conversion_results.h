// The results of the drawing exports as bytes, so that runs can be compared
// for equality: metafile bits, 24-bit bitmap pixels, packed DIB bytes. The
// drawing reaches the stream exports in a locked global block, as a host
// hands it; everything made is released. "failed" stands for a refusal.
#pragma once

#include <cstring>
#include <string>

#include "qzdxf.h"

namespace convresult {

// Copies the drawing into a movable block that stays locked for the whole call, then unlocks and
// frees it. An empty drawing still gets a 1-byte block, and convert is told its size is 0. Convert
// must copy out anything it keeps, because the block is gone once it returns.
template <typename Convert>
std::string WithLockedDrawing(const std::string &drawing, Convert convert) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, drawing.size() ? drawing.size() : 1);
    void *data = GlobalLock(block);
    if (!drawing.empty()) std::memcpy(data, drawing.data(), drawing.size());
    std::string out = convert(data, static_cast<DWORD>(drawing.size()));
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
}

// Takes ownership of h: copies its whole GlobalSize, then frees it.
inline std::string BlockBytes(HGLOBAL h) {
    std::string bytes(GlobalSize(h), '\0');
    std::memcpy(bytes.data(), GlobalLock(h), bytes.size());
    GlobalUnlock(h);
    GlobalFree(h);
    return bytes;
}

inline std::string MetafileBytes(const std::string &drawing) {
    return WithLockedDrawing(drawing, [](const void *data, DWORD size) {
        HMETAFILE mf = nullptr;
        // Any result other than 1 counts as a refusal and gives "failed".
        if (readdxftowmfstream(data, size, &mf, nullptr, 0) != 1) return std::string("failed");
        // The call with a null buffer returns the size, and the second call fills the string.
        std::string bytes(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
        GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
        DeleteMetaFile(mf);
        return bytes;
    });
}

inline std::string BitmapPixels(const std::string &drawing) {
    return WithLockedDrawing(drawing, [](const void *data, DWORD size) {
        HBITMAP bm = nullptr;
        HPALETTE pal = nullptr;
        if (readdxftoddbstream(data, size, 0, 0, &bm, &pal, nullptr, 0) != 1)
            return std::string("failed");
        BITMAP info{};
        GetObjectA(bm, sizeof info, &info);
        BITMAPINFO want{};
        want.bmiHeader.biSize = sizeof want.bmiHeader;
        want.bmiHeader.biWidth = info.bmWidth;
        // A positive height asks GetDIBits for rows from the bottom up.
        want.bmiHeader.biHeight = info.bmHeight;
        want.bmiHeader.biPlanes = 1;
        want.bmiHeader.biBitCount = 24;
        // 24-bit rows are padded to a multiple of 4 bytes, so a width of 10 gives 30 bytes,
        // rounded up to 32.
        const size_t stride = (size_t(info.bmWidth) * 3 + 3) / 4 * 4;
        std::string pixels(stride * size_t(info.bmHeight), '\0');
        // A memory DC used only as the DC argument GetDIBits needs; the bitmap is never selected
        // into it.
        HDC dc = CreateCompatibleDC(nullptr);
        GetDIBits(dc, bm, 0, UINT(info.bmHeight), pixels.data(), &want, DIB_RGB_COLORS);
        DeleteDC(dc);
        DeleteObject(bm);
        if (pal) DeleteObject(pal);
        return pixels;
    });
}

inline std::string DibBytes(const std::string &drawing, int bits) {
    return WithLockedDrawing(drawing, [bits](const void *data, DWORD size) {
        HGLOBAL dib = nullptr;
        if (readdxftodibstream(data, size, bits, 1, &dib, nullptr, 0) != 1)
            return std::string("failed");
        return BlockBytes(dib);
    });
}

}  // namespace convresult
