// Megapixels per second of the reduction to 16 and 256 colours, plain and
// diffused, on photographs from 800 x 600 to 4000 x 3000, next to netpbm's
// pnmquant doing the same median cut (split the box with most pixels at
// its widest channel, pixel-weighted mean colour) on the same pictures in
// the same run. After the runs a table gives, per case, both speeds, their
// ratio and the mean squared error of both results against the original.
//
// The photographs are the PPM files of /work/shared/tools/make_photos.sh;
// set QZDXF_PHOTOS to their folder (default /tmp/photos/photos) and
// QZDXF_PHOTO_NAMES to a comma-separated list to pick others than the
// default three. Our side is timed on a DIB already in memory; the tool's
// time includes reading and writing its PPM files (a few milliseconds
// against seconds of work).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "qzdxf.h"

namespace {

// One photograph as read from its PPM; path is also handed to pnmquant.
struct Picture {
    std::string name, path;
    long width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first, red, green, blue
};

// Reads a binary PPM of maxval 255; false for anything else.
bool ReadPpm(const std::string &path, long &width, long &height, std::vector<unsigned char> &rgb) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // Any parse failure, another format or another maxval returns false before the pixels are
    // sized.
    if (!(in >> magic >> width >> height >> maxval) || magic != "P6" || maxval != 255) return false;
    in.get();
    // The buffer is sized from the header, and the read fails when the file holds fewer bytes.
    rgb.resize(size_t(width) * size_t(height) * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char *>(rgb.data()), std::streamsize(rgb.size())));
}

// Row bytes rounded up to 4: 800 pixels take 2400 bytes at 24 bits and 400 at 4 bits.
size_t Stride(long width, unsigned bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// Builds a 24-bit DIB with no colour table; the caller owns the handle and must GlobalFree it.
HGLOBAL MakeDib(const Picture &p) {
    const size_t stride = Stride(p.width, 24);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + stride * size_t(p.height));
    auto *base = static_cast<unsigned char *>(GlobalLock(h));
    BITMAPINFOHEADER hd{};
    hd.biSize = 40;
    hd.biWidth = p.width;
    hd.biHeight = p.height;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    std::memcpy(base, &hd, 40);
    for (long y = 0; y < p.height; ++y) {
        // DIB rows run bottom-up, so top-down PPM row y goes to row height - 1 - y.
        unsigned char *row = base + 40 + size_t(p.height - 1 - y) * stride;
        const unsigned char *src = p.rgb.data() + size_t(y) * size_t(p.width) * 3;
        for (long x = 0; x < p.width; ++x) {
            // Red and blue swap, since a DIB pixel is stored blue, green, red.
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
    }
    GlobalUnlock(h);
    return h;
}

// Mean squared error per channel sample between a 4- or 8-bit result DIB
// and the original.
double DibError(HGLOBAL result, const Picture &p) {
    auto *base = static_cast<const unsigned char *>(GlobalLock(result));
    BITMAPINFOHEADER hd;
    std::memcpy(&hd, base, 40);
    const unsigned bits = hd.biBitCount;
    const auto *table = reinterpret_cast<const RGBQUAD *>(base + 40);
    // A full table of 2^bits entries is assumed before the pixels: 64 bytes for 16 colours, 1024
    // for 256.
    const unsigned char *pixels = base + 40 + 4 * (size_t(1) << bits);
    const size_t stride = Stride(p.width, bits);
    double sum = 0;
    for (long y = 0; y < p.height; ++y) {
        // The result's bottom-up rows are flipped again to meet the top-down original.
        const unsigned char *row = pixels + size_t(p.height - 1 - y) * stride;
        const unsigned char *src = p.rgb.data() + size_t(y) * size_t(p.width) * 3;
        for (long x = 0; x < p.width; ++x) {
            // At 4 bits the even pixel is the high nibble.
            unsigned i = bits == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
            const RGBQUAD &c = table[i];
            double dr = double(src[3 * x]) - c.rgbRed, dg = double(src[3 * x + 1]) - c.rgbGreen,
                   db = double(src[3 * x + 2]) - c.rgbBlue;
            sum += dr * dr + dg * dg + db * db;
        }
    }
    GlobalUnlock(result);
    return sum / (3.0 * double(p.width) * double(p.height));
}

// Compares pnmquant's output PPM with the original sample by sample; -1 when it is unreadable or
// of another size.
double PpmError(const std::string &path, const Picture &p) {
    long w = 0, h = 0;
    std::vector<unsigned char> rgb;
    if (!ReadPpm(path, w, h, rgb) || w != p.width || h != p.height) return -1;
    double sum = 0;
    for (size_t i = 0; i < rgb.size(); ++i) {
        double d = double(rgb[i]) - double(p.rgb[i]);
        sum += d * d;
    }
    return sum / double(rgb.size());
}

// A speed of 0 or an MSE of -1 means that side of the case did not run or did not finish.
struct Figures {
    double oursMps = 0, toolMps = 0, oursMse = -1, toolMse = -1;
};
// Shared by RunOurs and RunTool: both write into the entry of the same case name, and the map's
// order sorts the summary table by name.
std::map<std::string, Figures> &Summary() {
    static std::map<std::string, Figures> figures;
    return figures;
}

// For example cups_800x600/16/dithered.
std::string CaseName(const Picture &p, DWORD colors, bool dither) {
    return p.name + "/" + std::to_string(colors) + "/" + (dither ? "dithered" : "plain");
}

// The source DIB is built once outside the loop; only the reduction call is timed by hand, so
// freeing the result is left out of the summary speed.
void RunOurs(benchmark::State &state, const Picture *p, DWORD colors, bool dither) {
    HGLOBAL source = MakeDib(*p);
    // The dithered cases pass 4, the plain ones 0.
    const int flags = dither ? 4 : 0;
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HGLOBAL out = ReduceColorToColor(source, colors, flags);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!out) {
            state.SkipWithError("ReduceColorToColor gave null");
            break;
        }
        GlobalFree(out);
    }
    const double pixels = double(p->width) * double(p->height);
    // This counter is divided by the benchmark's own real time, which includes GlobalFree, so it
    // can read a little below the summary speed.
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    Figures &f = Summary()[CaseName(*p, colors, dither)];
    if (seconds > 0) f.oursMps = pixels / 1e6 * double(state.iterations()) / seconds;
    // One more untimed reduction supplies the result whose error is measured.
    if (HGLOBAL out = ReduceColorToColor(source, colors, flags)) {
        f.oursMse = DibError(out, *p);
        state.counters["MSE"] = f.oursMse;
        GlobalFree(out);
    }
    GlobalFree(source);
}

void RunTool(benchmark::State &state, const Picture *p, DWORD colors, bool dither) {
    if (std::system("command -v pnmquant > /dev/null") != 0) {
        state.SkipWithError("pnmquant not installed (apt-get install netpbm)");
        return;
    }
    // The process id keeps the output file apart from that of another run at the same time.
    const std::string out = "/tmp/qzdxf_reduce_bench_" + std::to_string(getpid()) + ".ppm";
    const std::string command = "pnmquant -meanpixel -spreadbrightness " +
                                std::string(dither ? "-floyd -norandom " : "-nofloyd ") +
                                std::to_string(colors) + " " + p->path + " > " + out + " 2>/dev/null";
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("pnmquant failed");
            break;
        }
    }
    const double pixels = double(p->width) * double(p->height);
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
    Figures &f = Summary()[CaseName(*p, colors, dither)];
    if (seconds > 0) f.toolMps = pixels / 1e6 * double(state.iterations()) / seconds;
    // Reads the file written by the last iteration; after a failure it gives -1.
    f.toolMse = PpmError(out, *p);
    state.counters["MSE"] = f.toolMse;
    std::remove(out.c_str());
}

// Each Picture sits behind a unique_ptr, so its address, held raw by the registered benchmarks,
// stays fixed while the vector grows; an unreadable photograph is reported and skipped.
std::vector<std::unique_ptr<Picture>> LoadPictures() {
    const char *dir = std::getenv("QZDXF_PHOTOS");
    const char *names = std::getenv("QZDXF_PHOTO_NAMES");
    std::string folder = dir ? dir : "/tmp/photos/photos";
    std::stringstream list(names ? names : "cups_800x600,fallenleaf_1920x1080,kleiber_4000x3000");
    std::vector<std::unique_ptr<Picture>> pictures;
    for (std::string name; std::getline(list, name, ',');) {
        auto p = std::make_unique<Picture>();
        p->name = name;
        p->path = folder + "/" + name + ".ppm";
        if (!ReadPpm(p->path, p->width, p->height, p->rgb)) {
            std::fprintf(stderr, "skipping %s: no readable PPM (run make_photos.sh)\n", p->path.c_str());
            continue;
        }
        pictures.push_back(std::move(p));
    }
    return pictures;
}

void PrintSummary() {
    std::printf("\n%-34s %10s %10s %7s %10s %10s\n", "case", "ours MP/s", "tool MP/s", "ratio",
                "ours MSE", "tool MSE");
    for (const auto &[name, f] : Summary())
        std::printf("%-34s %10.2f %10.2f %7.1f %10.2f %10.2f\n", name.c_str(), f.oursMps, f.toolMps,
                    f.toolMps > 0 ? f.oursMps / f.toolMps : 0.0, f.oursMse, f.toolMse);
}

}  // namespace

int main(int argc, char **argv) {
    const auto pictures = LoadPictures();
    for (const auto &p : pictures)
        for (DWORD colors : {16u, 256u})
            for (bool dither : {false, true}) {
                const std::string name = CaseName(*p, colors, dither);
                benchmark::RegisterBenchmark(("Reduce/" + name).c_str(), RunOurs, p.get(), colors, dither)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(("Pnmquant/" + name).c_str(), RunTool, p.get(), colors, dither)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(1);
            }
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after all runs have filled the shared map; a case whose benchmark was filtered out
    // shows 0 and -1 on that side.
    PrintSummary();
    return 0;
}
