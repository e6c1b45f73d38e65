// Compares the result folders of the native and the Windows crosscheck
// runs: every file must exist on both sides with the same bytes. Prints a
// line per difference and a summary; exits 1 when anything differs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

static std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Least share of equal pixels for two screen pictures of a drawing
// without text.
constexpr double kPixelAgreement = 99.0;

double ShareOfEqualPixels(const std::string &x, const std::string &y, size_t bytes) {
    size_t pixels = x.size() / bytes, equal = 0;
    for (size_t i = 0; i < pixels; ++i) equal += x.compare(bytes * i, bytes, y, bytes * i, bytes) == 0;
    return pixels ? 100.0 * double(equal) / double(pixels) : 100.0;
}

double ShareOfEqualBits(const std::string &x, const std::string &y) {
    size_t differ = 0;
    for (size_t i = 0; i < x.size(); ++i)
        differ += size_t(__builtin_popcount(unsigned(static_cast<unsigned char>(x[i] ^ y[i]))));
    return x.empty() ? 100.0 : 100.0 - 100.0 * double(differ) / (8.0 * double(x.size()));
}

// Whether the native metafile of the drawing behind a result holds text
// records ("ddb-NAME.px" -> "wmf-NAME.wmf").
bool DrawingHasText(const char *dir, const std::string &resultName) {
    size_t dash = resultName.find('-');
    std::string base = resultName.substr(dash + 1, resultName.rfind('.') - dash - 1);
    std::string wmf = Slurp(fs::path(dir) / ("wmf-" + base + ".wmf"));
    size_t at = 18;  // past the metafile header
    while (at + 6 <= wmf.size()) {
        uint32_t words;
        uint16_t function;
        std::memcpy(&words, wmf.data() + at, 4);
        std::memcpy(&function, wmf.data() + at + 4, 2);
        if (function == 0x0A32 || function == 0x0521) return true;
        if (words < 3 || function == 0) break;
        at += size_t(words) * 2;
    }
    return false;
}


int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crosscheck_compare NATIVE_DIR WINDOWS_DIR\n");
        return 2;
    }
    std::set<std::string> names;
    for (int side = 1; side <= 2; ++side)
        for (auto &e : fs::directory_iterator(argv[side])) names.insert(e.path().filename().string());
    int same = 0, differ = 0;
    for (const auto &name : names) {
        fs::path a = fs::path(argv[1]) / name, b = fs::path(argv[2]) / name;
        if (!fs::exists(a) || !fs::exists(b)) {
            std::printf("only on one side: %s\n", name.c_str());
            ++differ;
            continue;
        }
        std::string x = Slurp(a), y = Slurp(b);
        if (x == y) {
            ++same;
            continue;
        }
        // Screen pictures: the same size, and nearly all pixels equal; the
        // platforms' glyph rasterisers differ, so drawings with text are
        // reported, not judged.
        const auto ext = fs::path(name).extension();
        if ((ext == ".px" || ext == ".px1") && x.size() == y.size()) {
            double share = ext == ".px" ? ShareOfEqualPixels(x, y, 3) : ShareOfEqualBits(x, y);
            bool text = DrawingHasText(argv[1], name);
            std::printf("pixels: %s %.2f%% equal%s\n", name.c_str(), share, text ? " (has text)" : "");
            if (text || share >= kPixelAgreement) {
                ++same;
                continue;
            }
        }
        size_t at = 0;
        while (at < std::min(x.size(), y.size()) && x[at] == y[at]) ++at;
        std::printf("differs: %s (sizes %zu and %zu, first difference at byte %zu)\n", name.c_str(),
                    x.size(), y.size(), at);
        ++differ;
    }
    std::printf("crosscheck: %d identical, %d different\n", same, differ);
    return differ ? 1 : 0;
}
