// Every export under exhaustion: a representative call is made once to
// count the allocations and GDI object creations it makes, then again once
// for each of them with that one failing. Every run must answer success
// (the failure was absorbed) or the export's failure status with nothing
// to release, leave no live object behind, and leave the caller's input as
// it was (for the in-place conversions: as it was whenever they fail).
// The walk over one export stops at its first reported fault.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "colour/fixed_lookup_resources.h"
#include "dib_test_support.h"
#include "support.h"

namespace {

using dibtest::TestDib;

// Chooses which countdown the injector arms: heap allocations or GDI object creations.
enum class Fault { Allocation, GdiObject };

// Arms the countdown just around the export, so the test's own set-up and
// checks are neither counted nor failed.
class Injector {
public:
    Injector(Fault fault, long failAt) : fault_(fault), failAt_(failAt) {}
    // Starts the countdown for the chosen kind only. Zero is used as "fail nothing": both counting
    // passes arm with it, and Disarm resets to it.
    void Arm() const {
        if (fault_ == Fault::Allocation)
            QzFailAllocationAfter(failAt_);
        else
            QzFailGdiObjectAfter(failAt_);
    }
    void Disarm() {
        // Keeps the tally of the chosen kind only, read before the countdowns are reset. The walk
        // uses it as the number of runs to make.
        counted_ = fault_ == Fault::Allocation ? QzAllocationsCounted() : QzGdiObjectsCounted();
        QzFailAllocationAfter(0);
        QzFailGdiObjectAfter(0);
    }
    long counted() const { return counted_; }

private:
    Fault fault_;
    long failAt_;
    long counted_ = 0;
};

// Makes the call between Arm and Disarm, checks and releases its results;
// answers whether the export reported success.
using Call = std::function<bool(Injector &)>;

struct NamedCall {
    const char *name;
    Call call;
};

// Every file form and every DrawingBlock read this same drawing, so each stream call sees the same
// bytes as its file counterpart.
std::string FixtureDrawing() { return qztest::Fixture("capture_colours.dxf"); }

// Gives n evenly spaced grays from black to white. n must be at least 2 because of the division by
// n - 1. For n = 16, entry i is i * 17, so entry 1 is 0x111111.
std::vector<RGBQUAD> Grays(unsigned n) {
    std::vector<RGBQUAD> t;
    for (unsigned i = 0; i < n; ++i) t.push_back(dibtest::Rgb(0x010101u * (i * 255 / (n - 1))));
    return t;
}

// A small picture with some variety at each depth.
TestDib SmallDib(unsigned bits) {
    // The picture is 7 by 5. Depths of 8 bits or fewer get a full gray table of 2^bits entries,
    // and 24 bits gets no table.
    TestDib d(7, 5, bits, bits <= 8 ? Grays(1u << bits) : std::vector<RGBQUAD>{});
    for (size_t y = 0; y < 5; ++y)
        for (size_t x = 0; x < 7; ++x)
            d.Set(x, y, bits == 24 ? unsigned(x * 0x250000 + y * 0x3300 + (x ^ y) * 20)
                                   : unsigned(x + 3 * y) % (1u << bits));
    return d;
}

// The locked DXF bytes the stream forms read, checked unchanged afterwards.
class DrawingBlock {
public:
    // bytes_ is declared before block_, so it is filled before MakeBlock copies it. The block is
    // then locked once for the whole call.
    DrawingBlock() : bytes_(qztest::ReadFile(FixtureDrawing())), block_(qztest::MakeBlock(bytes_)) {
        data_ = GlobalLock(block_);
    }
    ~DrawingBlock() {
        // Runs after the export and its checks. The bytes must match the file, and the lock count
        // must still be the test's own single lock, so the export left it balanced.
        EXPECT_EQ(std::memcmp(data_, bytes_.data(), bytes_.size()), 0) << "drawing changed";
        EXPECT_EQ(GlobalFlags(block_) & GMEM_LOCKCOUNT, 1u);
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    const void *data() const { return data_; }
    DWORD size() const { return static_cast<DWORD>(bytes_.size()); }

private:
    std::string bytes_;
    HGLOBAL block_;
    void *data_;
};

// DXF exports answer exactly 1 or -1, and an output handle must appear on success and only then.
bool CheckDxfStatus(int status, bool hasResult) {
    EXPECT_TRUE(status == 1 || status == -1) << status;
    EXPECT_EQ(hasResult, status == 1) << "a result comes with success only";
    return status == 1;
}

bool MetafileCall(Injector &f, bool stream) {
    DrawingBlock in;
    HMETAFILE mf = nullptr;
    f.Arm();
    // The file form reads the fixture path instead of the locked bytes, but DrawingBlock is still
    // made so both forms share set-up and checks.
    int s = stream ? readdxftowmfstream(in.data(), in.size(), &mf, nullptr, 0)
                   : readdxftowmf(FixtureDrawing().c_str(), &mf, nullptr, 0);
    f.Disarm();
    bool ok = CheckDxfStatus(s, mf != nullptr);
    if (mf) DeleteMetaFile(mf);
    return ok;
}

bool BitmapCall(Injector &f, bool stream) {
    DrawingBlock in;
    HBITMAP bm = nullptr;
    HPALETTE pal = nullptr;
    f.Arm();
    int s = stream ? readdxftoddbstream(in.data(), in.size(), 0, 0, &bm, &pal, nullptr, 0)
                   : readdxftoddb(FixtureDrawing().c_str(), 0, 0, &bm, &pal, nullptr, 0);
    f.Disarm();
    bool ok = CheckDxfStatus(s, bm != nullptr);
    // On success the palette may or may not be made, but a failed call must not hand one back.
    if (!ok) EXPECT_EQ(pal, nullptr);
    if (bm) DeleteObject(bm);
    if (pal) DeleteObject(pal);
    return ok;
}

bool DibCall(Injector &f, bool stream) {
    DrawingBlock in;
    HGLOBAL dib = nullptr;
    f.Arm();
    int s = stream ? readdxftodibstream(in.data(), in.size(), 8, 1, &dib, nullptr, 0)
                   : readdxftodib(FixtureDrawing().c_str(), 8, 1, &dib, nullptr, 0);
    f.Disarm();
    bool ok = CheckDxfStatus(s, dib != nullptr);
    if (dib) GlobalFree(dib);
    return ok;
}

bool InfoCall(Injector &f, bool stream) {
    DrawingBlock in;
    short w = -7, h = -7, bits = -7;
    f.Arm();
    int s = stream ? getdxfinfostream(in.data(), in.size(), &w, &h, &bits)
                   : getdxfinfo(FixtureDrawing().c_str(), &w, &h, &bits);
    f.Disarm();
    EXPECT_TRUE(s == 1 || s == -1) << s;
    // Only the status is checked. The outputs are not compared on failure.
    return s == 1;
}

// A conversion handing back a new block: the source must not change.
Call NewBlockCall(unsigned sourceBits, std::function<HGLOBAL(HGLOBAL)> convert) {
    // The lambda keeps its own copies of sourceBits and convert, so the Call outlives the
    // arguments.
    return [sourceBits, convert](Injector &f) {
        const std::string bytes = SmallDib(sourceBits).Bytes();
        HGLOBAL in = qztest::MakeBlock(bytes);
        f.Arm();
        HGLOBAL out = convert(in);
        f.Disarm();
        // The source block is compared whether the conversion succeeded or not.
        EXPECT_EQ(dibtest::BlockBytes(in), bytes) << "source changed";
        GlobalFree(in);
        if (out) GlobalFree(out);
        return out != nullptr;
    };
}

// The DIB exports may answer any negative failure code, unlike the DXF exports, which use exactly
// -1.
bool CheckIntStatus(int status) {
    EXPECT_TRUE(status == 1 || status < 0) << status;
    return status == 1;
}

// A conversion writing into the caller's block through a locked header:
// on failure the block is as it was.
Call InPlaceCall(unsigned sourceBits, std::function<int(BITMAPINFOHEADER *)> convert) {
    return [sourceBits, convert](Injector &f) {
        const std::string bytes = SmallDib(sourceBits).Bytes();
        HGLOBAL in = qztest::MakeBlock(bytes);
        auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(in));
        f.Arm();
        int s = convert(header);
        f.Disarm();
        // The test unlocks before comparing, so a lock count of 0 afterwards shows the export
        // added no lock of its own.
        GlobalUnlock(in);
        bool ok = CheckIntStatus(s);
        // A successful in-place conversion may rewrite the block, so the bytes are compared only
        // after a failure.
        if (!ok) EXPECT_EQ(dibtest::BlockBytes(in), bytes) << "failed call changed the block";
        EXPECT_EQ(GlobalFlags(in) & GMEM_LOCKCOUNT, 0u);
        GlobalFree(in);
        return ok;
    };
}

// A conversion handing a new block back through an out place.
Call OutPlaceCall(unsigned sourceBits, bool lockSource,
                  std::function<int(HGLOBAL, BITMAPINFOHEADER *, HGLOBAL *)> convert) {
    return [sourceBits, lockSource, convert](Injector &f) {
        const std::string bytes = SmallDib(sourceBits).Bytes();
        HGLOBAL in = qztest::MakeBlock(bytes);
        // lockSource decides which form the export takes. ReduceDib2 reads through a locked
        // header, and ConvertDib2 takes the handle with no lock held.
        auto *header = lockSource ? static_cast<BITMAPINFOHEADER *>(GlobalLock(in)) : nullptr;
        HGLOBAL out = nullptr;
        f.Arm();
        int s = convert(in, header, &out);
        f.Disarm();
        if (lockSource) GlobalUnlock(in);
        bool ok = CheckIntStatus(s);
        // A failed call must leave the out place null, so there is nothing for the caller to free.
        if (!ok) EXPECT_EQ(out, nullptr);
        EXPECT_EQ(dibtest::BlockBytes(in), bytes) << "source changed";
        GlobalFree(in);
        if (out) GlobalFree(out);
        return ok;
    };
}

// Each entry wraps one export with fixed arguments. The set-up stays outside Arm and Disarm, so
// only the export's own allocations and objects are counted.
std::vector<NamedCall> AllExports() {
    return {
        {"InitDLL", [](Injector &f) { f.Arm(); int s = InitDLL(0, nullptr); f.Disarm(); return s == 1; }},
        {"readdxftowmf", [](Injector &f) { return MetafileCall(f, false); }},
        {"readdxftoddb", [](Injector &f) { return BitmapCall(f, false); }},
        {"readdxftodib", [](Injector &f) { return DibCall(f, false); }},
        {"getdxfinfo", [](Injector &f) { return InfoCall(f, false); }},
        {"readdxftowmfstream", [](Injector &f) { return MetafileCall(f, true); }},
        {"readdxftoddbstream", [](Injector &f) { return BitmapCall(f, true); }},
        {"readdxftodibstream", [](Injector &f) { return DibCall(f, true); }},
        {"getdxfinfostream", [](Injector &f) { return InfoCall(f, true); }},
        {"GetColorsInPalette",
         [](Injector &f) {
             TestDib d = SmallDib(4);
             f.Arm();
             DWORD n = GetColorsInPalette(&d.header);
             f.Disarm();
             // A 4-bit picture with its full table has 16 colours.
             return n == 16;
         }},
        {"DIB1to4", NewBlockCall(1, DIB1to4)},
        {"DIB4To8", NewBlockCall(4, DIB4To8)},
        {"DIB8To24", NewBlockCall(8, DIB8To24)},
        {"DIB1To24", NewBlockCall(1, DIB1To24)},
        {"DIB4To24", NewBlockCall(4, DIB4To24)},
        {"DIB1To8", NewBlockCall(1, DIB1To8)},
        {"DIB24To1", NewBlockCall(24, DIB24To1)},
        {"DIB8To1", NewBlockCall(8, DIB8To1)},
        {"DIB4To1", NewBlockCall(4, DIB4To1)},
        {"ImgIncreaseColors", NewBlockCall(4, [](HGLOBAL d) { return ImgIncreaseColors(d, 24); })},
        {"ImgReduceColors", NewBlockCall(24, [](HGLOBAL d) { return ImgReduceColors(d, 16, 0); })},
        {"DitherToBW", NewBlockCall(24, [](HGLOBAL d) { return DitherToBW(d, 0); })},
        {"ReduceColorToColor",
         NewBlockCall(8, [](HGLOBAL d) { return ReduceColorToColor(d, 4, 0); })},
        {"ColorToGrayscale", NewBlockCall(24, ColorToGrayscale)},
        {"GetPalette",
         [](Injector &f) {
             struct {
                 WORD version = 0x300, count = 3;
                 // The struct repeats LOGPALETTE's layout with three entries in place of one, so
                 // it can be passed as a LOGPALETTE.
                 PALETTEENTRY entries[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
             } logical;
             HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE *>(&logical));
             // The palette is made before Arm, so the injected fault never hits the test's own
             // palette.
             if (!pal) return false;
             PALETTEENTRY out[256]{};
             f.Arm();
             int n = GetPalette(pal, out);
             f.Disarm();
             DeleteObject(pal);
             return n > 0;
         }},
        {"ConvertDib",
         InPlaceCall(24, [](BITMAPINFOHEADER *h) {
             return ConvertDib(h, 24, 8, 1, 0, nullptr, 0, nullptr);
         })},
        {"ConvertDib2", OutPlaceCall(8, false, [](HGLOBAL d, BITMAPINFOHEADER *, HGLOBAL *out) {
             return ConvertDib2(d, out, 8, 24, 0, 0, nullptr);
         })},
        {"ReduceDib2", OutPlaceCall(24, true, [](HGLOBAL, BITMAPINFOHEADER *h, HGLOBAL *out) {
             return ReduceDib2(h, out, 8, 1, 0, nullptr);
         })},
        {"ReduceDib",
         InPlaceCall(24, [](BITMAPINFOHEADER *h) {
             return ReduceDib(h, 4, 0, 0, nullptr, 0, nullptr);
         })},
    };
}

class FaultWalk : public testing::TestWithParam<Fault> {
protected:
    // The fixed lookup resources are registered once for the suite, before any export runs.
    static void SetUpTestSuite() { ASSERT_TRUE(qz::RegisterFixedLookupResources()); }
};

TEST_P(FaultWalk, EveryFailureIsReportedAndLeavesNothing) {
    const Fault fault = GetParam();
    for (const NamedCall &c : AllExports()) {
        SCOPED_TRACE(c.name);
        // Twice unhindered: the first call may fill caches the rest reuse.
        long count = 0;
        // Only the second pass's count is used. A cache filled on the first pass would otherwise
        // add allocations that later runs never make.
        for (int pass = 0; pass < 2; ++pass) {
            qztest::LeakCheck leaks;
            Injector counter(fault, 0);
            // ASSERT ends the whole test, since a count taken from a failing call would mean
            // nothing.
            ASSERT_TRUE(c.call(counter)) << "fails without any fault";
            count = counter.counted();
        }
        const auto *result = testing::UnitTest::GetInstance()->current_test_info()->result();
        // The part count grows with each failed expectation, so comparing it with this starting
        // value stops the walk at the export's first fault.
        const int reportsBefore = result->total_part_count();
        // Run n fails the nth counted event, from the first up to the count from the unhindered
        // pass.
        for (long n = 1; n <= count && result->total_part_count() == reportsBefore; ++n) {
            SCOPED_TRACE("failing number " + std::to_string(n) + " of " + std::to_string(count));
            qztest::LeakCheck leaks;
            Injector injector(fault, n);
            // The answer is ignored. A failure shows through the checks inside the call and
            // through LeakCheck.
            c.call(injector);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, FaultWalk, testing::Values(Fault::Allocation, Fault::GdiObject),
                         [](const testing::TestParamInfo<Fault> &i) {
                             // The suite has an empty prefix, and each run is named by its fault
                             // kind.
                             return i.param == Fault::Allocation ? "Allocations" : "GdiObjects";
                         });

}  // namespace
