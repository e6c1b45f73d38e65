// Arbitrary pictures into the one-call conversions.
// The first byte picks the source and target bit counts the caller claims
// (which need not match the header), the second the dither switch and
// whether the rest is a whole block or pixels behind a header made from a
// few bytes. ConvertDib must leave its block either as it was or holding a
// whole DIB, with the caller's lock; ConvertDib2 must never change its
// source and hand back only whole DIBs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dib/packed_dib.h"
#include "qzdxf.h"

namespace {

const int kBits[] = {1, 4, 8, 24, 0, 2, 16, 32};

std::string Structured(const uint8_t *data, size_t size) {
    if (size < 5) return {};
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = (data[0] & 0x3F) - ((data[0] & 0x40) ? 1 : 0);
    h.biHeight = static_cast<int8_t>(data[1]);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(kBits[data[2] & 7]);
    h.biCompression = (data[2] >> 3) & 1;
    h.biClrUsed = (data[3] & 0x80) ? 0xFFFFFF00u | data[3] : data[3] & 0x1F;
    std::string block(reinterpret_cast<const char *>(&h), sizeof h);
    block.append(reinterpret_cast<const char *>(data + 4), size - 4);
    return block;
}

HGLOBAL Block(const std::string &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

std::string Bytes(HGLOBAL h) {
    std::string b(GlobalSize(h), '\0');
    std::memcpy(b.data(), GlobalLock(h), b.size());
    GlobalUnlock(h);
    return b;
}

void CheckWhole(HGLOBAL h) {
    void *p = GlobalLock(h);
    if (!p || !qz::ReadDibLayout(p, GlobalSize(h))) std::abort();
    GlobalUnlock(h);
}

void ConvertInPlace(const std::string &bytes, int source, int target, int dither) {
    HGLOBAL h = Block(bytes);
    if (!h) return;
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(h));
    const int status = ConvertDib(header, source, target, dither, 0, nullptr, 0, nullptr);
    if ((GlobalFlags(h) & GMEM_LOCKCOUNT) != 1) std::abort();
    GlobalUnlock(h);
    const std::string after = Bytes(h);
    if (status != 1 && after != bytes) std::abort();
    if (status == 1 && after != bytes) CheckWhole(h);
    GlobalFree(h);
}

void ConvertToNew(const std::string &bytes, int source, int target, int dither) {
    HGLOBAL h = Block(bytes);
    if (!h) return;
    HGLOBAL out = nullptr;
    ConvertDib2(h, &out, source, target, dither, 0, nullptr);
    if (Bytes(h) != bytes || (GlobalFlags(h) & GMEM_LOCKCOUNT)) std::abort();
    if (out) {
        CheckWhole(out);
        GlobalFree(out);
    }
    GlobalFree(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 1 << 16) return 0;
    const int source = kBits[data[0] & 3];
    const int target = kBits[(data[0] >> 2) & 7];
    const int dither = data[1] & 1;
    const std::string bytes = (data[1] & 2)
                                  ? Structured(data + 2, size - 2)
                                  : std::string(reinterpret_cast<const char *>(data + 2), size - 2);
    if (bytes.size() < sizeof(BITMAPINFOHEADER)) return 0;
    ConvertInPlace(bytes, source, target, dither);
    ConvertToNew(bytes, source, target, dither);
    return 0;
}
