// qzdxf: the command-line face of the library.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/error_texts.h"
#include "cli/convert_command.h"
#include "cli/dib_command.h"
#include "qzdxf.h"

namespace {

constexpr const char *kVersion = "0.1.0";

int Usage(FILE *to, int code) {
    std::fprintf(to,
                 "usage: qzdxf COMMAND [OPTIONS] ...\n"
                 "\n"
                 "commands:\n"
                 "  info DRAWING...   print each drawing's raster width, height and bit depth\n"
                 "  convert DRAWING -o OUT.wmf|OUT.png|OUT.bmp [--progress]\n"
                 "                    the drawing as a placeable metafile or the 800 x 600 bitmap\n"
                 "\n"
                 "options:\n"
                 "  -h, --help        show this help\n"
                 "  --version         show the version\n");
    return code;
}

// The library looks the texts of its error numbers up in the host's string
// table; on Windows they are the executable's STRINGTABLE resource.
void RegisterErrorTexts() {
#ifndef _WIN32
    for (const auto &e : qzhost::kErrorTexts) QzAddStringResource(nullptr, e.id, e.text);
#endif
}

// One line per drawing: its raster size and depth, or why it failed and at
// which DXF line (binary drawings have no line numbers).
int Info(const std::vector<std::string> &files) {
    if (files.empty()) {
        std::fprintf(stderr, "qzdxf info: no drawing named\n");
        return 2;
    }
    int status = 0;
    for (const auto &f : files) {
        short w = 0, h = 0, bits = 0;
        if (getdxfinfo(f.c_str(), &w, &h, &bits) == 1) {
            std::printf("%s: %u x %u, %d bits per pixel\n", f.c_str(),
                        static_cast<unsigned>(static_cast<unsigned short>(w)),
                        static_cast<unsigned>(static_cast<unsigned short>(h)), bits);
            continue;
        }
        status = 1;
        const DWORD number = GetDxfLastError();
        char text[160];
        FormatDxfLastError(text, sizeof text);
        const char *why = std::strncmp(text, "DXF: ", 5) == 0 ? text + 5 : text;
        if (number >> 8) {
            // The formatted text repeats the line; keep only its message.
            const char *colon = std::strstr(why, ": ");
            if (colon) why = colon + 2;
            std::fprintf(stderr, "%s: error %lu at DXF line %lu: %s\n", f.c_str(),
                         static_cast<unsigned long>(number & 0xFF),
                         static_cast<unsigned long>(number >> 8), why);
        } else {
            std::fprintf(stderr, "%s: error %lu: %s\n", f.c_str(),
                         static_cast<unsigned long>(number & 0xFF), why);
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
    RegisterErrorTexts();
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return Info(args);
    if (command == "dib") return RunDibCommand(args);
    if (command == "convert") return RunConvertCommand(args);
    std::fprintf(stderr, "qzdxf: unknown command '%s'\n", command.c_str());
    return Usage(stderr, 2);
}
