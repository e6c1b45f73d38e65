// `qzdxf convert DRAWING... -o OUT`: many drawings, or standard input,
// converted by a pool of worker threads, each writing its own file; errors
// are gathered and reported after the run, in the order of the drawings.
//
// A .wmf output is the library's memory metafile behind a placeable header,
// which other programs need to open a metafile at a sensible size: the
// header gives the bounding box (the metafile's window, read back from its
// SETWINDOWEXT record) and a number of logical units per inch chosen so
// that the longer side measures 8 inches. A .png, .svg or .pdf output is a
// picture of any size drawn through the library's cairo output, where the
// build has it. A .bmp output (and a .png one with --classic or --bits, or
// where the build lacks cairo) is the library's bitmap (ConvertDxf) read
// back at 24 bits per pixel. --bits 1|4|8|24 makes the picture through the
// library's DIB output at that depth instead (--dither diffuses the error
// where colours are reduced); a .bmp then keeps that depth and its colour
// table.
//
// Metafiles, bitmaps and DIBs are drawn in the modern entity set on white,
// the drawing's aspect ratio kept, 800 x 600 unless a size is given;
// --classic asks for exactly the classic exports' picture (the classic
// entity set stretched over 800 x 600 on black).
#include "cli/convert_command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#define MKDIR(p) _mkdir(p)
#else
#include <unistd.h>
#define MKDIR(p) ::mkdir((p), 0777)
#endif

#include "cli/dib_convert.h"
#include "cli/drawing_input.h"
#include "cli/failure_text.h"
#include "cli/global_bytes.h"
#include "cli/options.h"
#include "cli/picture_files.h"
#include "cli/picture_options.h"
#include "cli/progress_bar.h"
#include "qzdxf.h"

namespace {

using qzcli::DrawingInput;


std::string Extension(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// 24-bit rows, bottom row first, each padded to 4 bytes.
struct Rows {
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
};

// The bitmap's rows at 24 bits.
bool BitmapRows(HBITMAP bitmap, HPALETTE palette, Rows &rows) {
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof bm, &bm) != int(sizeof bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return false;
    rows.width = int(bm.bmWidth);
    rows.height = int(bm.bmHeight);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = rows.width;
    info.bmiHeader.biHeight = rows.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    rows.bytes.assign((size_t(rows.width) * 3 + 3) / 4 * 4 * size_t(rows.height), 0);
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HPALETTE previous = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
    if (palette) RealizePalette(screen);
    const int got = GetDIBits(screen, bitmap, 0, UINT(rows.height), rows.bytes.data(), &info, DIB_RGB_COLORS);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return got == rows.height;
}

const char *kNoMemory = "not enough memory for the drawing";

// Each Make* answers an empty string when it wrote `out`, else why not.
std::string Unwritable(const std::string &out) { return out + ": cannot be written"; }

// The request for a metafile, bitmap or DIB: the classic picture with
// --classic, else the modern one the picture options describe.
QzdxfConvertRequest RequestOf(const qzcli::PictureOptions &p, int output, int bits, int dither) {
    QzdxfConvertRequest r{};
    r.size = sizeof r;
    r.output = output;
    r.bitsPerPixel = bits > 0 ? bits : 0;
    r.dither = dither;
    if (p.classic) return r;
    r.entities = QZDXF_ENTITIES_MODERN;
    r.width = p.width;
    r.height = p.height;
    r.fit = p.stretch ? QZDXF_FIT_STRETCH : QZDXF_FIT_KEEP_ASPECT;
    r.background = p.background == 0 ? QZDXF_BACKGROUND_BLACK : QZDXF_BACKGROUND_WHITE;
    return r;
}

std::string MakeMetafile(const DrawingInput &d, const std::string &out, const qzcli::PictureOptions &p,
                         ProgressCallback progress) {
    QzdxfConvertRequest r = RequestOf(p, QZDXF_OUTPUT_METAFILE, 0, 0);
    if (d.Convert(r, progress) != 1) return qzcli::LastFailureText();
    const std::vector<uint8_t> bytes = qzcli::PlaceableMetafile(r.metafile);
    DeleteMetaFile(r.metafile);
    return !bytes.empty() && qzcli::WriteFile(out, bytes) ? "" : Unwritable(out);
}

std::string WriteRows(const std::string &out, bool png, const Rows &rows, int pngLevel) {
    const bool written = png ? qzcli::WritePng(out, rows.bytes, rows.width, rows.height, pngLevel)
                             : qzcli::WriteBmp24(out, rows.bytes, rows.width, rows.height);
    return written ? "" : Unwritable(out);
}

std::string MakeBitmap(const DrawingInput &d, const std::string &out, bool png,
                       const qzcli::PictureOptions &p, ProgressCallback progress) {
    QzdxfConvertRequest r = RequestOf(p, QZDXF_OUTPUT_BITMAP, 0, 0);
    if (d.Convert(r, progress) != 1) return qzcli::LastFailureText();
    Rows rows;
    const bool read = BitmapRows(r.bitmap, r.palette, rows);
    DeleteObject(r.bitmap);
    if (r.palette) DeleteObject(r.palette);
    if (!read) return "the bitmap could not be read back";
    return WriteRows(out, png, rows, p.pngLevel);
}

std::string MakeDib(const DrawingInput &d, const std::string &out, bool png, int bits, int dither,
                    const qzcli::PictureOptions &p, ProgressCallback progress) {
    QzdxfConvertRequest r = RequestOf(p, QZDXF_OUTPUT_DIB, bits, dither);
    if (d.Convert(r, progress) != 1) return qzcli::LastFailureText();
    const std::string dib = qzcli::BytesOfBlock(r.dib);
    GlobalFree(r.dib);
    if (dib.empty()) return "the picture could not be read back";
    if (png) {
        Rows rows;
        rows.bytes = qzcli::DibRows24(dib);
        if (dib.size() < sizeof(BITMAPINFOHEADER)) return "the picture could not be read back";
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib.data(), sizeof header);
        rows.width = int(header.biWidth);
        rows.height = int(header.biHeight);
        if (rows.width <= 0 || rows.height <= 0 ||
            rows.bytes.size() != (size_t(rows.width) * 3 + 3) / 4 * 4 * size_t(rows.height))
            return "the picture could not be read back";
        return WriteRows(out, true, rows, p.pngLevel);
    }
    return qzcli::WriteBmp(out, dib) ? "" : Unwritable(out);
}

struct ConvertOptions {
    std::vector<std::string> drawings;
    std::string out;
    std::string format;  // --format, for a folder of outputs
    int bits = -1;
    int dither = 0;
    unsigned jobs = 1;
    bool quiet = false;
    bool progress = false;  // --progress: a bar even when stderr is no terminal
    qzcli::PictureOptions picture;
};

const char *kConvertUsage =
    "usage: qzdxf convert [OPTIONS] DRAWING... -o OUT\n"
    "       qzdxf convert [OPTIONS] - -o OUT        (the drawing from standard input)\n"
    "\n"
    "Converts DXF drawings to placeable metafiles (.wmf), bitmaps (.bmp, 800 x 600\n"
    "unless sized), or pictures of any size (.png, .svg, .pdf) where the build has\n"
    "cairo (else .png is a bitmap too). With one drawing OUT is the\n"
    "file to write; with many it is a\n"
    "folder, or a pattern in which {name} stands for each drawing's name without\n"
    "its extension, such as out/{name}.png.\n"
    "\n"
    "options:\n"
    "  -o, --output=OUT     the file, folder or pattern to write\n"
    "  -f, --format=FORMAT  png, svg, pdf, bmp or wmf, for a folder (default png where this\n"
    "                       build writes PNG files, else bmp)\n"
    "  -b, --bits=BITS      1, 4, 8 or 24: make the picture at that depth (a .bmp\n"
    "                       keeps it, with its colour table)\n"
    "  -d, --dither         diffuse the error where colours are reduced\n"
    "  -j, --jobs=N         convert N drawings at once (default 1)\n"
    "  -q, --quiet          no progress bar\n"
    "      --progress       a progress bar even when stderr is not a terminal\n"
    "  -h, --help           show this help\n"
    "\n"
    "%s"
    "\n"
    "Exit status: 0 when every drawing was converted, 1 when some failed (the\n"
    "others are still converted), 2 for a usage error.\n";

int UsageError(const std::string &why) {
    std::fprintf(stderr, "qzdxf convert: %s\n", why.c_str());
    std::fprintf(stderr, "usage: qzdxf convert [OPTIONS] DRAWING... -o OUT  (see qzdxf convert --help)\n");
    return 2;
}

bool ParseCount(const std::string &text, long low, long high, long &value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::strtol(text.c_str(), nullptr, 10);
    return value >= low && value <= high;
}

// Answers -1 to go on, else the exit status.
int ParseConvertOptions(const std::vector<std::string> &args, ConvertOptions &o) {
    static const std::vector<qzcli::OptionRule> kOptions = {
        {"-h", "--help", false},  {"-o", "--output", true}, {"-f", "--format", true},
        {"-b", "--bits", true},   {"-j", "--jobs", true},   {"-d", "--dither", false},
        {"-q", "--quiet", false}, {nullptr, "--progress", false},
    };
    std::vector<qzcli::OptionRule> rules = kOptions;
    rules.insert(rules.end(), qzcli::kPictureOptionRules.begin(), qzcli::kPictureOptionRules.end());
    qzcli::CommandLine line;
    std::string why;
    if (!qzcli::ReadCommandLine(args, rules, line, why)) return UsageError(why);
    o.drawings = line.operands;
    for (const qzcli::GivenOption &given : line.options) {
        const std::string &value = given.value;
        long n = 0;
        if (Is(given, "--help")) {
            std::printf(kConvertUsage, qzcli::kPictureUsage);
            return 0;
        } else if (Is(given, "--output")) {
            o.out = value;
        } else if (Is(given, "--format")) {
            o.format = value;
            if (value != "png" && value != "bmp" && value != "wmf" && value != "svg" && value != "pdf")
                return UsageError("--format takes png, svg, pdf, bmp or wmf");
        } else if (Is(given, "--bits")) {
            if (!ParseCount(value, 1, 24, n) || (n != 1 && n != 4 && n != 8 && n != 24))
                return UsageError("--bits takes 1, 4, 8 or 24");
            o.bits = int(n);
        } else if (Is(given, "--jobs")) {
            if (!ParseCount(value, 1, 256, n)) return UsageError("--jobs takes a number from 1 to 256");
            o.jobs = unsigned(n);
        } else if (Is(given, "--dither")) {
            o.dither = 1;
        } else if (Is(given, "--quiet")) {
            o.quiet = true;
        } else if (Is(given, "--progress")) {
            o.progress = true;
        } else if (const std::string refused =
                       qzcli::ParsePictureOption(given.rule->longName, value, o.picture);
                   !refused.empty()) {
            return UsageError(refused);
        }
    }
    if (o.drawings.empty()) return UsageError("no drawing named");
    if (o.out.empty()) return UsageError("no output named (-o OUT)");
    if (std::count(o.drawings.begin(), o.drawings.end(), "-") > 1)
        return UsageError("standard input can be read only once");
    return -1;
}

bool IsFolder(const std::string &path) {
    struct stat s;
    return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Whether a file can be made where path names it: its folder exists and
// takes new files.
bool FolderWritable(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
#ifdef _WIN32
    return IsFolder(folder);
#else
    return IsFolder(folder) && ::access(folder.c_str(), W_OK) == 0;
#endif
}

// The drawing's name without its folders and its extension.
std::string BaseName(const std::string &drawing) {
    if (drawing == "-") return "stdin";
    const size_t slash = drawing.find_last_of("/\\");
    std::string base = slash == std::string::npos ? drawing : drawing.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

// Where each drawing goes: OUT itself for one drawing (unless it is a
// folder), else OUT with {name} replaced, else a file in the folder OUT.
int PlanOutputs(const ConvertOptions &o, std::vector<std::string> &outs) {
    const bool pattern = o.out.find("{name}") != std::string::npos;
    const bool folder = !pattern && (IsFolder(o.out) || o.out.back() == '/');
    if (!pattern && !folder && o.drawings.size() > 1)
        return UsageError("with many drawings, -o names a folder or a pattern with {name}");
    const std::string ext = o.format.empty() ? (qzcli::CanWritePng() ? "png" : "bmp") : o.format;
    for (const std::string &d : o.drawings) {
        std::string out = o.out;
        if (pattern) {
            for (size_t at; (at = out.find("{name}")) != std::string::npos;)
                out.replace(at, 6, BaseName(d));
        } else if (folder) {
            if (out.back() != '/' && out.back() != '\\') out.push_back('/');
            out.append(BaseName(d)).append(".").append(ext);
        }
        outs.push_back(out);
    }
    std::vector<std::string> sorted = outs;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end()) return UsageError("two drawings would both be written to " + *twice);
    for (const std::string &out : outs) {
        const std::string e = Extension(out);
        if (e != "wmf" && e != "png" && e != "bmp" && e != "svg" && e != "pdf")
            return UsageError(out + ": the output must end in .png, .svg, .pdf, .bmp or .wmf");
        if (const std::string why = qzcli::CheckPictureRequest(o.picture, e, o.bits); !why.empty())
            return UsageError(out + ": " + why);
        if (e == "png" && !qzcli::CanWritePng())
            return UsageError(out + ": this build writes no PNG files; use .bmp");
    }
    if (folder && !IsFolder(o.out) && MKDIR(o.out.c_str()) != 0)
        return UsageError("cannot make the folder " + o.out);
    for (const std::string &out : outs) {
        if (!FolderWritable(out)) return UsageError(out + ": its folder does not exist or cannot be written");
    }
    return -1;
}

// The one place that decides what a drawing becomes: the output file's
// extension, --classic and --bits choose the picture of any size, the
// metafile, the DIB or the bitmap.
std::string ConvertOne(const DrawingInput &d, const std::string &out, const ConvertOptions &o) {
    if (!d.ready()) return kNoMemory;
    const ProgressCallback progress = qzcli::ProgressReporter();
    const std::string ext = Extension(out);
    if (qzcli::DrawsPicture(o.picture, ext, o.bits))
        return qzcli::MakePicture(d, out, ext, o.picture, progress);
    if (ext == "wmf") return MakeMetafile(d, out, o.picture, progress);
    if (o.bits >= 0) return MakeDib(d, out, ext == "png", o.bits, o.dither, o.picture, progress);
    return MakeBitmap(d, out, ext == "png", o.picture, progress);
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int RunConvertCommand(const std::vector<std::string> &args) {
    ConvertOptions o;
    if (const int status = ParseConvertOptions(args, o); status >= 0) return status;
    std::vector<std::string> outs;
    if (const int status = PlanOutputs(o, outs); status >= 0) return status;

    std::vector<uint8_t> input;
    const bool readsInput = std::find(o.drawings.begin(), o.drawings.end(), "-") != o.drawings.end();
    if (readsInput && !qzcli::ReadStandardInput(input)) {
        std::fprintf(stderr, "qzdxf convert: standard input could not be read\n");
        return 1;
    }

    const size_t count = o.drawings.size();
    std::vector<std::string> failures(count);
    qzcli::StartProgress(count, !o.quiet && (o.progress || StderrIsTerminal()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            qzcli::BeginDrawing(i);
            const DrawingInput d(o.drawings[i], o.drawings[i] == "-" ? &input : nullptr);
            failures[i] = ConvertOne(d, outs[i], o);
            qzcli::EndDrawing(i);
        }
    };
    std::vector<std::thread> workers;
    const size_t threads = std::min<size_t>(o.jobs, count);
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread &t : workers) t.join();
    qzcli::StopProgress();

    int status = 0;
    for (size_t i = 0; i < count; ++i) {
        if (failures[i].empty()) continue;
        const std::string name = o.drawings[i] == "-" ? "standard input" : o.drawings[i];
        std::fprintf(stderr, "qzdxf convert: %s: %s\n", name.c_str(), failures[i].c_str());
        status = 1;
    }
    return status;
}
