// The exported frame: jobs are made and destroyed on every path, and the
// stream forms refuse addresses that lie in no global block.
#include <cstring>

#include "support.h"

namespace {

// InitDLL called with a zero and a null argument must answer exactly 1.
TEST(Exports, InitDllAnswersOne) { EXPECT_EQ(InitDLL(0, nullptr), 1); }

TEST(Exports, StreamFormsRefuseAddressesOutsideGlobalBlocks) {
    qztest::LeakCheck leaks;
    // A static array lies in no global block, so the stream form must refuse it and leave all
    // three outputs at their starting values.
    static const char notGlobal[] = "  0\nSECTION\n";
    short w = 11, h = 22, bits = 33;
    EXPECT_EQ(getdxfinfostream(notGlobal, sizeof notGlobal, &w, &h, &bits), -1);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 22);
    EXPECT_EQ(bits, 33) << "outputs untouched";
    HMETAFILE mf = nullptr;
    EXPECT_EQ(readdxftowmfstream(notGlobal, sizeof notGlobal, &mf, nullptr, 0), -1);
    EXPECT_EQ(mf, nullptr);
    HGLOBAL dib = nullptr;
    // A null address with a zero size is refused in the same way.
    EXPECT_EQ(readdxftodibstream(nullptr, 0, 8, 0, &dib, nullptr, 0), -1);
}

TEST(Exports, MissingFileFailsAndLeavesNothingBehind) {
    qztest::LeakCheck leaks;
    short w = 1, h = 2, bits = 3;
    EXPECT_EQ(getdxfinfo("/nonexistent/x.dxf", &w, &h, &bits), -1);
    EXPECT_EQ(w, 1);
    HBITMAP bm = nullptr;
    HPALETTE pal = nullptr;
    EXPECT_EQ(readdxftoddb("/nonexistent/x.dxf", 0, 0, &bm, &pal, nullptr, 0), -1);
    EXPECT_EQ(bm, nullptr);
    EXPECT_EQ(pal, nullptr);
}

TEST(Exports, StreamFormAcceptsAnAddressInsideABlock) {
    qztest::LeakCheck leaks;
    // The drawing holds nothing but an end-of-file marker, so it reads quickly whatever the export
    // answers.
    HGLOBAL block = qztest::MakeBlock("  0\nEOF\n");
    auto *p = static_cast<char *>(GlobalLock(block));
    short w = 0, h = 0, bits = 0;
    // Whatever the answer, the caller's block comes back with its lock count.
    getdxfinfostream(p, 8, &w, &h, &bits);
    // The test's own lock is the only one, so a count of exactly 1 shows the export locked and
    // unlocked in balance.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(Exports, LastErrorTextIsAlwaysTerminatedAndCut) {
    char buf[8];
    // The buffer is filled with 'x' so a missing terminator or a write past the cut would show.
    std::memset(buf, 'x', sizeof buf);
    int n = FormatDxfLastError(buf, sizeof buf);
    // With 8 bytes of room, the text is cut to at most 7 characters and the terminator, and the
    // answer is the index of that terminator.
    EXPECT_LT(n, 8);
    EXPECT_EQ(buf[n], '\0');
    EXPECT_EQ(std::strncmp(buf, "DXF: ", 5), 0);
    // With no buffer and no room, the answer is zero characters.
    EXPECT_EQ(FormatDxfLastError(nullptr, 0), 0);
}

}  // namespace
