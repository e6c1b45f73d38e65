// The modern entity set against the classic one on a drawing of only
// classic (R12) entities, through ConvertDxf: the metafile and the
// 800 x 600 bitmap, parse included, and the parse alone (the information
// output). The drawing is generated in memory at
// two sizes, so that the time per entity shows the cost growing linearly.
// The goal is a modern conversion within 1.5 times the classic one.
//
// Counter: entities per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/generated_drawing.h"

namespace {

using bench::Block;
using bench::Group;
using bench::Real;

// A block of a few figures, then `count` entities in a grid: lines,
// circles, arcs, polylines of five vertices, texts and block inserts, in
// several colours and layers, as an R12 writer puts them.
std::string GenerateDrawing(int count) {
    std::string d;
    Group(d, 0, "SECTION");
    Group(d, 2, "BLOCKS");
    Group(d, 0, "BLOCK");
    Group(d, 8, "0");
    Group(d, 2, "MARK");
    Group(d, 70, "0");
    Real(d, 10, 0);
    Real(d, 20, 0);
    Group(d, 0, "LINE");
    Group(d, 8, "0");
    Real(d, 10, -1), Real(d, 20, 0), Real(d, 11, 1), Real(d, 21, 0);
    Group(d, 0, "CIRCLE");
    Group(d, 8, "0");
    Real(d, 10, 0), Real(d, 20, 0), Real(d, 40, 0.5);
    Group(d, 0, "ENDBLK");
    Group(d, 0, "ENDSEC");
    Group(d, 0, "SECTION");
    Group(d, 2, "ENTITIES");
    char layer[16], colour[8];
    for (int i = 0; i < count; ++i) {
        const double x = (i % 200) * 3.0, y = (i / 200) * 3.0;
        std::snprintf(layer, sizeof layer, "L%d", i % 7);
        std::snprintf(colour, sizeof colour, "%d", 1 + i % 9);
        switch (i % 6) {
        case 0:
            Group(d, 0, "LINE"), Group(d, 8, layer), Group(d, 62, colour);
            Real(d, 10, x), Real(d, 20, y), Real(d, 11, x + 2.5), Real(d, 21, y + 1.5);
            break;
        case 1:
            Group(d, 0, "CIRCLE"), Group(d, 8, layer), Group(d, 62, colour);
            Real(d, 10, x + 1), Real(d, 20, y + 1), Real(d, 40, 1.2);
            break;
        case 2:
            Group(d, 0, "ARC"), Group(d, 8, layer), Group(d, 62, colour);
            Real(d, 10, x + 1), Real(d, 20, y + 1), Real(d, 40, 1.0), Real(d, 50, 30), Real(d, 51, 250);
            break;
        case 3:
            Group(d, 0, "POLYLINE"), Group(d, 8, layer), Group(d, 66, "1");
            for (int v = 0; v < 5; ++v) {
                Group(d, 0, "VERTEX"), Group(d, 8, layer);
                Real(d, 10, x + v * 0.6), Real(d, 20, y + (v % 2) * 1.3);
            }
            Group(d, 0, "SEQEND"), Group(d, 8, layer);
            break;
        case 4:
            Group(d, 0, "TEXT"), Group(d, 8, layer);
            Real(d, 10, x), Real(d, 20, y), Real(d, 40, 0.8), Group(d, 1, "R12");
            break;
        default:
            Group(d, 0, "INSERT"), Group(d, 8, layer), Group(d, 2, "MARK");
            Real(d, 10, x + 1), Real(d, 20, y + 1), Real(d, 50, i % 90);
            break;
        }
    }
    Group(d, 0, "ENDSEC");
    Group(d, 0, "EOF");
    return d;
}

void Convert(benchmark::State &state, int entities, int output) {
    const int count = int(state.range(0));
    const Block drawing(GenerateDrawing(count));
    bench::ConvertRepeatedly(state, drawing, count, entities, output);
}

void BM_ParseClassic(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_CLASSIC, QZDXF_OUTPUT_INFO); }
void BM_ParseModern(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_MODERN, QZDXF_OUTPUT_INFO); }
void BM_MetafileClassic(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_CLASSIC, QZDXF_OUTPUT_METAFILE); }
void BM_MetafileModern(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_MODERN, QZDXF_OUTPUT_METAFILE); }
void BM_BitmapClassic(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_CLASSIC, QZDXF_OUTPUT_BITMAP); }
void BM_BitmapModern(benchmark::State &s) { Convert(s, QZDXF_ENTITIES_MODERN, QZDXF_OUTPUT_BITMAP); }

BENCHMARK(BM_ParseClassic)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseModern)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetafileClassic)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetafileModern)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapClassic)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapModern)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
