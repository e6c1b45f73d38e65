// ReduceDib on photographs: megapixels per second and the mean squared
// error of the reduced picture against the original, at 8 and 4 bits,
// plain and dithered. Beside it, in the same run, the two-pass quantiser
// of the system's `djpeg -colors N` on the same photograph's JPEG, with its
// decoding time (djpeg without -colors) subtracted, and its error against
// its own decoded picture, so that both errors are quantisation only.
//
// Photographs: the *.bmp, *.jpg pairs in $QZ_PHOTOS (default
// /tmp/photos/photos, made by make_photos.sh); without them a smooth
// synthetic picture is used and the djpeg rows are left out.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace {

namespace fs = std::filesystem;

// Holds one photograph as a packed DIB (info header, then pixels, no file header) with its size
// from that header; an empty jpeg means main registers no djpeg rows for it.
struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::string dib;  // packed 24-bit DIB
    std::string jpeg;  // path, or empty
};

// Returns the file's bytes in one string; an unreadable file comes back empty, which LoadPictures
// rejects by its size check.
std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the leading 40-byte header out of the string rather than casting, so the string's
// alignment does not matter; the string must hold at least that many bytes.
BITMAPINFOHEADER HeaderOf(const std::string &dib) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    return h;
}

// Builds a smooth 24-bit DIB with positive height (rows bottom-up) and no colour table, for when
// no photographs are found.
Picture SyntheticPicture(int width, int height) {
    Picture p;
    p.name = "synthetic_" + std::to_string(width) + "x" + std::to_string(height);
    p.width = width;
    p.height = height;
    // Rows are padded to whole 4-byte words: width 1600 gives (38400 + 31) / 32 * 4 = 4800 bytes,
    // and width 1 gives 4 bytes for its 3.
    const size_t stride = (size_t(width) * 24 + 31) / 32 * 4;
    // 40 header bytes precede the pixels; the zero fill leaves the row padding at zero.
    p.dib.assign(40 + stride * size_t(height), '\0');
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(p.dib.data(), &h, sizeof h);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each pixel is 3 bytes after the header, stored blue, green, red.
            char *px = &p.dib[40 + size_t(y) * stride + 3 * size_t(x)];
            double u = double(x) / width, v = double(y) / height;
            px[0] = char(int(255 * u * v));
            px[1] = char(int(255 * (0.5 + 0.5 * std::sin(6 * u + 3 * v))));
            px[2] = char(int(255 * (1 - v) * (0.3 + 0.7 * u)));
        }
    return p;
}

// Photographs are sorted by path so the rows come in the same order on every run; the error_code
// makes a missing folder give no entries instead of throwing.
std::vector<Picture> LoadPictures() {
    std::vector<Picture> pictures;
    const char *dir = std::getenv("QZ_PHOTOS");
    fs::path root = dir ? dir : "/tmp/photos/photos";
    std::error_code ec;
    std::vector<fs::path> bmps;
    for (auto &e : fs::directory_iterator(root, ec))
        if (e.path().extension() == ".bmp") bmps.push_back(e.path());
    std::sort(bmps.begin(), bmps.end());
    for (const auto &bmp : bmps) {
        std::string file = ReadAll(bmp);
        // 54 bytes are the 14-byte file header plus the 40-byte info header.
        if (file.size() < 54) continue;
        Picture p;
        p.name = bmp.stem().string();
        // Dropping the 14-byte file header leaves the packed DIB that ReduceDib and ReducedError
        // read.
        p.dib = file.substr(14);
        BITMAPINFOHEADER h = HeaderOf(p.dib);
        // Only bottom-up 24-bit pictures are kept, since ReducedError reads the source as 24-bit
        // with no colour table.
        if (h.biBitCount != 24 || h.biHeight <= 0) continue;
        p.width = h.biWidth;
        p.height = h.biHeight;
        fs::path jpg = bmp;
        jpg.replace_extension(".jpg");
        if (fs::exists(jpg)) p.jpeg = jpg.string();
        pictures.push_back(std::move(p));
    }
    // The synthetic picture has no jpeg, so only ReduceDib rows are registered for it.
    if (pictures.empty()) pictures.push_back(SyntheticPicture(1600, 1200));
    return pictures;
}

// Mean squared error per channel of a reduced DIB against its 24-bit source.
double ReducedError(const std::string &source, const std::string &reduced) {
    BITMAPINFOHEADER s = HeaderOf(source), r = HeaderOf(reduced);
    const size_t srcStride = (size_t(s.biWidth) * 24 + 31) / 32 * 4;
    // The reduced rows use the result's own bit count: 1600 pixels at 4 bits give (6400 + 31) / 32
    // * 4 = 800 bytes.
    const size_t dstStride = (size_t(r.biWidth) * r.biBitCount + 31) / 32 * 4;
    // The colour table starts right after the 40-byte header, and the indices follow its biClrUsed
    // four-byte entries.
    const auto *table = reinterpret_cast<const uint8_t *>(reduced.data() + 40);
    const auto *dst = table + 4 * r.biClrUsed;
    const auto *src = reinterpret_cast<const uint8_t *>(source.data() + 40);
    double sum = 0;
    for (int y = 0; y < s.biHeight; ++y) {
        for (int x = 0; x < s.biWidth; ++x) {
            const uint8_t *row = dst + size_t(y) * dstStride;
            // At 4 bits the even pixel is the high nibble of its byte and the odd pixel the low
            // one.
            int index = r.biBitCount == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
            const uint8_t *c = table + 4 * index;
            const uint8_t *p = src + size_t(y) * srcStride + 3 * size_t(x);
            // Table entries are blue, green, red like the source pixels, so channel k compares
            // with channel k.
            for (int k = 0; k < 3; ++k) sum += double(c[k] - p[k]) * double(c[k] - p[k]);
        }
    }
    // Divides by three samples per pixel, giving the error per channel.
    return sum / (3.0 * s.biWidth * s.biHeight);
}

// The reduced picture is read back from the same block, so every iteration copies the source into
// a fresh block with timing paused; only ReduceDib itself is timed, and the error is taken once,
// from the first successful iteration.
void BM_ReduceDib(benchmark::State &state, const Picture *picture, int bits, bool dither) {
    double error = -1;
    for (auto _ : state) {
        state.PauseTiming();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, picture->dib.size());
        auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(block));
        std::memcpy(header, picture->dib.data(), picture->dib.size());
        state.ResumeTiming();
        int status = ReduceDib(header, bits, dither, 0, nullptr, 0, nullptr);
        state.PauseTiming();
        GlobalUnlock(block);
        if (status != 1) {
            state.SkipWithError("ReduceDib failed");
        } else if (error < 0) {
            auto *p = static_cast<const char *>(GlobalLock(block));
            // GlobalSize may exceed the reduced data; ReducedError reads only as far as the
            // reduced header says.
            error = ReducedError(picture->dib, std::string(p, GlobalSize(block)));
            GlobalUnlock(block);
        }
        GlobalFree(block);
        state.ResumeTiming();
    }
    const double pixels = double(picture->width) * picture->height;
    state.counters["MPix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // MSE stays -1 when no iteration succeeded.
    state.counters["MSE"] = error;
}

// ---- the reference: djpeg's two-pass quantiser --------------------------

double ChildrenCpuSeconds() {
    // RUSAGE_CHILDREN counts children already waited for, and std::system waits, so the difference
    // around one command covers that command and its shell.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU time of the command (user and system), like the CPU time the
// ReduceDib rows report, so that a busy machine does not skew the pair.
double Seconds(const std::string &command) {
    const double start = ChildrenCpuSeconds();
    int rc = std::system(command.c_str());
    // A non-zero status, including a failure to start, gives -1, which BM_Djpeg treats as failure.
    if (rc != 0) return -1;
    return ChildrenCpuSeconds() - start;
}

// Pixels of a binary PPM (P6, maxval 255).
std::string PpmPixels(const std::string &path, int &width, int &height) {
    std::string file = ReadAll(path);
    std::istringstream in(file);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    if (magic != "P6" || maxval != 255) return {};
    // Skips the single whitespace byte after maxval, so the pixels start at the next byte.
    in.get();
    return file.substr(size_t(in.tellg()));
}

// Returns -1 when the sizes differ or nothing was read, which is what a failed PpmPixels gives.
double PpmError(const std::string &a, const std::string &b) {
    if (a.size() != b.size() || a.empty()) return -1;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    return sum / double(a.size());
}

void BM_Djpeg(benchmark::State &state, const Picture *picture, int colors, bool dither) {
    // The scratch files are named after the picture, so each picture's pair stays separate.
    const std::string tmp = (fs::temp_directory_path() / ("qz_bench_" + picture->name)).string();
    const std::string quantise = "djpeg -pnm -colors " + std::to_string(colors) + " -dither " +
                                 (dither ? "fs" : "none") + " -outfile " + tmp + "_q.ppm " +
                                 picture->jpeg;
    const std::string decode = "djpeg -pnm -outfile " + tmp + "_d.ppm " + picture->jpeg;
    double net = 0;
    for (auto _ : state) {
        // Timing the plain decode of the same JPEG and subtracting it leaves the quantiser's share
        // alone.
        double q = Seconds(quantise), d = Seconds(decode);
        if (q < 0 || d < 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
        // The floor of one microsecond keeps the manual time positive when the difference is zero
        // or negative.
        net = std::max(q - d, 1e-6);
        state.SetIterationTime(net);
    }
    int w = 0, h = 0;
    // Both files come from the last iteration; width and height are overwritten by each call, and
    // PpmError compares the two pixel strings by size.
    std::string quantised = PpmPixels(tmp + "_q.ppm", w, h);
    std::string decoded = PpmPixels(tmp + "_d.ppm", w, h);
    std::remove((tmp + "_q.ppm").c_str());
    std::remove((tmp + "_d.ppm").c_str());
    const double pixels = double(picture->width) * picture->height;
    state.counters["MPix/s"] =
        benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MSE"] = PpmError(quantised, decoded);
}

// Uses the shell's command -v, which exits 0 only when djpeg is on the path.
bool HaveDjpeg() { return std::system("command -v djpeg > /dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char **argv) {
    // Static so that the Picture pointers handed to RegisterBenchmark stay valid while the
    // benchmarks run.
    static const std::vector<Picture> pictures = LoadPictures();
    const bool djpeg = HaveDjpeg();
    for (const Picture &p : pictures) {
        for (int bits : {8, 4}) {
            for (bool dither : {false, true}) {
                const std::string mode = std::to_string(bits) + "bit/" + (dither ? "dither" : "plain");
                benchmark::RegisterBenchmark(("ReduceDib/" + p.name + "/" + mode).c_str(),
                                             BM_ReduceDib, &p, bits, dither)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5);
                // djpeg takes a colour count, so 8 and 4 bits become 256 and 16 colours.
                if (djpeg && !p.jpeg.empty())
                    benchmark::RegisterBenchmark(("djpeg/" + p.name + "/" + mode).c_str(), BM_Djpeg,
                                                 &p, 1 << bits, dither)
                        ->Unit(benchmark::kMillisecond)
                        ->UseManualTime()
                        ->Iterations(3);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
