// Text-heavy drawings: MTEXT entities with inline codes (colours, heights,
// fractions, underlines, paragraphs) wrapped at a reference width, read in
// the modern entity set and drawn to a metafile and an 800 x 600 bitmap
// through ConvertDxf. Two sizes a factor of ten apart show whether the time
// grows linearly with the number of texts: the entities/s counter should
// stay the same.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/generated_drawing.h"

namespace {

std::string GenerateMTextDrawing(int count) {
    std::string d;
    bench::Group(d, 0, "SECTION");
    bench::Group(d, 2, "HEADER");
    bench::Group(d, 9, "$ACADVER");
    bench::Group(d, 1, "AC1027");
    bench::Group(d, 0, "ENDSEC");
    bench::Group(d, 0, "SECTION");
    bench::Group(d, 2, "ENTITIES");
    char text[160];
    for (int i = 0; i < count; ++i) {
        const double x = (i % 300) * 40.0, y = (i / 300) * 12.0;
        bench::Group(d, 0, "MTEXT");
        bench::Group(d, 8, i % 2 ? "TEXT" : "NOTES");
        bench::Real(d, 10, x), bench::Real(d, 20, y), bench::Real(d, 40, 1.5);
        bench::Real(d, 41, 30.0);
        bench::Group(d, 71, i % 3 ? "1" : "5");
        std::snprintf(text, sizeof text,
                      "{\\C1;Room %d} \\S1/2; door, \\Lwall\\l of \\H1.2x;%d mm\\P"
                      "second paragraph wraps at the reference width",
                      i, 100 + i % 900);
        bench::Group(d, 1, text);
    }
    bench::Group(d, 0, "ENDSEC");
    bench::Group(d, 0, "EOF");
    return d;
}

void Convert(benchmark::State &state, int output) {
    const int count = int(state.range(0));
    const bench::Block drawing(GenerateMTextDrawing(count));
    bench::ConvertRepeatedly(state, drawing, count, QZDXF_ENTITIES_MODERN, output);
}

void BM_MTextParse(benchmark::State &s) { Convert(s, QZDXF_OUTPUT_INFO); }
void BM_MTextMetafile(benchmark::State &s) { Convert(s, QZDXF_OUTPUT_METAFILE); }
void BM_MTextBitmap(benchmark::State &s) { Convert(s, QZDXF_OUTPUT_BITMAP); }

}  // namespace

BENCHMARK(BM_MTextParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MTextMetafile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MTextBitmap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
