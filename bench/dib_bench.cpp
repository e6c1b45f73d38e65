// Megapixels per second of each DIB conversion and black-and-white mode on
// a 4000 x 3000 picture, and Floyd-Steinberg black and white next to a
// general image tool (netpbm's pamditherbw -fs) doing the same job on the
// same picture in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "qzdxf.h"

namespace {

constexpr long kWidth = 4000, kHeight = 3000;

size_t Stride(long width, unsigned bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// A photo-like 24-bit picture: smooth gradients with some texture, stored
// blue, green, red. Rows run from the top; the DIB stores them reversed.
unsigned char Channel(long x, long y, unsigned c) {
    uint32_t n = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + c * 2246822519u;
    n = (n ^ (n >> 13)) * 1274126177u;
    long smooth = (x * (c + 1) / 31 + y * (3 - c) / 23 + (x * y) / 40000) % 256;
    return static_cast<unsigned char>((smooth * 7 + (n >> 24) % 64 * 2) / 8 % 256);
}

HGLOBAL MakeDib(unsigned bits) {
    size_t entries = bits <= 8 ? size_t(1) << bits : 0;
    size_t stride = Stride(kWidth, bits);
    size_t size = 40 + 4 * entries + stride * kHeight;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = kWidth;
    hd.biHeight = kHeight;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(bits);
    std::memcpy(p, &hd, 40);
    auto *table = reinterpret_cast<RGBQUAD *>(p + 40);
    for (size_t i = 0; i < entries; ++i) {
        unsigned v = unsigned(i * 255 / (entries - 1));
        table[i] = RGBQUAD{static_cast<BYTE>(v), static_cast<BYTE>(255 - v), static_cast<BYTE>(v / 2 + 64), 0};
    }
    unsigned char *pixels = p + 40 + 4 * entries;
    for (long y = 0; y < kHeight; ++y) {
        unsigned char *row = pixels + size_t(kHeight - 1 - y) * stride;
        for (long x = 0; x < kWidth; ++x) {
            unsigned b = Channel(x, y, 0), g = Channel(x, y, 1), r = Channel(x, y, 2);
            unsigned lum = (30 * r + 59 * g + 11 * b) / 100;
            switch (bits) {
            case 24:
                row[3 * x] = static_cast<unsigned char>(b);
                row[3 * x + 1] = static_cast<unsigned char>(g);
                row[3 * x + 2] = static_cast<unsigned char>(r);
                break;
            case 8:
                row[x] = static_cast<unsigned char>(lum);
                break;
            case 4:
                row[x / 2] |= static_cast<unsigned char>(x % 2 ? lum >> 4 : lum & 0xF0);
                break;
            default:
                if (lum > 127) row[x / 8] |= static_cast<unsigned char>(0x80 >> x % 8);
            }
        }
    }
    GlobalUnlock(h);
    return h;
}

HGLOBAL Source(unsigned bits) {
    static HGLOBAL one = MakeDib(1), four = MakeDib(4), eight = MakeDib(8), full = MakeDib(24);
    switch (bits) {
    case 1: return one;
    case 4: return four;
    case 8: return eight;
    default: return full;
    }
}

template <class Run> void Measure(benchmark::State &state, unsigned bits, Run run) {
    HGLOBAL src = Source(bits);
    for (auto _ : state) {
        HGLOBAL out = run(src);
        if (!out) {
            state.SkipWithError("conversion gave null");
            return;
        }
        benchmark::DoNotOptimize(out);
        GlobalFree(out);
    }
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

#define CONVERSION(name, bits)                                                   \
    void BM_##name(benchmark::State &state) { Measure(state, bits, name); } \
    BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond)->UseRealTime();

CONVERSION(DIB1to4, 1)
CONVERSION(DIB4To8, 4)
CONVERSION(DIB8To24, 8)
CONVERSION(DIB1To24, 1)
CONVERSION(DIB4To24, 4)
CONVERSION(DIB1To8, 1)
CONVERSION(DIB24To1, 24)
CONVERSION(DIB8To1, 8)
CONVERSION(DIB4To1, 4)
CONVERSION(ColorToGrayscale, 24)

void BM_ColorToGrayscale8(benchmark::State &state) { Measure(state, 8, ColorToGrayscale); }
BENCHMARK(BM_ColorToGrayscale8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Depth increase: source bits and wanted bits. 4000 x 3000 at 24 bits is
// past the 16,000,000-byte limit, so 24-bit results are not measured.
void BM_ImgIncreaseColors(benchmark::State &state) {
    int wanted = int(state.range(1));
    Measure(state, unsigned(state.range(0)), [&](HGLOBAL h) { return ImgIncreaseColors(h, wanted); });
}
BENCHMARK(BM_ImgIncreaseColors)->Args({1, 4})->Args({1, 8})->Args({4, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

// Black and white: source bits and flags (0 threshold, 1 ordered,
// 2 Burkes, 4 Floyd-Steinberg).
void BM_DitherToBW(benchmark::State &state) {
    int flags = int(state.range(1));
    Measure(state, unsigned(state.range(0)), [&](HGLOBAL h) { return DitherToBW(h, flags); });
}
BENCHMARK(BM_DitherToBW)
    ->ArgsProduct({{24}, {0, 1, 2, 4}})
    ->Args({8, 4})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same picture as a PPM file for the image tool, written once.
std::string PictureFile() {
    static std::string path = [] {
        std::string p = "/tmp/qzdxf_dib_bench_" + std::to_string(getpid()) + ".ppm";
        FILE *f = std::fopen(p.c_str(), "wb");
        if (!f) return std::string();
        std::fprintf(f, "P6\n%ld %ld\n255\n", kWidth, kHeight);
        std::vector<unsigned char> row(size_t(kWidth) * 3);
        for (long y = 0; y < kHeight; ++y) {
            for (long x = 0; x < kWidth; ++x)
                for (unsigned c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = Channel(x, y, 2 - c);
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
        std::atexit([] { std::remove(path.c_str()); });
        return p;
    }();
    return path;
}

// The tool reads the colour picture and writes Floyd-Steinberg black and
// white; its output goes to /dev/null.
void BM_ToolFloydSteinberg(benchmark::State &state) {
    std::string file = PictureFile();
    if (file.empty() || std::system("command -v pamditherbw > /dev/null") != 0) {
        state.SkipWithError("pamditherbw not installed (apt-get install netpbm)");
        return;
    }
    std::string command = "pamditherbw -fs " + file + " > /dev/null 2>&1";
    auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    double before = childCpu();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("pamditherbw failed");
            return;
        }
    // The tool's own processor time, comparable with the CPU column of ours
    // when the machine is shared.
    state.counters["tool_cpu_ms"] = (childCpu() - before) / double(state.iterations());
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToolFloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
