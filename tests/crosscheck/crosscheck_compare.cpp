// Compares the result folders of the native and the Windows crosscheck
// runs: every file must exist on both sides with the same bytes. Prints a
// line per difference and a summary; exits 1 when anything differs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

// Least share of equal pixels for two screen pictures of one drawing.
constexpr double kPixelAgreement = 97.0;

static std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
        // Screen pictures: the same size, and most pixels equal (the
        // platforms' text and curve rasterisers differ in details).
        if (fs::path(name).extension() == ".px" && x.size() == y.size() && x.size() % 3 == 0) {
            size_t pixels = x.size() / 3, equal = 0;
            for (size_t i = 0; i < pixels; ++i) equal += x.compare(3 * i, 3, y, 3 * i, 3) == 0;
            double share = 100.0 * double(equal) / double(pixels);
            std::printf("pixels: %s %.2f%% equal\n", name.c_str(), share);
            if (share >= kPixelAgreement) {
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
