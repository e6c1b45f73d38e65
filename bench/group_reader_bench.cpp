// Group reading speed over the largest corpus drawing (or the drawing that
// QZDXF_BENCH_DXF names), next to a bare pass over the same bytes that
// only finds the line ends and converts the real-number lines with strtod:
// the least any reader of the text form has to do. Both run in the same
// program; after them the ratio of the two speeds is printed (above 1:
// the group reader is the faster).
//
// The group reader reads the drawing as a conversion does, from a memory
// source over a global block, with a fresh name table each time. Speeds
// are MB (10^6 bytes) of input per second of the thread's CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dxfinput/group_reader.h"
#include "dxfinput/name_table.h"
#include "dxfinput/source.h"
#include "core/job.h"

namespace {

std::string DrawingPath() {
    if (const char *path = std::getenv("QZDXF_BENCH_DXF")) return path;
    std::string largest;
    uintmax_t largestSize = 0;
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(QZDXF_CORPUS_DIR, ec)) {
        std::string ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext != ".dxf" || e.path().filename().string().find("bin") != std::string::npos) continue;
        if (e.file_size() > largestSize) {
            largestSize = e.file_size();
            largest = e.path().string();
        }
    }
    return largest;
}

const std::string &Drawing() {
    static const std::string bytes = [] {
        std::ifstream in(DrawingPath(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return bytes;
}

// CPU time of this thread: the machine may be shared, so wall time would
// measure the neighbours as much as the pass.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Best speed of each pass in this run, in MB/s (CPU time).
double readerSpeed = 0;
double barePassSpeed = 0;

template <class Pass> void Measure(benchmark::State &state, double &best, Pass pass) {
    const std::string &bytes = Drawing();
    if (bytes.empty()) {
        state.SkipWithError("no drawing to read");
        return;
    }
    for (auto _ : state) {
        double start = ThreadSeconds();
        benchmark::DoNotOptimize(pass(bytes));
        double took = ThreadSeconds() - start;
        if (took > 0) best = std::max(best, double(bytes.size()) / 1e6 / took);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(bytes.size()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

int64_t ReadAllGroups(const std::string &bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    int64_t groups = 0;
    {
        qz::TDXF job;
        qz::DxfSource *source = nullptr;
        qz::SetMemorySource(job, block, uint32_t(bytes.size()));
        qz::OpenSource(job, qz::kMemorySourceName, 0, &source);
        qz::GroupReader reader;
        reader.names = qz::CreateNameTable();
        qz::InitWindow(reader, source, false);
        reader.terminatorWidth = qz::MeasureTerminatorWidth(reader);
        while (qz::ReadGroup(reader) == qz::kGroupRead) ++groups;
        qz::FreeNameTable(reader.names);
        qz::CloseSource(source);
    }
    GlobalFree(block);
    return groups;
}

// Lines in pairs: the code line's digits tell whether the value line is a
// real number, which strtod converts.
double BarePass(const std::string &bytes) {
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    double sum = 0;
    int code = -1;
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd) lineEnd = end;
        if (code < 0) {
            code = std::atoi(p);
        } else {
            if (code >= 10 && code < 60) sum += std::strtod(p, nullptr);
            code = -1;
        }
        p = lineEnd + 1;
    }
    return sum;
}

void GroupReading(benchmark::State &state) { Measure(state, readerSpeed, ReadAllGroups); }
void BareLinePass(benchmark::State &state) { Measure(state, barePassSpeed, BarePass); }

BENCHMARK(GroupReading)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BareLinePass)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("drawing: %s (%zu bytes)\n", DrawingPath().c_str(), Drawing().size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (readerSpeed > 0 && barePassSpeed > 0)
        std::printf("best MB/s: group reading %.1f, bare pass %.1f, ratio %.2f\n", readerSpeed, barePassSpeed,
                    readerSpeed / barePassSpeed);
    return 0;
}
