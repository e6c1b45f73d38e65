// Conversions running on many threads at once: drawings to metafile bytes,
// bitmap pixels and DIBs, and DIB reductions and conversions, must give
// exactly what the same work gives on one thread, and each thread must see
// its own last error. Kept small so it also runs under ThreadSanitizer.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../shared/conversion_results.h"
#include "colour/fixed_lookup_resources.h"
#include "dib_test_support.h"
#include "support.h"

namespace {

using convresult::BitmapPixels;
using convresult::DibBytes;
using convresult::MetafileBytes;
using convresult::WithLockedDrawing;

// Each seed shifts the red and blue channels, so every seed gives a different 23x17 24-bit
// picture.
dibtest::TestDib Photo(unsigned seed) {
    dibtest::TestDib d(23, 17, 24);
    for (size_t y = 0; y < 17; ++y)
        for (size_t x = 0; x < 23; ++x)
            d.Set(x, y, unsigned((x * 11 + seed) * 0x10000 + (y * 15) * 0x100 + (x * y + seed) % 256));
    return d;
}

// ReduceDib2 reads a locked header and writes the new block through out. Only status 1 counts as
// success. The string "failed" keeps a failure comparable to the single-threaded result.
std::string ReducedPhoto(unsigned seed) {
    HGLOBAL in = Photo(seed).Block();
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(in));
    HGLOBAL out = nullptr;
    const int status = ReduceDib2(header, &out, 8, 1, 0, nullptr);
    GlobalUnlock(in);
    GlobalFree(in);
    return status == 1 ? dibtest::Take(out).bytes : "failed";
}

std::string GrayPhoto(unsigned seed) {
    HGLOBAL in = Photo(seed).Block();
    std::string out = dibtest::Take(ColorToGrayscale(in)).bytes;
    GlobalFree(in);
    return out;
}

// Each corpus drawing adds four jobs and each seed adds two, 22 jobs in all. Every job returns its
// result as a string, so results compare with ==.
std::vector<std::function<std::string()>> Jobs() {
    std::vector<std::function<std::string()>> jobs;
    for (const char *name : {"ezdxf_AC1003_LINE_Example.dxf", "libredwg_r2.10_entities.dxf",
                             "ixmilia_diamond-bin.dxf", "libredwg_r9_entities.dxf"}) {
        const std::string drawing = qztest::ReadFile(qztest::CorpusFile(name));
        jobs.push_back([drawing] { return MetafileBytes(drawing); });
        jobs.push_back([drawing] { return BitmapPixels(drawing); });
        jobs.push_back([drawing] { return DibBytes(drawing, 8); });
        jobs.push_back([drawing] { return DibBytes(drawing, 4); });
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        jobs.push_back([seed] { return ReducedPhoto(seed); });
        jobs.push_back([seed] { return GrayPhoto(seed); });
    }
    return jobs;
}

// A drawing whose bad group code sits on a line that depends on k, so every
// thread's failure has its own last-error number.
std::string BrokenDrawing(int k) {
    // Each remark pair adds two lines, so the bad group code "x1" falls on a line that moves with
    // k. For example, k = 3 puts it six lines later than k = 0.
    std::string d = "  0\nSECTION\n  2\nENTITIES\n";
    for (int i = 0; i < k; ++i) d += "999\nremark\n";
    return d + "x1\nLINE\n  0\nENDSEC\n  0\nEOF\n";
}

DWORD FailAndReadLastError(const std::string &drawing) {
    // The info call's result string is thrown away. Only the last error it leaves behind is read.
    WithLockedDrawing(drawing, [](const void *data, DWORD size) {
        short w, h, bits;
        return std::to_string(getdxfinfostream(data, size, &w, &h, &bits));
    });
    return GetDxfLastError();
}

class Concurrency : public testing::TestWithParam<int> {
protected:
    // The lookup resources are registered once for the suite, before any thread starts.
    static void SetUpTestSuite() { ASSERT_TRUE(qz::RegisterFixedLookupResources()); }
};

TEST_P(Concurrency, ThreadsGiveSingleThreadedResultsAndKeepTheirOwnLastError) {
    QZTEST_SKIP_WITHOUT_CORPUS();
    const int threads = GetParam();
    const auto jobs = Jobs();
    std::vector<std::string> expected;
    // The expected results and errors are taken on one thread first.
    for (const auto &job : jobs) expected.push_back(job());
    std::vector<DWORD> expectedErrors;
    for (int t = 0; t < threads; ++t) expectedErrors.push_back(FailAndReadLastError(BrokenDrawing(t)));
    // If thread 0's error equalled the last thread's error, a thread reading another thread's
    // error would go unnoticed.
    ASSERT_NE(expectedErrors.front(), expectedErrors.back()) << "errors must tell threads apart";

    // The leak check covers only the threaded part.
    qztest::LeakCheck leaks;
    // With 4 threads, each thread runs every job once. With 16 threads, each runs 3 jobs to keep
    // the test small.
    const size_t rounds = threads <= 4 ? jobs.size() : 3;
    // Each thread writes only its own list, so no lock is needed. Failures are reported from the
    // main thread after the join.
    std::vector<std::vector<std::string>> mismatches(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const DWORD mine = FailAndReadLastError(BrokenDrawing(t));
            for (size_t r = 0; r < rounds; ++r) {
                // Each thread starts 5 jobs further along than the one before, so threads work on
                // different jobs at the same moment. For example, thread 2 in round 1 runs job 11.
                const size_t j = (size_t(t) * 5 + r) % jobs.size();
                if (jobs[j]() != expected[j]) mismatches[size_t(t)].push_back("job " + std::to_string(j));
                // Successful calls leave the last error alone; other threads' failures must too.
                if (GetDxfLastError() != mine) mismatches[size_t(t)].push_back("last error");
            }
            if (mine != expectedErrors[size_t(t)]) mismatches[size_t(t)].push_back("own last error");
        });
    }
    for (auto &th : pool) th.join();
    for (int t = 0; t < threads; ++t)
        for (const auto &m : mismatches[size_t(t)]) ADD_FAILURE() << "thread " << t << ": " << m;
}

INSTANTIATE_TEST_SUITE_P(, Concurrency, testing::Values(4, 16),
                         [](const testing::TestParamInfo<int> &i) {
                             return std::to_string(i.param) + "Threads";
                         });

}  // namespace
