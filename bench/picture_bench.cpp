// Pictures of any size against the classic bitmap: the whole conversion of
// a drawing to a 1600-pixel PNG (parse, drawing through the cairo backend,
// PNG encoding), to an SVG and to a PDF, next to the classic 800 x 600
// bitmap of readdxftoddb, on the largest corpus drawings and a generated
// drawing of 100 MB (QZDXF_BENCH_DXF names it, default /tmp/gen/d100m.dxf).
// The goal: the PNG in at most 1.5 times the bitmap's time. The PNG is
// also written stored (no compression: the drawing's own cost) and at
// level 9, to show what the compression adds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model_counts.h"
#include "qzdxf.h"
#ifdef QZDXF_HAVE_CAIRO
#include "qzdxf/picture.h"
#endif

namespace {

using benchcount::FileSize;

enum class Output { kBitmap, kPng, kPngStored, kPngSmallest, kSvg, kPdf };

std::string Scratch(const char *ext) {
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/qzdxf_picture_bench." + ext;
}

bool Convert(Output output, const std::string &path) {
    if (output == Output::kBitmap) {
        HBITMAP bitmap = nullptr;
        HPALETTE palette = nullptr;
        if (readdxftoddb(path.c_str(), 0, 0, &bitmap, &palette, nullptr, 0) != 1) return false;
        DeleteObject(bitmap);
        DeleteObject(palette);
        return true;
    }
#ifdef QZDXF_HAVE_CAIRO
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    r.background = 0xFFFFFF;
    const bool png = output == Output::kPng || output == Output::kPngStored || output == Output::kPngSmallest;
    r.format = png ? QZDXF_PICTURE_PNG : output == Output::kSvg ? QZDXF_PICTURE_SVG : QZDXF_PICTURE_PDF;
    // The PNG's level: the library's choice, none (what the drawing alone
    // costs) or the smallest file.
    r.pngLevel = output == Output::kPngStored ? -1 : output == Output::kPngSmallest ? 9 : 0;
    const std::string out = Scratch(png ? "png" : output == Output::kSvg ? "svg" : "pdf");
    const bool ok = WriteDxfPicture(path.c_str(), nullptr, 0, &r, out.c_str(), nullptr) == 1;
    std::remove(out.c_str());
    return ok;
#else
    return false;
#endif
}

void Run(benchmark::State &state, Output output, const std::string &path) {
    const size_t bytes = FileSize(path);
    if (!bytes) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        if (!Convert(output, path)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void RegisterFor(const std::string &label, const std::string &path, int iterations) {
    const struct {
        const char *name;
        Output output;
    } outputs[] = {{"Bitmap800x600", Output::kBitmap}, {"Png1600", Output::kPng},
                   {"Png1600Stored", Output::kPngStored}, {"Png1600Level9", Output::kPngSmallest},
                   {"Svg", Output::kSvg}, {"Pdf", Output::kPdf}};
    for (const auto &o : outputs) {
        auto *b = benchmark::RegisterBenchmark((std::string(o.name) + "/" + label).c_str(), Run,
                                               o.output, path);
        b->Unit(benchmark::kMillisecond);
        if (iterations) b->Iterations(iterations);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *largest[] = {"dxfparser_api-cw750-details.dxf", "ezdxf_3_us_main.dxf",
                             "bjnortier_floorplan.dxf", "qcad_flange.dxf"};
    for (const char *name : largest) RegisterFor(name, std::string(QZDXF_CORPUS_DIR) + "/" + name, 0);
    const char *env = std::getenv("QZDXF_BENCH_DXF");
    RegisterFor("generated", env ? env : "/tmp/gen/d100m.dxf", 2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
