// DXF to bitmap: the whole conversion behind readdxftoddb (parse, metafile,
// playback onto the 800 x 600 bitmap), its metafile stage alone
// (readdxftowmf: parse and metafile), and the parse alone, on the largest
// corpus drawings and a generated drawing of 100 MB (QZDXF_BENCH_DXF names
// it, default /tmp/gen/d100m.dxf). The goal is a conversion that costs at
// most twice the parse.
//
// Counters: MB/s of input (10^6 bytes) and entities per second, the
// entities being the nodes of the parsed model (blocks included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "drawing/drawing.h"
#include "model_counts.h"
#include "drawing/descriptor.h"
#include "core/job.h"
#include "render/stages.h"
#include "qzdxf.h"

namespace {

using benchcount::FileSize;

// Nodes of the model, or -1 when the drawing does not parse.
int64_t CountEntities(const std::string &path) {
    qz::TDXF job;
    HGLOBAL descriptor = qz::CreateDescriptor(path.c_str());
    int64_t count = -1;
    if (qz::ParseDescriptor(job, descriptor) == 1) {
        auto *desc = static_cast<qz::SourceDescriptor *>(GlobalLock(descriptor));
        const qz::DxfDrawing &d = *desc->drawing;
        count = benchcount::CountEntities(d);
        GlobalUnlock(descriptor);
    }
    qz::ReleaseDescriptor(descriptor);
    return count;
}

enum class Stage { kParse, kMetafile, kBitmap };

bool RunStage(Stage stage, const std::string &path) {
    switch (stage) {
        case Stage::kParse: {
            qz::TDXF job;
            HGLOBAL descriptor = qz::CreateDescriptor(path.c_str());
            const bool ok = qz::ParseDescriptor(job, descriptor) == 1;
            qz::ReleaseDescriptor(descriptor);
            return ok;
        }
        case Stage::kMetafile: {
            HMETAFILE metafile = nullptr;
            if (readdxftowmf(path.c_str(), &metafile, nullptr, 0) != 1) return false;
            DeleteMetaFile(metafile);
            return true;
        }
        case Stage::kBitmap: {
            HBITMAP bitmap = nullptr;
            HPALETTE palette = nullptr;
            if (readdxftoddb(path.c_str(), 0, 0, &bitmap, &palette, nullptr, 0) != 1) return false;
            DeleteObject(bitmap);
            DeleteObject(palette);
            return true;
        }
    }
    return false;
}

void Convert(benchmark::State &state, Stage stage, const std::string &path) {
    const size_t bytes = FileSize(path);
    const int64_t entities = bytes ? CountEntities(path) : -1;
    if (entities < 0) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        if (!RunStage(stage, path)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    using benchmark::Counter;
    state.counters["MB/s"] = Counter(double(bytes) / 1e6, Counter::kIsIterationInvariantRate);
    state.counters["entities/s"] = Counter(double(entities), Counter::kIsIterationInvariantRate);
    state.counters["entities"] = double(entities);
}

void RegisterFor(const std::string &label, const std::string &path, int iterations) {
    const struct {
        const char *name;
        Stage stage;
    } stages[] = {{"Parse", Stage::kParse}, {"Metafile", Stage::kMetafile},
                  {"Bitmap", Stage::kBitmap}};
    for (const auto &s : stages) {
        auto *b = benchmark::RegisterBenchmark((std::string(s.name) + "/" + label).c_str(), Convert,
                                               s.stage, path);
        b->Unit(benchmark::kMillisecond);
        if (iterations) b->Iterations(iterations);
    }
}

void RegisterAll() {
    const char *largest[] = {"dxfparser_api-cw750-details.dxf", "acadsharp_sample_AC1015_ascii.dxf",
                             "ezdxf_3_us_main.dxf", "acadsharp_sample_AC1015_binary.dxf",
                             "bjnortier_floorplan.dxf"};
    for (const char *name : largest)
        RegisterFor(name, std::string(QZDXF_CORPUS_DIR) + "/" + name, 0);
    const char *env = std::getenv("QZDXF_BENCH_DXF");
    RegisterFor("generated", env ? env : "/tmp/gen/d100m.dxf", 2);
}

}  // namespace

int main(int argc, char **argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
