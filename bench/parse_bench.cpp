// Parsing speed and model size: the largest corpus drawings and a generated
// drawing of 100 MB or more (QZDXF_BENCH_DXF names it, default
// /tmp/gen/d100m.dxf and its binary twin d100m.bin.dxf), each parsed into
// the drawing model through the file source, next to a bare pass over the
// same bytes that only splits lines and converts every real-number line
// with strtod (the floor any text-form reader has to pay).
//
// Counters: MB/s of input (10^6 bytes), entities in the model, and the heap
// the finished model holds per entity (the model only grows while it is
// read, so this is its peak, apart from the moment a table is reallocated).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "model_counts.h"
#include "drawing/descriptor.h"
#include "core/job.h"
#include "render/stages.h"

namespace {

std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using benchcount::CountEntities;
using benchcount::FileSize;

size_t HeapInUse() { return mallinfo2().uordblks; }

void ParseModel(benchmark::State &state, const std::string &path) {
    const size_t bytes = FileSize(path);
    if (!bytes) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    int64_t entities = 0;
    double modelBytes = 0;
    for (auto _ : state) {
        qz::TDXF job;
        const size_t before = HeapInUse();
        HGLOBAL descriptor = qz::CreateDescriptor(path.c_str());
        if (qz::ParseDescriptor(job, descriptor) != 1) {
            qz::ReleaseDescriptor(descriptor);
            state.SkipWithError("parse failed");
            return;
        }
        state.PauseTiming();
        auto *desc = static_cast<qz::SourceDescriptor *>(GlobalLock(descriptor));
        entities = CountEntities(*desc->drawing);
        modelBytes = double(HeapInUse() - before);
        GlobalUnlock(descriptor);
        state.ResumeTiming();
        qz::ReleaseDescriptor(descriptor);
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["entities"] = double(entities);
    state.counters["bytes/entity"] = entities ? modelBytes / double(entities) : 0;
    state.counters["MB"] = double(bytes) / 1e6;
}

// Splits lines and converts the value line of every code 10..59 group.
void BareLinePass(benchmark::State &state, const std::string &path) {
    const std::string data = Slurp(path);
    if (data.empty()) {
        state.SkipWithError(("missing " + path).c_str());
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        const char *p = data.c_str(), *end = p + data.size();
        bool valueIsReal = false, codeLine = true;
        while (p < end) {
            const char *eol = p;
            while (eol < end && *eol != '\n') ++eol;
            if (codeLine) {
                const long code = std::strtol(p, nullptr, 10);
                valueIsReal = code >= 10 && code <= 59;
            } else if (valueIsReal) {
                sum += std::strtod(p, nullptr);
            }
            codeLine = !codeLine;
            p = eol + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["MB/s"] = benchmark::Counter(double(data.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

std::string Corpus(const char *name) { return std::string(QZDXF_CORPUS_DIR) + "/" + name; }

std::string Generated(bool binary) {
    const char *env = std::getenv("QZDXF_BENCH_DXF");
    std::string text = env ? env : "/tmp/gen/d100m.dxf";
    if (!binary) return text;
    const size_t dot = text.rfind(".dxf");
    return dot == std::string::npos ? text : text.substr(0, dot) + ".bin.dxf";
}

void RegisterAll() {
    const char *largest[] = {"dxfparser_api-cw750-details.dxf", "acadsharp_sample_AC1015_ascii.dxf",
                             "ezdxf_3_us_main.dxf", "acadsharp_sample_AC1015_binary.dxf",
                             "bjnortier_floorplan.dxf"};
    for (const char *name : largest) {
        benchmark::RegisterBenchmark((std::string("Model/") + name).c_str(), ParseModel, Corpus(name))
            ->Unit(benchmark::kMillisecond);
        if (!std::string(name).ends_with("binary.dxf"))
            benchmark::RegisterBenchmark((std::string("BareLines/") + name).c_str(), BareLinePass,
                                         Corpus(name))
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Model/generated", ParseModel, Generated(false))
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("BareLines/generated", BareLinePass, Generated(false))
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("Model/generated_binary", ParseModel, Generated(true))
        ->Unit(benchmark::kMillisecond)->Iterations(2);
}

}  // namespace

int main(int argc, char **argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
