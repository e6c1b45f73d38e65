// Arbitrary bytes as a metafile, played into a small bitmap and onto a
// metafile DC, whose recording is then played again. A valid header is put
// in front of most inputs so that the records themselves get exercised.
// Playback must stay inside the bytes and delete every object it makes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace {

std::vector<uint8_t> WithHeader(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(18, 0);
    const uint16_t header[9] = {1, 9, 0x300, 0, 0, uint16_t(size > 0 ? data[0] % 16 : 0), 0, 0, 0};
    std::memcpy(bytes.data(), header, sizeof header);
    bytes.insert(bytes.end(), data, data + size);
    return bytes;
}

void Play(HDC dc, const std::vector<uint8_t> &bytes) {
    HMETAFILE mf = SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
    if (!mf) return;
    PlayMetaFile(dc, mf);
    DeleteMetaFile(mf);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QzResourceCounts before = QzGetResourceCounts();
    std::vector<uint8_t> bytes = (size > 0 && data[0] & 0x80)
                                     ? std::vector<uint8_t>(data, data + size)
                                     : WithHeader(data, size);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 48);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    Play(dc, bytes);
    HDC recorder = CreateMetaFileA(nullptr);
    Play(recorder, bytes);
    HMETAFILE copy = CloseMetaFile(recorder);
    if (copy) {
        PlayMetaFile(dc, copy);
        DeleteMetaFile(copy);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    QzResourceCounts after = QzGetResourceCounts();
    if (after.gdiObjects != before.gdiObjects || after.deviceContexts != before.deviceContexts) std::abort();
    return 0;
}
