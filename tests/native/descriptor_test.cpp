// The information query end to end: the source descriptor, the raster
// description it leaves in the job, the per-thread last error number and
// its text, and every corpus drawing through both forms of getdxfinfo.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "qzdxf/errors.h"
#include "dxfinput/source.h"
#include "drawing/descriptor.h"
#include "core/last_error.h"
#include "core/messages.h"
#include "interface/pipeline.h"
#include "render/stages.h"
#include "support.h"

namespace {

using qztest::Fixture;

// One query's return value and its three outputs, kept together so the file form and the stream
// form can be compared field by field.
struct Answer {
    int result;
    short width, height, bits;
};

Answer InfoOfFile(const std::string &path) {
    // The outputs start at -7, a value no successful query writes, so a failing query can be
    // checked for having left them alone.
    Answer a{0, -7, -7, -7};
    a.result = getdxfinfo(path.c_str(), &a.width, &a.height, &a.bits);
    return a;
}

Answer InfoOfStream(const std::string &bytes) {
    Answer a{0, -7, -7, -7};
    // The drawing bytes are copied into a global block and locked for the call. The block is
    // unlocked and freed here after the call, so the stream form only reads it for the length of
    // the call.
    HGLOBAL block = qztest::MakeBlock(bytes);
    void *data = GlobalLock(block);
    a.result = getdxfinfostream(data, static_cast<DWORD>(bytes.size()), &a.width, &a.height, &a.bits);
    GlobalUnlock(block);
    GlobalFree(block);
    return a;
}

struct InfoCase {
    const char *fixture;
    int result;
    short width, height;
    DWORD lastError;  // recorded by a failure; 0: do not look
};

TEST(DrawingInfo, FixturesThroughBothForms) {
    const InfoCase cases[] = {
        // 100000 by 50000 units in grid coordinates: fractional scale.
        {"model_survey_wide.dxf", 1, 31999, 15999, 0},
        {"model_empty.dxf", 1, 0, 0, 0},
        {"model_malformed_line121.dxf", -1, -7, -7, 121 * 256 + 5},
        {"model_polyline_no_vertices.dxf", -1, -7, -7, 21 * 256 + 10},
    };
    for (const InfoCase &c : cases) {
        // A fresh LeakCheck on each pass, so every fixture's two queries are watched on their own.
        qztest::LeakCheck leaks;
        const std::string path = Fixture(c.fixture);
        const Answer file = InfoOfFile(path);
        EXPECT_EQ(file.result, c.result) << c.fixture;
        EXPECT_EQ(file.width, c.width) << c.fixture;
        EXPECT_EQ(file.height, c.height) << c.fixture;
        // The bit depth is 8 on every success, and stays at the seeded -7 on failure.
        EXPECT_EQ(file.bits, c.result == 1 ? 8 : -7) << c.fixture;
        // A success leaves the previous number in place (see LastError below), so the number is
        // checked only for cases that record one.
        if (c.lastError) EXPECT_EQ(GetDxfLastError(), c.lastError) << c.fixture;
        const std::string bytes = qztest::ReadFile(path);
        if (bytes.empty()) continue;  // a block cannot be empty: no stream twin
        const Answer stream = InfoOfStream(bytes);
        // The stream answer is compared with the file answer, not with the table, so the two forms
        // must agree on failures too.
        EXPECT_EQ(stream.result, file.result) << c.fixture;
        EXPECT_EQ(stream.width, file.width) << c.fixture;
        EXPECT_EQ(stream.height, file.height) << c.fixture;
        // The stream form must record the same number, line part included, as the file form.
        if (c.lastError) EXPECT_EQ(GetDxfLastError(), c.lastError) << c.fixture;
    }
}

TEST(DrawingInfo, HeaderAndColoursOfTheRasterDescription) {
    qztest::LeakCheck leaks;
    qz::TDXF job;
    const std::string path = Fixture("model_survey_wide.dxf");
    HGLOBAL descriptor = qz::CreateDescriptor(path.c_str());
    ASSERT_NE(descriptor, nullptr);
    // A parse that succeeds leaves a filled raster description in job.drawingInfo, checked below.
    ASSERT_EQ(qz::ParseDescriptor(job, descriptor), 1);
    EXPECT_EQ(QzGetResourceCounts().openFiles, 0) << "the source closes right after the parse";
    {
        auto *desc = static_cast<qz::SourceDescriptor *>(GlobalLock(descriptor));
        // The scale maps the drawing's extent onto 32000: 32000 / 100001 ≈ 0.31999. Applied to the
        // 100000-unit width, it truncates to the 31999 in extents[2].
        EXPECT_NEAR(desc->scale, 32000.0 / 100001.0, 1e-15);
        EXPECT_EQ(desc->extents[2], 31999);
        EXPECT_NE(desc->drawing, nullptr);
        GlobalUnlock(descriptor);
    }
    ASSERT_NE(job.drawingInfo, nullptr);
    const BITMAPINFOHEADER &h = job.drawingInfo->bmiHeader;
    // 40 is the size of a BITMAPINFOHEADER, the only header this description uses.
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 31999);
    EXPECT_EQ(h.biHeight, 15999);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    // An 8-bit description carries a full table of 2^8 = 256 colours.
    EXPECT_EQ(h.biClrUsed, 256u);
    // 0.32 units per inch divided by 0.0254 metres per inch is about 12.6, stored as 12.
    EXPECT_EQ(h.biXPelsPerMeter, 12) << "0.32 units per inch";
    EXPECT_EQ(h.biYPelsPerMeter, h.biXPelsPerMeter);
    const RGBQUAD &c33 = job.drawingInfo->bmiColors[33];
    EXPECT_EQ(c33.rgbRed, 165);
    EXPECT_EQ(c33.rgbGreen, 124);
    EXPECT_EQ(c33.rgbBlue, 82);
    // Releasing returns 1 and must free everything the descriptor holds, or the LeakCheck above
    // reports it.
    EXPECT_EQ(qz::ReleaseDescriptor(descriptor), 1);
}

// No host text is registered here: the library says its own.
TEST(LastError, MissingFileFailedParseAndLaterSuccess) {
    // The outputs are seeded with 5, 6 and 7 so the failing call below can be checked for not
    // writing them.
    short w = 5, h = 6, bits = 7;
    EXPECT_EQ(getdxfinfo("/nonexistent/none.dxf", &w, &h, &bits), -1);
    // A missing file records 1, with no line part, since nothing was read.
    EXPECT_EQ(GetDxfLastError(), 1u);
    char text[96];
    FormatDxfLastError(text, sizeof text);
    // A number under 256 has no line, so the text is only the prefix and the message.
    EXPECT_STREQ(text, "DXF: " QZDXF_TEXT_CANNOT_OPEN);

    EXPECT_EQ(InfoOfFile(Fixture("model_malformed_line121.dxf")).result, -1);
    FormatDxfLastError(text, sizeof text);
    // The line part, 121, goes between the prefix and the message.
    EXPECT_STREQ(text, "DXF: 121: " QZDXF_TEXT_MALFORMED_GROUP);

    EXPECT_EQ(InfoOfFile(Fixture("model_survey_wide.dxf")).result, 1);
    EXPECT_EQ(GetDxfLastError(), 121u * 256 + 5) << "a success leaves the number in place";
    // w, h and bits were passed only to the first, failing call, so these checks cover that call
    // alone.
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(bits, 7) << "outputs untouched on failure";
}

TEST(LastError, IsKeptPerThread) {
    // This thread records 21 * 256 + 10 before starting the other thread.
    EXPECT_EQ(InfoOfFile(Fixture("model_polyline_no_vertices.dxf")).result, -1);
    DWORD other = 0;
    // The second thread records 1 for the missing file and reads it back in its own thread. join()
    // comes before other is read.
    std::thread t([&] {
        InfoOfFile("/nonexistent/none.dxf");
        other = GetDxfLastError();
    });
    t.join();
    EXPECT_EQ(other, 1u);
    // The other thread's failure must not have replaced this thread's number.
    EXPECT_EQ(GetDxfLastError(), 21u * 256 + 10);
}

// Each global block the query takes (memory source, descriptor, raster
// description) may be refused: the query then fails cleanly, leaves the
// outputs alone and leaks nothing; a refused raster description records
// the out-of-memory number 7.
TEST(DrawingInfo, RefusedBlocksFailCleanly) {
    const std::string path = Fixture("model_survey_wide.dxf");
    const std::string bytes = qztest::ReadFile(path);
    bool sawOutOfMemory = false;
    for (bool stream : {false, true}) {
        // Allocation n in turn is refused, for n from 1 to 8, so each of the query's blocks is hit
        // in one pass or another. Passing 0 after the call turns the failures off again.
        for (long n = 1; n <= 8; ++n) {
            qztest::LeakCheck leaks;
            // The source block is made before failures are turned on, so refusals fall only on the
            // query's own blocks.
            HGLOBAL block = qztest::MakeBlock(bytes);
            void *data = GlobalLock(block);
            Answer a{0, -7, -7, -7};
            QzFailAllocationAfter(n);
            a.result = stream ? getdxfinfostream(data, static_cast<DWORD>(bytes.size()), &a.width,
                                                 &a.height, &a.bits)
                              : getdxfinfo(path.c_str(), &a.width, &a.height, &a.bits);
            QzFailAllocationAfter(0);
            GlobalUnlock(block);
            GlobalFree(block);
            // Width and bits must both be either the full answer or the untouched -7, never a
            // partial write.
            EXPECT_EQ(a.width, a.result == 1 ? 31999 : -7) << n;
            EXPECT_EQ(a.bits, a.result == 1 ? 8 : -7) << n;
            // The low byte is the error code. A refused raster description records 7.
            if (a.result != 1 && (GetDxfLastError() & 0xFF) == 7) sawOutOfMemory = true;
        }
    }
    EXPECT_TRUE(sawOutOfMemory);
}

// CountBox, a message box handler, counts each box and keeps the last text. It answers IDOK, so
// nothing waits for a user.
int shownBoxes = 0;
std::string shownText;
int CountBox(const char *text, const char *, UINT, void *) {
    ++shownBoxes;
    shownText = text;
    return IDOK;
}

TEST(ShowErrorMessage, OnlyWhenAskedExactly) {
    QzSetMessageBoxHandler(CountBox, nullptr);
    shownBoxes = 0;
    // Only a show value of exactly 1 shows a box: 0 and 2 both show nothing.
    qz::ShowErrorMessage(qz::MessageId::kNoDibMemory, 0);
    qz::ShowErrorMessage(qz::MessageId::kNoDibMemory, 2);
    EXPECT_EQ(shownBoxes, 0);
    qz::ShowErrorMessage(qz::MessageId::kNoDibMemory, 1);
    EXPECT_EQ(shownBoxes, 1);
    EXPECT_EQ(shownText, QZ_TEXT_NO_DIB_MEMORY);
    // An id outside the message table still shows a box, with the fallback text.
    qz::ShowErrorMessage(static_cast<qz::MessageId>(-5), 1);
    EXPECT_EQ(shownText, "Could not find String");
    QzSetMessageBoxHandler(nullptr, nullptr);
}

// A host that keeps a text under an error number in its own string table
// has its words used; the line stays the library's.
TEST(LastError, HostTextComesBeforeTheLibrarysOwn) {
    qz::RecordLastError(7u << 8 | QZDXF_ERR_UNEXPECTED);
    char text[96];
    FormatDxfLastError(text, sizeof text);
    EXPECT_STREQ(text, "DXF: 7: " QZDXF_TEXT_UNEXPECTED);
    // Registered under the error code itself, with no module. The next format then uses these
    // words but keeps the "DXF: 7: " line.
    ASSERT_TRUE(QzAddStringResource(nullptr, QZDXF_ERR_UNEXPECTED, "the host's own words"));
    FormatDxfLastError(text, sizeof text);
    EXPECT_STREQ(text, "DXF: 7: the host's own words");
}

// Every corpus drawing answers a size or a clean error, the same through
// the file and the stream form, and leaves nothing behind.
TEST(DrawingInfo, CorpusSweep) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    const std::vector<std::string> drawings = qztest::CorpusDrawings();
    for (const std::string &path : drawings) {
        qztest::LeakCheck leaks;
        const Answer file = InfoOfFile(path);
        char why[96] = "";
        // The reason is formatted right after the file form, so the printed text is the file
        // query's.
        if (file.result != 1) FormatDxfLastError(why, sizeof why);
        const Answer stream = InfoOfStream(qztest::ReadFile(path));
        EXPECT_EQ(stream.result, file.result) << path;
        EXPECT_EQ(stream.width, file.width) << path;
        EXPECT_EQ(stream.height, file.height) << path;
        const char *name = std::strrchr(path.c_str(), '/') + 1;
        if (file.result == 1) {
            EXPECT_EQ(file.bits, 8) << path;
            // Each drawing prints its size or its error, for a readable listing of the corpus.
            std::printf("  %s: %d x %d\n", name, file.width, file.height);
        } else {
            std::printf("  %s: %s\n", name, why);
        }
    }
}

}  // namespace
