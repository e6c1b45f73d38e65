// qzdxf: the command-line face of the library.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace {

constexpr const char *kVersion = "0.1.0";

int Usage(FILE *to, int code) {
    std::fprintf(to,
                 "usage: qzdxf COMMAND [OPTIONS] ...\n"
                 "\n"
                 "commands:\n"
                 "  info DRAWING...   print each drawing's raster width, height and bit depth\n"
                 "\n"
                 "options:\n"
                 "  -h, --help        show this help\n"
                 "  --version         show the version\n");
    return code;
}

int Info(const std::vector<std::string> &files) {
    if (files.empty()) {
        std::fprintf(stderr, "qzdxf info: no drawing named\n");
        return 2;
    }
    int status = 0;
    for (const auto &f : files) {
        short w = 0, h = 0, bits = 0;
        if (getdxfinfo(f.c_str(), &w, &h, &bits) == 1) {
            std::printf("%s: %d x %d, %d bits\n", f.c_str(), w, h, bits);
        } else {
            char why[160];
            FormatDxfLastError(why, sizeof why);
            std::fprintf(stderr, "%s: cannot be read (%s)\n", f.c_str(), why);
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return Usage(stderr, 2);
    std::string command = argv[1];
    if (command == "-h" || command == "--help") return Usage(stdout, 0);
    if (command == "--version") {
        std::printf("qzdxf %s\n", kVersion);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return Info(args);
    std::fprintf(stderr, "qzdxf: unknown command '%s'\n", command.c_str());
    return Usage(stderr, 2);
}
