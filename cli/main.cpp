// qzdxf: the command-line face of the library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "cli/dib_command.h"
#include "cli/failure_text.h"
#include "cli/options.h"
#include "cli/thumbnail_command.h"
#include "qzdxf.h"

namespace {

// Printed after the program name by --version, as in "qzdxf 0.1.0".
constexpr const char *kVersion = "0.1.0";

// Prints the overall help to `to` and hands back `code`, so a caller can return it directly.
// --help gets stdout with 0; a missing or unknown command gets stderr with 2.
int Usage(FILE *to, int code) {
    std::fprintf(to,
                 "usage: qzdxf COMMAND [OPTIONS] ...\n"
                 "\n"
                 "commands:\n"
                 "  info [--json] [--classic] DRAWING...\n"
                 "                    print each drawing's raster width, height and bit depth\n"
                 "  convert DRAWING... -o OUT\n"
                 "                    drawings to pictures (PNG, SVG, PDF, BMP) or placeable\n"
                 "                    metafiles, from files or standard input (-)\n"
                 "  dib IN -o OUT OPERATION ...\n"
                 "                    the library's DIB operations on BMP and PNG files\n"
                 "  thumbnail [-s SIZE] DRAWING OUT.png\n"
                 "                    a small PNG picture for file managers, drawn in a bounded time\n"
                 "\n"
                 "Each command explains itself with --help.\n"
                 "\n"
                 "options:\n"
                 "  -h, --help        show this help\n"
                 "  --version         show the version\n");
    return code;
}

// JSON strings escape quotes, backslashes and control characters.
std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

const char *kInfoUsage =
    "usage: qzdxf info [--json] [--classic] DRAWING...\n"
    "\n"
    "Prints each drawing's raster width, height and bit depth, or why it cannot\n"
    "be read and at which DXF line.\n"
    "\n"
    "options:\n"
    "  --json       one JSON array: {file, width, height, bits} for each drawing\n"
    "               read, {file, error, line, message} for each that failed\n"
    "  --classic    read the classic entity set, as the classic getdxfinfo does\n"
    "               (its sizes cut to 16 bits); else the modern set\n"
    "  -h, --help   show this help\n"
    "\n"
    "Exit status: 0 when every drawing was read, 1 when some failed, 2 for a\n"
    "usage error.\n";

// The drawing's raster size and depth: the classic getdxfinfo's (16 bits
// each, shown unsigned), or ConvertDxf's in the modern entity set.
bool ReadInfo(const std::string &file, bool classic, unsigned &width, unsigned &height, int &bits) {
    if (classic) {
        short w = 0, h = 0, b = 0;
        if (getdxfinfo(file.c_str(), &w, &h, &b) != 1) return false;
        // The classic call fills shorts. Casting through unsigned short shows a side stored as -1
        // as 65535, not as a negative number.
        width = static_cast<unsigned short>(w);
        height = static_cast<unsigned short>(h);
        bits = b;
        return true;
    }
    // Zero-filled first, so every field not set below is 0; the size field carries the request's
    // own size.
    QzdxfConvertRequest r{};
    r.size = sizeof r;
    r.output = QZDXF_OUTPUT_INFO;
    r.entities = QZDXF_ENTITIES_MODERN;
    // The drawing is named by file, with no bytes (null and 0). Only a status of exactly 1 counts
    // as read.
    if (ConvertDxf(file.c_str(), nullptr, 0, &r) != 1) return false;
    width = unsigned(r.width);
    height = unsigned(r.height);
    bits = r.bitsPerPixel;
    return true;
}

// One line per drawing: its raster size and depth, or why it failed and at
// which DXF line (binary drawings have no line numbers).
int Info(const std::vector<std::string> &args) {
    // Static because each GivenOption keeps a pointer into this table.
    static const std::vector<qzcli::OptionRule> kOptions = {
        {"-h", "--help", false}, {nullptr, "--json", false}, {nullptr, "--classic", false}};
    qzcli::CommandLine line;
    std::string why;
    // Standard input is not read here: "-" is refused like an option.
    const bool readsInput = std::find(args.begin(), args.end(), "-") != args.end();
    if (readsInput) why = "unknown option '-'";
    // A '-' is caught before ReadCommandLine, which would take it as an operand. Both kinds of
    // failure print the short usage and give status 2.
    if (readsInput || !qzcli::ReadCommandLine(args, kOptions, line, why)) {
        std::fprintf(stderr, "qzdxf info: %s\nusage: qzdxf info [--json] DRAWING...\n", why.c_str());
        return 2;
    }
    bool json = false, classic = false;
    // Options are applied in the order given. The first --help met prints the long usage to stdout
    // and ends the command, whatever came before it.
    for (const qzcli::GivenOption &given : line.options) {
        if (qzcli::Is(given, "--help")) {
            std::fputs(kInfoUsage, stdout);
            return 0;
        }
        // Only three rules exist, so anything that is neither --help nor --classic is --json.
        if (qzcli::Is(given, "--classic"))
            classic = true;
        else
            json = true;  // --json
    }
    const std::vector<std::string> &files = line.operands;
    if (files.empty()) {
        std::fprintf(stderr, "qzdxf info: no drawing named\nusage: qzdxf info [--json] DRAWING...\n");
        return 2;
    }
    // status becomes 1 at the first failed drawing, but the loop goes on, so every file is
    // reported.
    int status = 0;
    if (json) std::printf("[");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string &f = files[i];
        // Each element starts on its own indented line, with a comma before it from the second on.
        // Files a and b give "[\n  {...},\n  {...}\n]".
        if (json) std::printf("%s\n  ", i ? "," : "");
        unsigned width = 0, height = 0;
        int bits = 0;
        if (ReadInfo(f, classic, width, height, bits)) {
            if (json)
                std::printf("{\"file\": %s, \"width\": %u, \"height\": %u, \"bits\": %d}",
                            JsonString(f).c_str(), width, height, bits);
            else
                std::printf("%s: %u x %u, %d bits per pixel\n", f.c_str(), width, height, bits);
            continue;
        }
        status = 1;
        // The error number is the low byte of the thread's last error and the line is the bits
        // above it. Both are read straight after the failed call.
        if (json)
            std::printf("{\"file\": %s, \"error\": %lu, \"line\": %lu, \"message\": %s}",
                        JsonString(f).c_str(), static_cast<unsigned long>(GetDxfLastError() & 0xFF),
                        qzcli::LastFailureLine(), JsonString(qzcli::LastFailureReason()).c_str());
        else
            std::fprintf(stderr, "qzdxf info: %s: %s\n", f.c_str(), qzcli::LastFailureText().c_str());
    }
    if (json) std::printf("\n]\n");
    return status;
}

}  // namespace

// The first argument picks the command. Help and version are recognised only in that place.
int main(int argc, char **argv) {
    if (argc < 2) return Usage(stderr, 2);
    std::string command = argv[1];
    if (command == "-h" || command == "--help") return Usage(stdout, 0);
    if (command == "--version") {
        std::printf("qzdxf %s\n", kVersion);
        return 0;
    }
    // argv[0] and the command word are dropped, so each command sees only its own words.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return Info(args);
    if (command == "dib") return RunDibCommand(args);
    if (command == "convert") return RunConvertCommand(args);
    if (command == "thumbnail") return RunThumbnailCommand(args);
    std::fprintf(stderr, "qzdxf: unknown command '%s'\n", command.c_str());
    return Usage(stderr, 2);
}
