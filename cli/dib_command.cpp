// `qzdxf dib IN -o OUT OPERATION[=ARG]`: reads a BMP file into a packed DIB
// block, runs the DIB export named by OPERATION (its argument after '=':
// the flags of DitherToBW, the wanted bits of ImgIncreaseColors) and writes
// the resulting DIB as a BMP file. GetColorsInPalette prints its answer
// and needs no -o.
#include "cli/dib_command.h"

#include "cli/dib_convert.h"
#include "cli/global_bytes.h"
#include "cli/options.h"
#include "cli/picture_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "colour/fixed_lookup_resources.h"
#include "qzdxf.h"

namespace {

using Conversion = HGLOBAL(WINAPI *)(HGLOBAL);

// Each entry in kOperations sets exactly one of plain, withArg or reduce. RunDibCommand tries
// reduce first, then plain, then withArg. defaultArg is used when OPERATION has nothing after '='.
struct Operation {
    const char *name;
    Conversion plain;                     // takes the block only
    HGLOBAL(WINAPI *withArg)(HGLOBAL, int);  // takes the block and ARG
    int defaultArg;
    // Defaults to null, so the four-field entries in the table leave it unset.
    HGLOBAL(WINAPI *reduce)(HGLOBAL, DWORD, int) = nullptr;  // block, COLOURS and FLAGS
};

// Looked up by exact name. The default is 4 for DitherToBW, 24 for ImgIncreaseColors and 256
// colours for the two reduce entries.
const Operation kOperations[] = {
    {"DIB1to4", DIB1to4, nullptr, 0},        {"DIB4To8", DIB4To8, nullptr, 0},
    {"DIB8To24", DIB8To24, nullptr, 0},      {"DIB1To24", DIB1To24, nullptr, 0},
    {"DIB4To24", DIB4To24, nullptr, 0},      {"DIB1To8", DIB1To8, nullptr, 0},
    {"DIB24To1", DIB24To1, nullptr, 0},      {"DIB8To1", DIB8To1, nullptr, 0},
    {"DIB4To1", DIB4To1, nullptr, 0},        {"ColorToGrayscale", ColorToGrayscale, nullptr, 0},
    {"DitherToBW", nullptr, DitherToBW, 4},  {"ImgIncreaseColors", nullptr, ImgIncreaseColors, 24},
    {"ImgReduceColors", nullptr, nullptr, 256, ImgReduceColors},
    {"ReduceColorToColor", nullptr, nullptr, 256, ReduceColorToColor},
};

// By default this prints to stderr and answers status 2; --help passes stdout and 0. The operation
// names come from kOperations, followed by the quantiser's own usage lines.
int DibUsage(FILE *to = stderr, int code = 2) {
    std::fprintf(to,
                 "usage: qzdxf dib IN.bmp -o OUT.bmp OPERATION[=ARG]\n"
                 "       qzdxf dib IN.bmp GetColorsInPalette\n"
                 "operations:");
    for (const auto &op : kOperations) std::fprintf(to, " %s", op.name);
    std::fprintf(to,
                 "\n  DitherToBW=FLAGS: 0 threshold, 1 ordered, 2 Burkes, 4 Floyd-Steinberg (default)\n"
                 "  ImgIncreaseColors=BITS: 4, 8, 16 or 24 (default)\n"
                 "  ImgReduceColors=COLOURS[,FLAGS], ReduceColorToColor=COLOURS[,FLAGS]: 256 colours\n"
                 "    by default; FLAGS 2 or 4 diffuse the error, 8 gray copy, 16 fixed palette\n");
    std::fputs(qzcli::QuantizerUsage(), to);
    return code;
}

}  // namespace

int RunDibCommand(const std::vector<std::string> &args) {
    static const std::vector<qzcli::OptionRule> kOptions = {{"-h", "--help", false},
                                                          {"-o", "--output", true}};
    qzcli::CommandLine line;
    std::string lineError;
    if (!qzcli::ReadCommandLine(args, kOptions, line, lineError)) {
        std::fprintf(stderr, "qzdxf dib: %s\n", lineError.c_str());
        return DibUsage();
    }
    std::string in, out, operation;
    // Only --help and --output are rules here, so any other given option is --output. A repeated
    // -o keeps the last value.
    for (const qzcli::GivenOption &given : line.options) {
        if (qzcli::Is(given, "--help")) return DibUsage(stdout, 0);
        out = given.value;  // --output
    }
    // At most two operands, IN and OPERATION, and both are required.
    if (line.operands.size() > 2) return DibUsage();
    if (!line.operands.empty()) in = line.operands[0];
    if (line.operands.size() > 1) operation = line.operands[1];
    if (in.empty() || operation.empty()) return DibUsage();
    // The split is at the first '='. For example, "DitherToBW=2" gives the name "DitherToBW" and
    // argText "2".
    std::string name = operation, argText;
    if (auto eq = operation.find('='); eq != std::string::npos) {
        name = operation.substr(0, eq);
        argText = operation.substr(eq + 1);
    }

    std::string dib, why;
    if (!qzcli::ReadBmp(in, dib, why)) {
        std::fprintf(stderr, "qzdxf dib: %s %s\n", in.c_str(), why.c_str());
        return 1;
    }
    // This is checked before any -o requirement, so this query alone runs without an output.
    if (name == "GetColorsInPalette") {
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib.data(), sizeof h);
        std::printf("%lu\n", static_cast<unsigned long>(GetColorsInPalette(&h)));
        return 0;
    }
    // The four quantiser operations go to dib_convert before the table is searched, and they still
    // need -o.
    if (qzcli::IsQuantizerOperation(name)) {
        if (out.empty()) return DibUsage();
        if (!qzcli::RunQuantizerOperation(name, argText, dib)) return 1;
        return qzcli::WriteBmp(out, dib) ? 0 : 1;
    }
    const Operation *op = nullptr;
    for (const auto &o : kOperations)
        if (name == o.name) op = &o;
    if (!op || out.empty()) return DibUsage();
    qz::RegisterFixedLookupResources();

    qzcli::GlobalBytes source(dib);
    if (!source) {
        std::fprintf(stderr, "qzdxf dib: out of memory\n");
        return 1;
    }
    // atoi stops at the comma. "16,4" gives arg 16 and flags 4; "16" gives arg 16 and flags 0;
    // empty text gives defaultArg and flags 0. Flags are passed only to the reduce entries.
    int arg = argText.empty() ? op->defaultArg : std::atoi(argText.c_str());
    const size_t comma = argText.find(',');
    const int flags = comma == std::string::npos ? 0 : std::atoi(argText.c_str() + comma + 1);
    HGLOBAL result = op->reduce  ? op->reduce(source.get(), static_cast<DWORD>(arg), flags)
                     : op->plain ? op->plain(source.get())
                                 : op->withArg(source.get(), arg);
    // A null block is how an export refuses, and it is reported with exit status 1.
    if (!result) {
        std::fprintf(stderr, "qzdxf dib: %s refused %s\n", name.c_str(), in.c_str());
        return 1;
    }
    // A failed lock leaves bytes null, which counts as unwritten. The result block is unlocked and
    // freed whether or not the write succeeded.
    const void *bytes = GlobalLock(result);
    const bool written = bytes && qzcli::WriteBmp(out, bytes, GlobalSize(result));
    GlobalUnlock(result);
    GlobalFree(result);
    if (!written) {
        std::fprintf(stderr, "qzdxf dib: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
