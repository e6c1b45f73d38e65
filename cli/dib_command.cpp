// `qzdxf dib IN -o OUT OPERATION[=ARG]`: reads a BMP file into a packed DIB
// block, runs the DIB export named by OPERATION (its argument after '=':
// the flags of DitherToBW, the wanted bits of ImgIncreaseColors) and writes
// the resulting DIB as a BMP file. GetColorsInPalette prints its answer
// and needs no -o.
#include "cli/dib_command.h"
#include "cli/dib_convert.h"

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

constexpr size_t kFileHeaderSize = 14;

void PutLe(std::string &s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = static_cast<char>(v >> (8 * i));
}

uint32_t GetLe(const std::string &s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(static_cast<unsigned char>(s[at + size_t(i)])) << (8 * i);
    return v;
}

// The packed DIB of a BMP file: everything after the 14-byte file header.
// The pixels are assumed to follow the colour table directly, as in the
// files this tool writes; other offsets are refused.
bool ReadBmp(const std::string &path, std::string &dib, std::string &why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string file = bytes.str();
    if (file.size() < kFileHeaderSize + 40 || file[0] != 'B' || file[1] != 'M') {
        why = "is not a BMP file";
        return false;
    }
    dib = file.substr(kFileHeaderSize);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    uint64_t colors = GetColorsInPalette(&h);
    uint64_t offset = GetLe(file, 10, 4);
    if (h.biSize == 40 && offset != kFileHeaderSize + 40 + 4 * colors) {
        why = "has a gap between its colour table and its pixels";
        return false;
    }
    return true;
}

std::string BlockBytes(HGLOBAL h) {
    std::string b(GlobalSize(h), '\0');
    if (void *p = GlobalLock(h)) {
        std::memcpy(b.data(), p, b.size());
        GlobalUnlock(h);
    }
    return b;
}

}  // namespace

// Writes a DIB block as a BMP file: only its header, table and rows (the
// block may carry spare bytes at its end).
bool WriteBmp(const std::string &path, const std::string &dib) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib.data(), sizeof h);
    size_t offBits = 40 + 4 * size_t(GetColorsInPalette(&h));
    size_t stride = (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    size_t length = std::min(dib.size(), offBits + stride * size_t(h.biHeight < 0 ? -h.biHeight : h.biHeight));
    std::string file(kFileHeaderSize, '\0');
    file[0] = 'B';
    file[1] = 'M';
    PutLe(file, 2, uint32_t(kFileHeaderSize + length), 4);
    PutLe(file, 10, uint32_t(kFileHeaderSize + offBits), 4);
    file.append(dib, 0, length);
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    return static_cast<bool>(out);
}

namespace {

HGLOBAL MakeBlock(const std::string &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

using Conversion = HGLOBAL(WINAPI *)(HGLOBAL);

struct Operation {
    const char *name;
    Conversion plain;                     // takes the block only
    HGLOBAL(WINAPI *withArg)(HGLOBAL, int);  // takes the block and ARG
    int defaultArg;
    HGLOBAL(WINAPI *reduce)(HGLOBAL, DWORD, int) = nullptr;  // block, COLOURS and FLAGS
};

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
    std::string in, out, operation;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") return DibUsage(stdout, 0);
        if (args[i] == "-o" && i + 1 < args.size())
            out = args[++i];
        else if (in.empty())
            in = args[i];
        else if (operation.empty())
            operation = args[i];
        else
            return DibUsage();
    }
    if (in.empty() || operation.empty()) return DibUsage();
    std::string name = operation, argText;
    if (auto eq = operation.find('='); eq != std::string::npos) {
        name = operation.substr(0, eq);
        argText = operation.substr(eq + 1);
    }

    std::string dib, why;
    if (!ReadBmp(in, dib, why)) {
        std::fprintf(stderr, "qzdxf dib: %s %s\n", in.c_str(), why.c_str());
        return 1;
    }
    if (name == "GetColorsInPalette") {
        BITMAPINFOHEADER h;
        std::memcpy(&h, dib.data(), sizeof h);
        std::printf("%lu\n", static_cast<unsigned long>(GetColorsInPalette(&h)));
        return 0;
    }
    if (qzcli::IsQuantizerOperation(name)) {
        if (out.empty()) return DibUsage();
        if (!qzcli::RunQuantizerOperation(name, argText, dib)) return 1;
        return WriteBmp(out, dib) ? 0 : 1;
    }
    const Operation *op = nullptr;
    for (const auto &o : kOperations)
        if (name == o.name) op = &o;
    if (!op || out.empty()) return DibUsage();
    qz::RegisterFixedLookupResources();

    HGLOBAL source = MakeBlock(dib);
    if (!source) {
        std::fprintf(stderr, "qzdxf dib: out of memory\n");
        return 1;
    }
    int arg = argText.empty() ? op->defaultArg : std::atoi(argText.c_str());
    const size_t comma = argText.find(',');
    const int flags = comma == std::string::npos ? 0 : std::atoi(argText.c_str() + comma + 1);
    HGLOBAL result = op->reduce  ? op->reduce(source, static_cast<DWORD>(arg), flags)
                     : op->plain ? op->plain(source)
                                 : op->withArg(source, arg);
    GlobalFree(source);
    if (!result) {
        std::fprintf(stderr, "qzdxf dib: %s refused %s\n", name.c_str(), in.c_str());
        return 1;
    }
    std::string bytes = BlockBytes(result);
    GlobalFree(result);
    if (!WriteBmp(out, bytes)) {
        std::fprintf(stderr, "qzdxf dib: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
