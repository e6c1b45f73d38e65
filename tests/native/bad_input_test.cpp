// Hostile drawings and pictures, each generated here, with the answer the
// library gives for it. Every answer must come without a crash, a hang or a
// leak; the table in docs/bad-inputs.md lists the same rows.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/fixed_lookup_resources.h"
#include "dib_test_support.h"
#include "support.h"

namespace {

// Thrown by a row that reads a corpus drawing when there is no corpus, so
// the row skips instead of working on an empty string.
struct CorpusAbsent {};

// A missing corpus throws here rather than returning an empty string, and the test body catches
// CorpusAbsent and skips the row.
std::string Corpus(const char *name) {
    if (!qztest::HaveCorpus()) throw CorpusAbsent{};
    return qztest::ReadFile(qztest::CorpusFile(name));
}

// Wraps entity groups in a lone ENTITIES section followed by EOF, with no header or tables before
// it.
std::string Entities(const std::string &body) {
    return "  0\nSECTION\n  2\nENTITIES\n" + body + "  0\nENDSEC\n  0\nEOF\n";
}

// Takes coordinates as text so rows can write values such as "nan", "inf" or "1e400" exactly as
// the drawing should hold them.
std::string Line(const std::string &x1, const std::string &y1, const std::string &x2,
                  const std::string &y2) {
    return "  0\nLINE\n  8\n0\n 10\n" + x1 + "\n 20\n" + y1 + "\n 11\n" + x2 + "\n 21\n" + y2 +
           "\n";
}

// Blocks B1..Bn, each inserting the one before it `copies` times; the
// entities insert the last. Blocks may only insert blocks defined earlier.
std::string NestedBlocks(int levels, int copies) {
    // B0 holds one line. Each later block inserts the one before it at x = 0 through copies - 1,
    // so NestedBlocks(40, 2) expands to 2^40 lines, while NestedBlocks(1000000, 1) is a chain of a
    // million single inserts.
    std::string d = "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nB0\n 10\n0\n 20\n0\n 70\n0\n" +
                    Line("0", "0", "1", "1") + "  0\nENDBLK\n";
    // Only a capacity hint; the string still grows past it if a level runs longer.
    d.reserve(size_t(levels) * 120);
    // Roomy enough for the longest formatted piece, even with the seven-digit block names of a
    // million levels.
    char buf[160];
    for (int i = 1; i <= levels; ++i) {
        d += "  0\nBLOCK\n  2\n";
        std::snprintf(buf, sizeof buf, "B%d\n 10\n0\n 20\n0\n 70\n0\n", i);
        d += buf;
        for (int c = 0; c < copies; ++c) {
            std::snprintf(buf, sizeof buf, "  0\nINSERT\n  8\n0\n  2\nB%d\n 10\n%d\n 20\n0\n", i - 1, c);
            d += buf;
        }
        d += "  0\nENDBLK\n";
    }
    std::snprintf(buf, sizeof buf, "  0\nINSERT\n  8\n0\n  2\nB%d\n 10\n0\n 20\n0\n", levels);
    return d + "  0\nENDSEC\n" + Entities(buf);
}

// Layer i gets colour 1 + i % 255, so colours run 1..255 and then wrap, for example i = 255 gives
// colour 1.
std::string ManyLayers(int count) {
    std::string d = "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n" +
                    std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        d += "  0\nLAYER\n  2\nL" + std::to_string(i) + "\n 70\n0\n 62\n" +
             std::to_string(1 + i % 255) + "\n  6\nCONTINUOUS\n";
    d += "  0\nENDTAB\n  0\nENDSEC\n";
    // The first line names layer L65535, which exists only when count is above 65535; with
    // ManyLayers(65536) it is the last layer in the table.
    return d + Entities("  0\nLINE\n  8\nL65535\n 10\n0\n 20\n0\n 11\n10\n 21\n10\n" +
                        Line("0", "10", "10", "0"));
}

// The status codes of the info, metafile and DIB exports for one drawing.
struct Answers {
    int info, metafile, dib;
};

// Runs all three exports over the same locked copy of the drawing and frees whatever each one
// returns, so the leak check sees only the library's own allocations.
Answers Convert(const std::string &drawing) {
    HGLOBAL block = qztest::MakeBlock(drawing);
    const void *data = GlobalLock(block);
    const auto size = static_cast<DWORD>(drawing.size());
    Answers a{};
    short w, h, bits;
    a.info = getdxfinfostream(data, size, &w, &h, &bits);
    HMETAFILE mf = nullptr;
    a.metafile = readdxftowmfstream(data, size, &mf, nullptr, 0);
    if (mf) DeleteMetaFile(mf);
    HGLOBAL dib = nullptr;
    a.dib = readdxftodibstream(data, size, 8, 0, &dib, nullptr, 0);
    if (dib) GlobalFree(dib);
    // Checked after all three calls, so a write into the caller's buffer by any of them fails the
    // row.
    EXPECT_EQ(std::memcmp(data, drawing.data(), drawing.size()), 0);
    GlobalUnlock(block);
    GlobalFree(block);
    return a;
}

struct DrawingCase {
    const char *name;
    std::function<std::string()> make;
    Answers expected;
};

// Keeps the leading fraction of a corpus file, with size_t cutting toward zero; half of a
// 1001-byte file keeps 500 bytes.
std::string Truncated(const char *name, double fraction) {
    std::string d = Corpus(name);
    return d.substr(0, size_t(double(d.size()) * fraction));
}

// 21 bytes, one short of the 22 the gdk-pixbuf test writes, which end in a zero byte.
const std::string kSentinel("AutoCAD Binary DXF\r\n\x1a", 21);

std::vector<DrawingCase> DrawingCases() {
    const std::string tenThousand(10000, 'x');
    return {
        {"TextCutInHalf", [] { return Truncated("ezdxf_AC1003_LINE_Example.dxf", 0.5); }, {1, 1, 1}},
        {"TextCutMidLine", [] { return Truncated("libredwg_r9_entities.dxf", 0.77); }, {1, 1, 1}},
        {"TextCutRightAfterACodeLine",
         [] { return "  0\nSECTION\n  2\nENTITIES\n" + Line("0", "0", "10", "8") + Line("0", "8", "10", "0") + "  0"; },
         {1, 1, 1}},
        {"BinaryCutInHalf", [] { return Truncated("ezdxf_bin_dxf_r12.dxf", 0.5); }, {1, 1, 1}},
        {"BinarySentinelOnly", [] { return kSentinel; }, {-1, -1, -1}},
        {"BinarySentinelWithoutItsLastByte",
         [] {
             std::string d = Corpus("ezdxf_bin_dxf_r12.dxf");
             // Removes byte 21, the one just after kSentinel's 21 bytes, so the sentinel is left
             // without its last byte.
             return d.erase(21, 1);
         },
         {1, 1, 1}},
        {"TextValueOf10000Bytes",
         [tenThousand] {
             // The 10000-byte string is the TEXT entity's value group, and a normal line follows
             // it.
             return Entities("  0\nTEXT\n  8\n0\n 10\n0\n 20\n0\n 40\n1\n  1\n" + tenThousand + "\n" +
                             Line("0", "0", "5", "5"));
         },
         {1, 1, 1}},
        {"GroupCodeLineOf10000Bytes",
         [] { return Entities(std::string(9999, ' ') + "8\n0\n" + Line("0", "0", "5", "5")); },
         {1, 1, 1}},
        {"TenThousandNestedInsertLevels", [] { return NestedBlocks(10000, 1); }, {1, 1, 1}},
        // A million distinct block names once made name lookups quadratic.
        {"MillionNestedInsertLevels", [] { return NestedBlocks(1000000, 1); }, {1, 1, 1}},
        {"FortyLevelsOfDoubledBlocks", [] { return NestedBlocks(40, 2); }, {1, 1, 1}},
        // Reals that are no finite float read as 0, so these are drawn.
        {"Coordinates1e308", [] { return Entities(Line("-1e308", "-1e308", "1e308", "1e308")); }, {1, 1, 1}},
        {"NaNCoordinateText", [] { return Entities(Line("nan", "0", "1", "NaN")); }, {1, 1, 1}},
        {"InfinityCoordinateText", [] { return Entities(Line("inf", "0", "1", "-inf") + Line("1e400", "0", "1", "1")); }, {1, 1, 1}},
        {"Layers65536", [] { return ManyLayers(65536); }, {1, 1, 1}},
    };
}

class BadDrawing : public testing::TestWithParam<DrawingCase> {};

// The drawing is built before the LeakCheck exists, and a row that needs a missing corpus skips at
// this point.
TEST_P(BadDrawing, AnswersWithoutCrashHangOrLeak) {
    std::string drawing;
    try {
        drawing = GetParam().make();
    } catch (const CorpusAbsent &) {
        GTEST_SKIP() << qztest::NoCorpusMessage();
    }
    qztest::LeakCheck leaks;
    const Answers a = Convert(drawing);
    const Answers &e = GetParam().expected;
    EXPECT_EQ(a.info, e.info);
    EXPECT_EQ(a.metafile, e.metafile);
    EXPECT_EQ(a.dib, e.dib);
}

// The empty prefix and the case names give each row a readable test name.
INSTANTIATE_TEST_SUITE_P(, BadDrawing, testing::ValuesIn(DrawingCases()),
                         [](const testing::TestParamInfo<DrawingCase> &i) { return i.param.name; });

// Pictures: what the depth, colour and gray exports answer for each. A
// non-null answer must be a whole DIB; the source must stay as it was.
struct DibAnswers {
    // Each flag is true only when that export returned a block that Whole accepted.
    bool toDepth24, reduced, gray, blackAndWhite;
    int convert2;  // ConvertDib2 to 4 bits (and to 1 bit, which must agree)
};

// Takes ownership of h and frees it. A null block returns false without a failure, but any other
// block must have at least a header's bytes, biSize 40, a positive width and a nonzero height.
bool Whole(HGLOBAL h) {
    if (!h) return false;
    const auto *p = static_cast<const BITMAPINFOHEADER *>(GlobalLock(h));
    const bool ok = GlobalSize(h) >= sizeof *p && p->biSize == 40 && p->biWidth > 0 &&
                    p->biHeight != 0;
    GlobalUnlock(h);
    GlobalFree(h);
    EXPECT_TRUE(ok) << "an answer that is not a whole DIB";
    return ok;
}

DibAnswers ConvertPicture(const std::string &bytes) {
    HGLOBAL in = qztest::MakeBlock(bytes);
    DibAnswers a{};
    // biBitCount sits at bytes 14-15 of the header, so 16 bytes are enough to read it; shorter
    // input counts as depth 0.
    const WORD bits = bytes.size() >= 16 ? reinterpret_cast<const BITMAPINFOHEADER *>(bytes.data())->biBitCount : 0;
    // Depths 1 and 4 get their own converter. Any other depth, such as 24, 7 or 0, goes to
    // DIB8To24.
    a.toDepth24 = Whole(bits == 1 ? DIB1To24(in) : bits == 4 ? DIB4To24(in) : DIB8To24(in));
    a.reduced = Whole(ImgReduceColors(in, 16, 0));
    a.gray = Whole(ColorToGrayscale(in));
    a.blackAndWhite = Whole(DitherToBW(in, 0));
    // ConvertDib2 down to 4 bits and to 1 bit: both read the picture.
    const int source = bits == 24 ? 24 : 8;
    // The 4-bit target runs first so convert2 is set before the 1-bit status is compared with it.
    for (const int target : {4, 1}) {
        HGLOBAL out = nullptr;
        const int status = ConvertDib2(in, &out, source, target, 0, 0, nullptr);
        if (out) Whole(out);
        if (target == 4)
            a.convert2 = status;
        else
            EXPECT_EQ(status, a.convert2) << "to 1 bit answers as to 4";
    }
    // Each export must leave the caller's bytes exactly as they were.
    EXPECT_EQ(dibtest::BlockBytes(in), bytes) << "source changed";
    GlobalFree(in);
    return a;
}

// Writes a 40-byte header in which only size, width, height, planes, depth and colours used are
// set. The size argument lets a row claim a biSize that differs from the bytes actually present.
std::string Header(long width, long height, WORD bits, DWORD clrUsed = 0, DWORD size = 40) {
    BITMAPINFOHEADER h{};
    h.biSize = size;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = clrUsed;
    return std::string(reinterpret_cast<const char *>(&h), sizeof h);
}

struct DibCase {
    const char *name;
    std::function<std::string()> make;
    DibAnswers expected;
};

std::vector<DibCase> DibCases() {
    return {
        {"Claims20000By20000With1KBehind",
         [] { return Header(20000, 20000, 24) + std::string(1024, '\x40'); },
         {false, false, false, false, -102}},
        {"Claims20000By20000At8BitsWith1KBehind",
         [] { return Header(20000, -20000, 8) + std::string(1024 + 1024, '\x11'); },
         {false, false, false, false, -102}},
        {"ZeroWidth", [] { return Header(0, 4, 8) + std::string(1024 + 64, '\0'); },
         {false, false, false, false, -102}},
        {"ZeroHeight", [] { return Header(4, 0, 24) + std::string(64, '\0'); },
         {false, false, false, false, -102}},
        {"HeaderOnly", [] { return Header(4, 4, 8); }, {false, false, false, false, -102}},
        {"HeaderSizeHuge",
         [] { return Header(4, 4, 8, 0, 0xFFFFFFF0u) + std::string(1024 + 64, '\0'); },
         {false, false, false, false, -102}},
        {"ColoursUsedHuge",
         [] { return Header(4, 4, 8, 0x7FFFFFFFu) + std::string(1024 + 64, '\0'); },
         {false, false, false, false, -102}},
        {"BitCountSeven", [] { return Header(4, 4, 7) + std::string(1024 + 64, '\0'); },
         {false, false, false, false, -102}},
        {"HeightMostNegative",
         [] { return Header(4, -2147483647 - 1, 8) + std::string(1024 + 64, '\0'); },
         {false, false, false, false, -102}},
        {"PixelsOneByteShort",
         [] {
             // A 5 x 3 picture at 8 bits with a 256-entry palette. Dropping the final byte leaves
             // its pixel data one byte short.
             dibtest::TestDib d(5, 3, 8, std::vector<RGBQUAD>(256));
             std::string b = d.Bytes();
             return b.substr(0, b.size() - 1);
         },
         {false, false, false, false, -102}},
    };
}

class BadPicture : public testing::TestWithParam<DibCase> {
protected:
    // Runs once before any BadPicture row, so every conversion finds the lookup resources
    // registered.
    static void SetUpTestSuite() { ASSERT_TRUE(qz::RegisterFixedLookupResources()); }
};

TEST_P(BadPicture, AnswersWithoutCrashOrLeak) {
    qztest::LeakCheck leaks;
    const DibAnswers a = ConvertPicture(GetParam().make());
    const DibAnswers &e = GetParam().expected;
    EXPECT_EQ(a.toDepth24, e.toDepth24);
    EXPECT_EQ(a.reduced, e.reduced);
    EXPECT_EQ(a.gray, e.gray);
    EXPECT_EQ(a.blackAndWhite, e.blackAndWhite);
    EXPECT_EQ(a.convert2, e.convert2);
}

INSTANTIATE_TEST_SUITE_P(, BadPicture, testing::ValuesIn(DibCases()),
                         [](const testing::TestParamInfo<DibCase> &i) { return i.param.name; });

}  // namespace
