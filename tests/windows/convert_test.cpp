// ConvertDxf as a host calls it, by name and by ordinal, against the real
// Win32 GDI: the classic look gives the classic exports' bytes; metafiles,
// bitmaps and DIBs come from a path and from a block, in both entity sets;
// 32-bit pixels, drawn through cairo, are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_exports.h"

namespace {

using ConvertFn = decltype(&::ConvertDxf);

// Ordinal 32 is ConvertDxf in kExportNames; the block tests call through this path so that the
// ordinal lookup is exercised as well as the name. The double cast turns the FARPROC into
// ConvertDxf's own type.
ConvertFn ByOrdinal() {
    return reinterpret_cast<ConvertFn>(
        reinterpret_cast<void *>(GetProcAddress(host::Library().module, MAKEINTRESOURCEA(32))));
}

// Reads the example drawing whole, in binary; if the file cannot be opened the result is simply
// empty.
std::string HouseBytes() {
    std::ifstream in(QZDXF_EXAMPLE_DRAWING, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The house in a locked global block, as the stream forms take it.
class Stream {
public:
    // The stream exports take a pointer into a locked global block (exports_test shows a static
    // array is refused), so the block stays locked for the object's whole life and data() points
    // into it.
    Stream() {
        const std::string bytes = HouseBytes();
        size_ = DWORD(bytes.size());
        block_ = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        data_ = GlobalLock(block_);
        std::memcpy(data_, bytes.data(), bytes.size());
    }
    // Unlocks before freeing so the lock count is back to zero when the block is released.
    ~Stream() {
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    const void *data() const { return data_; }
    DWORD size() const { return size_; }

private:
    HGLOBAL block_;
    void *data_;
    DWORD size_;
};

// The first call, with no buffer, answers the size; the second fills the vector, so equal vectors
// mean byte-for-byte equal metafile records.
std::vector<unsigned char> MetafileBytes(HMETAFILE mf) {
    std::vector<unsigned char> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data());
    return bytes;
}

// Copies GlobalSize bytes, so two DIBs compare equal only if their blocks are the same size as
// well as holding the same bytes.
std::vector<unsigned char> BlockBytes(HGLOBAL block) {
    const auto *p = static_cast<const unsigned char *>(GlobalLock(block));
    std::vector<unsigned char> bytes(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// Value-initialised so every field not set here (handles, progress, sizes) starts at zero or null;
// size must be the full struct, since a size of 8 is refused below.
QzdxfConvertRequest Request(int output, int entities) {
    QzdxfConvertRequest r{};
    r.size = sizeof r;
    r.output = output;
    r.entities = entities;
    return r;
}

// Frees only the handles the call filled; a refused request leaves them null and nothing is freed.
void Release(QzdxfConvertRequest &r) {
    if (r.metafile) DeleteMetaFile(r.metafile);
    if (r.bitmap) DeleteObject(r.bitmap);
    if (r.palette) DeleteObject(r.palette);
    if (r.dib) GlobalFree(r.dib);
}

TEST(HostConvert, ResolvesByNameAndOrdinal) {
    ASSERT_NE(host::Library().ConvertDxf, nullptr);
    EXPECT_EQ(host::Library().ConvertDxf, ByOrdinal());
}

TEST(HostConvert, ClassicLookGivesTheClassicBytes) {
    const host::Exports &x = host::Library();
    Stream s;
    HMETAFILE classic = nullptr;
    // The classic stream export gives the reference metafile; the same block then goes through
    // ConvertDxf by ordinal, with a null path, and must give identical records.
    ASSERT_EQ(x.readdxftowmfstream(s.data(), s.size(), &classic, nullptr, 0), 1);
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_METAFILE, QZDXF_ENTITIES_CLASSIC);
    ASSERT_EQ(ByOrdinal()(nullptr, s.data(), s.size(), &r), 1);
    EXPECT_EQ(MetafileBytes(r.metafile), MetafileBytes(classic));
    DeleteMetaFile(classic);
    Release(r);
    // For each depth the classic readdxftodib, dithered, is the reference for ConvertDxf asked for
    // the same depth and dither from the path.
    for (int bits : {1, 4, 8, 24}) {
        HGLOBAL dib = nullptr;
        ASSERT_EQ(x.readdxftodib(QZDXF_EXAMPLE_DRAWING, bits, 1, &dib, nullptr, 0), 1);
        QzdxfConvertRequest d = Request(QZDXF_OUTPUT_DIB, QZDXF_ENTITIES_CLASSIC);
        d.bitsPerPixel = bits;
        d.dither = 1;
        ASSERT_EQ(x.ConvertDxf(QZDXF_EXAMPLE_DRAWING, nullptr, 0, &d), 1);
        EXPECT_EQ(BlockBytes(d.dib), BlockBytes(dib)) << bits << " bits";
        GlobalFree(dib);
        Release(d);
    }
}

// Every output from a path (by name) and from a block (by ordinal), in
// both entity sets, of the size asked for.
TEST(HostConvert, EveryOutputFromPathAndBlock) {
    Stream s;
    for (int entities : {QZDXF_ENTITIES_CLASSIC, QZDXF_ENTITIES_MODERN}) {
        for (int output : {QZDXF_OUTPUT_METAFILE, QZDXF_OUTPUT_BITMAP, QZDXF_OUTPUT_DIB}) {
            for (bool fromBlock : {false, true}) {
                QzdxfConvertRequest r = Request(output, entities);
                r.width = 1024;
                r.height = 512;
                r.fit = QZDXF_FIT_KEEP_ASPECT;
                r.background = QZDXF_BACKGROUND_WHITE;
                r.bitsPerPixel = 8;
                // A block goes through the ordinal with a null path; a path goes through the named
                // export with no data and size 0.
                const int result = fromBlock ? ByOrdinal()(nullptr, s.data(), s.size(), &r)
                                             : host::Library().ConvertDxf(QZDXF_EXAMPLE_DRAWING, nullptr, 0, &r);
                const std::string where = "output " + std::to_string(output) + " entities " +
                                          std::to_string(entities) + (fromBlock ? " block" : " path");
                ASSERT_EQ(result, 1) << where;
                if (output == QZDXF_OUTPUT_METAFILE) {
                    EXPECT_GT(GetMetaFileBitsEx(r.metafile, 0, nullptr), 100u) << where;
                } else if (output == QZDXF_OUTPUT_BITMAP) {
                    BITMAP bm{};
                    ASSERT_EQ(GetObjectA(r.bitmap, sizeof bm, &bm), int(sizeof bm)) << where;
                    EXPECT_EQ(bm.bmWidth, 1024) << where;
                    EXPECT_EQ(bm.bmHeight, 512) << where;
                    // An 8-bit bitmap must come with a palette, which Release frees with the
                    // bitmap.
                    EXPECT_NE(r.palette, nullptr) << where;
                } else {
                    // A packed DIB opens with its BITMAPINFOHEADER, so locking the block is enough
                    // to read the size and depth asked for.
                    const auto *h = static_cast<const BITMAPINFOHEADER *>(GlobalLock(r.dib));
                    EXPECT_EQ(h->biWidth, 1024) << where;
                    EXPECT_EQ(h->biHeight, 512) << where;
                    EXPECT_EQ(h->biBitCount, 8) << where;
                    GlobalUnlock(r.dib);
                }
                Release(r);
            }
        }
    }
}

TEST(HostConvert, RefusalsAndStopsSayWhy) {
    const host::Exports &x = host::Library();
    QzdxfConvertRequest r = Request(QZDXF_OUTPUT_BITMAP, QZDXF_ENTITIES_MODERN);
    // A request claiming only 8 bytes must be refused before any drawing; the low byte of the last
    // error carries the error code.
    r.size = 8;
    EXPECT_EQ(x.ConvertDxf(QZDXF_EXAMPLE_DRAWING, nullptr, 0, &r), -1);
    EXPECT_EQ(x.GetDxfLastError() & 0xFF, DWORD(QZDXF_ERR_BAD_REQUEST));
    r.size = sizeof r;
    int calls = 0;
    r.userData = &calls;
    // A captureless lambda converts to the plain function pointer the request holds; answering 0
    // asks to stop, and the counter proves the library stopped after the first report and handed
    // out no bitmap.
    r.progress = [](int, void *data) {
        ++*static_cast<int *>(data);
        return 0;
    };
    EXPECT_EQ(x.ConvertDxf(QZDXF_EXAMPLE_DRAWING, nullptr, 0, &r), -1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.bitmap, nullptr);
    EXPECT_EQ(x.GetDxfLastError() & 0xFF, DWORD(QZDXF_ERR_STOPPED));
    char text[128];
    // The formatted text is the stop message with the "DXF: " prefix.
    x.FormatDxfLastError(text, sizeof text);
    EXPECT_STREQ(text, "DXF: " QZDXF_TEXT_STOPPED);
}

// The Windows builds have no cairo: 32-bit pixels are refused as outputs
// this build cannot make, and nothing is handed out.
TEST(HostConvert, PixelsAreRefusedWithoutCairo) {
    const host::Exports &x = host::Library();
    for (int output : {QZDXF_OUTPUT_RGBA, QZDXF_OUTPUT_DIB32}) {
        QzdxfConvertRequest r = Request(output, QZDXF_ENTITIES_MODERN);
        r.width = 640;
        EXPECT_EQ(x.ConvertDxf(QZDXF_EXAMPLE_DRAWING, nullptr, 0, &r), -1) << output;
        EXPECT_EQ(x.GetDxfLastError() & 0xFF, DWORD(QZDXF_ERR_NOT_IN_BUILD)) << output;
        // A refused request hands out no DIB, so the field stays null.
        EXPECT_EQ(r.dib, nullptr) << output;
        char text[128];
        x.FormatDxfLastError(text, sizeof text);
        EXPECT_STREQ(text, "DXF: " QZDXF_TEXT_NOT_IN_BUILD) << output;
    }
}

}  // namespace
