// Soak run: THREADS threads convert the corpus drawings to metafiles, DDBs
// and DIBs and run DIB reductions, over and over for MINUTES minutes, each
// result compared with the one-thread result made first. Memory is read
// after a warm-up round and at the end, so growth shows as a leak would.
// Usage: soak_bench [MINUTES (default 1)] [THREADS (default 4)]
// Prints threads x minutes, conversions done, mismatches, live objects and
// resident/peak memory at start and end, and the resident memory sampled
// every 30 seconds: the first threaded minute warms up one allocator arena
// per thread, after which the samples must stay level. Exits non-zero on
// any mismatch or leaked object.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/shared/conversion_results.h"
#include "colour/fixed_lookup_resources.h"
#include "qzdxf.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Resident and peak resident memory in KiB.
struct Memory {
    long rss = 0, peak = 0;
};

Memory ReadMemory() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string key;
    long value;
    std::string unit;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value >> unit) m.rss = value;
        else if (key == "VmHWM:" && status >> value >> unit) m.peak = value;
    }
    return m;
}

using convresult::BitmapPixels;
using convresult::BlockBytes;
using convresult::DibBytes;
using convresult::MetafileBytes;

// The drawing's 24-bit DIB reduced back to 16 colours and to gray.
std::string Reductions(const std::string &dib24) {
    if (dib24 == "failed") return dib24;
    HGLOBAL in = GlobalAlloc(GMEM_MOVEABLE, dib24.size());
    std::memcpy(GlobalLock(in), dib24.data(), dib24.size());
    GlobalUnlock(in);
    std::string out;
    if (HGLOBAL r = ImgReduceColors(in, 16, 0)) out += BlockBytes(r);
    if (HGLOBAL g = ColorToGrayscale(in)) out += BlockBytes(g);
    GlobalFree(in);
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    const double minutes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    qz::RegisterFixedLookupResources();

    // Drawings up to 200 KB keep one round short enough to repeat often.
    std::vector<std::function<std::string()>> jobs;
    for (auto &e : std::filesystem::directory_iterator(QZDXF_CORPUS_DIR)) {
        if (e.path().extension() != ".dxf" || e.file_size() > 200000) continue;
        const std::string d = ReadAll(e.path().string());
        jobs.push_back([d] { return MetafileBytes(d); });
        jobs.push_back([d] { return BitmapPixels(d); });
        jobs.push_back([d] { return DibBytes(d, 8); });
        jobs.push_back([d] { return Reductions(DibBytes(d, 24)); });
    }
    std::vector<std::string> expected;
    for (auto &job : jobs) expected.push_back(job());  // also the warm-up round
    const QzResourceCounts liveBefore = QzGetResourceCounts();
    const Memory start = ReadMemory();

    std::atomic<long> done{0}, mismatches{0};
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(long(minutes * 60000));
    std::vector<long> samples;  // resident KiB every 30 s
    std::thread sampler([&] {
        auto next = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (next <= until) {
            std::this_thread::sleep_until(next);
            samples.push_back(ReadMemory().rss);
            next += std::chrono::seconds(30);
        }
    });
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (size_t i = size_t(t) * 7; std::chrono::steady_clock::now() < until; ++i) {
                const size_t j = i % jobs.size();
                if (jobs[j]() != expected[j]) ++mismatches;
                ++done;
            }
        });
    for (auto &th : pool) th.join();
    sampler.join();

    const Memory end = ReadMemory();
    const QzResourceCounts liveAfter = QzGetResourceCounts();
    const long leaked = (liveAfter.globalBlocks - liveBefore.globalBlocks) +
                        (liveAfter.localBlocks - liveBefore.localBlocks) +
                        (liveAfter.gdiObjects - liveBefore.gdiObjects) +
                        (liveAfter.deviceContexts - liveBefore.deviceContexts) +
                        (liveAfter.openFiles - liveBefore.openFiles);
    std::printf("soak: %d threads x %.2f minutes, %zu kinds of work\n", threads, minutes, jobs.size());
    std::printf("conversions done: %ld, mismatches: %ld, live objects left: %ld\n", done.load(),
                mismatches.load(), leaked);
    std::printf("memory after warm-up: resident %ld KiB, peak %ld KiB\n", start.rss, start.peak);
    std::printf("memory at end:        resident %ld KiB, peak %ld KiB\n", end.rss, end.peak);
    std::printf("resident every 30 s (KiB):");
    for (long kib : samples) std::printf(" %ld", kib);
    std::printf("\n");
    return mismatches == 0 && leaked == 0 ? 0 : 1;
}
