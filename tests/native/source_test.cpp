// Byte sources in both modes, through the operations the reader uses.
#include "dxfinput/source.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/job.h"
#include "support.h"

namespace {

using qz::DxfSource;
using qz::TDXF;

// Builds n bytes that cycle through the digits 0 to 9, so each byte's value gives its position
// modulo 10. For example, Digits(12) is "012345678901". The memory cases use it for their block,
// and the file fixture uses it for its file.
std::string Digits(size_t n) {
    std::string s(n, '0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('0' + i % 10);
    return s;
}

// One memory-read case: the block's size, the length passed to SetMemorySource, two reads made one
// after the other, and the count each read must return. In every case with a declared length of 0,
// the whole 10-byte block is readable.
struct MemoryCase {
    const char *what;
    size_t blockBytes;
    uint32_t declared;
    uint32_t firstRead;
    uint32_t secondRead;
    int32_t expectFirst;
    int32_t expectSecond;
};

// Lets gtest name a failing case by its description rather than dumping the struct's bytes.
void PrintTo(const MemoryCase &c, std::ostream *os) { *os << c.what; }

class MemoryReads : public testing::TestWithParam<MemoryCase> {};

// The second read continues where the first stopped. Trace for the declared-length case: the block
// is 10 bytes and the declared length is 5. Reading 3 gives 3, then asking for 20 gives only the 2
// left of the declared 5.
TEST_P(MemoryReads, DeliverWhatTheBlockAndDeclaredLengthAllow) {
    const MemoryCase &c = GetParam();
    // Declared first so it is destroyed last, after GlobalFree, and compares counts once both the
    // block and everything the job made are gone.
    qztest::LeakCheck leaks;
    HGLOBAL block = qztest::MakeBlock(Digits(c.blockBytes));
    {
        // The inner scope ends the job before the block is freed, so nothing the job holds can
        // outlive the block.
        TDXF job;
        ASSERT_EQ(qz::SetMemorySource(job, block, c.declared), 1);
        DxfSource *s = nullptr;
        // In memory mode the name passed here plays no part in which bytes are read.
        ASSERT_EQ(qz::OpenSource(job, "ignored", 0, &s), 1);
        char buf[64] = {};
        EXPECT_EQ(qz::ReadSource(s, buf, c.firstRead), c.expectFirst) << c.what;
        EXPECT_EQ(qz::ReadSource(s, buf, c.secondRead), c.expectSecond) << c.what;
        qz::CloseSource(s);
    }
    GlobalFree(block);
}

INSTANTIATE_TEST_SUITE_P(
    Source, MemoryReads,
    testing::Values(
        MemoryCase{"exactly what remains, last byte included", 10, 0, 4, 6, 4, 6},
        MemoryCase{"more than remains delivers all that remains", 10, 0, 4, 20, 4, 6},
        MemoryCase{"nothing left delivers 0", 10, 0, 10, 1, 10, 0},
        MemoryCase{"declared length stops reading before the block's end", 10, 5, 3, 20, 3, 2},
        MemoryCase{"declared length beyond the block is cut to the block", 10, 50, 20, 5, 10, 0},
        MemoryCase{"a read of 0 delivers 0", 10, 0, 0, 3, 0, 3}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// SeekSource takes 0 for an absolute position and 1 for a move from the current one, and returns
// the new position. After reading 22 bytes, seeking -22 from there lands on 0, and the next byte
// is 'A'.
TEST(Source, MemorySeeksAndReopening) {
    qztest::LeakCheck leaks;
    HGLOBAL block = qztest::MakeBlock("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    {
        TDXF job;
        ASSERT_EQ(qz::SetMemorySource(job, block, 0), 1);
        DxfSource *s = nullptr;
        ASSERT_EQ(qz::OpenSource(job, "", 0, &s), 1);
        // GMEM_LOCKCOUNT masks the lock count out of the flags; exactly one lock is held while the
        // source is open.
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u) << "held locked while open";
        char buf[32] = {};
        ASSERT_EQ(qz::ReadSource(s, buf, 22), 22);
        EXPECT_EQ(qz::SeekSource(s, -22, 1), 0);
        ASSERT_EQ(qz::ReadSource(s, buf, 1), 1);
        EXPECT_EQ(buf[0], 'A');
        EXPECT_EQ(qz::SeekSource(s, -5, 0), 0) << "negative positions clamp to the start";
        // Unlike a negative position, a position past the end is returned as asked and not
        // clamped.
        EXPECT_EQ(qz::SeekSource(s, 1000, 0), 1000) << "seeking past the end is allowed";
        EXPECT_EQ(qz::ReadSource(s, buf, 4), 0) << "and reads nothing there";
        qz::CloseSource(s);
        EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u) << "closing gives the lock back";

        ASSERT_EQ(qz::OpenSource(job, "", 0, &s), 1);
        ASSERT_EQ(qz::ReadSource(s, buf, 1), 1);
        EXPECT_EQ(buf[0], 'A') << "every opening starts at the first byte";
        qz::CloseSource(s);
    }
    // A nonzero GlobalSize shows the library did not free the caller's block.
    EXPECT_EQ(GlobalSize(block), 26u) << "the caller's block stays allocated";
    GlobalFree(block);
}

// Writes 70000 digit bytes to a temporary file named after the process id, so concurrent runs do
// not share a file. TearDown deletes it.
class FileSource : public testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("qzdxf_source_" + std::to_string(::getpid()) + ".bin"))
                    .string();
        // The unnamed stream is flushed and closed at the end of this statement, before any test
        // opens the file.
        std::ofstream(path_, std::ios::binary) << Digits(70000);
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

TEST_F(FileSource, LargeReadsArriveWholeAcrossChunksAndShortReadsMarkStatus) {
    qztest::LeakCheck leaks;
    TDXF job;
    DxfSource *s = nullptr;
    ASSERT_EQ(qz::OpenSource(job, path_.c_str(), 0, &s), 1);
    // status() reads 1 after full reads and 3 after a read that came back short.
    auto *file = static_cast<qz::FileSource *>(s);
    EXPECT_EQ(file->status(), 1);
    EXPECT_EQ(qz::ReadSource(s, nullptr, 0), 0);
    std::string buf(70000, '\0');
    ASSERT_EQ(qz::ReadSource(s, buf.data(), 69990), 69990) << "three platform chunks";
    EXPECT_EQ(buf.substr(0, 69990), Digits(69990));
    EXPECT_EQ(file->status(), 1);
    // 69990 of the 70000 bytes are already read, so only 10 remain.
    EXPECT_EQ(qz::ReadSource(s, buf.data(), 100), 10) << "short: what remained";
    EXPECT_EQ(file->status(), 3);
    EXPECT_EQ(qz::SeekSource(s, 5, 0), 5);
    ASSERT_EQ(qz::ReadSource(s, buf.data(), 22), 22);
    // The seek to 5 and the read of 22 leave the position at 27, and -22 from there returns to 5.
    EXPECT_EQ(qz::SeekSource(s, -22, 1), 5);
    qz::CloseSource(s);
}

TEST_F(FileSource, MissingFileAndExistenceTest) {
    qztest::LeakCheck leaks;
    TDXF job;
    // Preset to a non-null value so the existence test shows that OpenSource stores nullptr.
    DxfSource *s = reinterpret_cast<DxfSource *>(1);
    EXPECT_EQ(qz::OpenSource(job, "/nonexistent/drawing.dxf", 0, &s), 4);
    EXPECT_EQ(qz::OpenSource(job, path_.c_str(), OF_EXIST, &s), 1);
    EXPECT_EQ(s, nullptr) << "an existence test opens nothing";
    EXPECT_EQ(qz::OpenSource(job, std::filesystem::temp_directory_path().c_str(), 0, &s), 4)
        << "a folder is not a drawing";
}

}  // namespace
