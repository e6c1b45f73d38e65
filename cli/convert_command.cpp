// `qzdxf convert DRAWING... -o OUT`: many drawings, or standard input,
// converted by a pool of worker threads, each writing its own file; errors
// are gathered and reported after the run, in the order of the drawings.
//
// A .wmf output is the library's memory metafile behind a placeable header,
// which other programs need to open a metafile at a sensible size: the
// header gives the bounding box (the metafile's window, read back from its
// SETWINDOWEXT record) and a number of logical units per inch chosen so
// that the longer side measures 8 inches. A .png or .bmp output is the
// 800 x 600 bitmap read back at 24 bits per pixel. --bits 1|4|8|24 makes
// the picture through the library's DIB output at that depth instead
// (--dither diffuses the error where colours are reduced); a .bmp then
// keeps that depth and its colour table.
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

#ifdef QZDXF_HAVE_PNG
#include <png.h>
#endif

#include "cli/dib_command.h"
#include "cli/dib_convert.h"
#include "cli/failure_text.h"
#include "cli/picture_options.h"
#include "cli/progress_bar.h"
#include "qzdxf.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr int kPrintedInches = 8;

std::string Extension(const std::string &path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void PutLe(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint16_t WordAt(const std::vector<uint8_t> &b, size_t word) {
    return uint16_t(b[2 * word] | b[2 * word + 1] << 8);
}

void PutWordAt(std::vector<uint8_t> &b, size_t word, int value) {
    b[2 * word] = uint8_t(value);
    b[2 * word + 1] = uint8_t(value >> 8);
}

// The window extent the metafile records, or 0 by 0; `at` receives the
// word index of its record (0 when there is none).
void WindowExtent(const std::vector<uint8_t> &bits, int &width, int &height, size_t &at) {
    width = height = 0;
    const size_t words = bits.size() / 2;
    for (at = 9; at + 3 <= words;) {
        const uint32_t size = WordAt(bits, at) | uint32_t(WordAt(bits, at + 1)) << 16;
        if (size < 3 || size > words - at) break;
        if (WordAt(bits, at + 2) == META_SETWINDOWEXT && size >= 5) {
            height = int16_t(WordAt(bits, at + 3));
            width = int16_t(WordAt(bits, at + 4));
            return;
        }
        at += size;
    }
    at = 0;
}

std::vector<uint8_t> PlaceableMetafile(HMETAFILE metafile) {
    std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
    if (bits.empty() || GetMetaFileBitsEx(metafile, UINT(bits.size()), bits.data()) != bits.size())
        return {};
    int width, height;
    size_t extentAt;
    WindowExtent(bits, width, height, extentAt);
    // Readers refuse a file whose box or window is empty, which is what an
    // empty drawing gives: the file makes both one unit square.
    if (width < 1 || height < 1) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (extentAt) {
            PutWordAt(bits, extentAt + 3, height);
            PutWordAt(bits, extentAt + 4, width);
        }
    }
    const int longer = std::max({width, height, 1});
    const int unitsPerInch = std::max(1, (longer + kPrintedInches - 1) / kPrintedInches);
    std::vector<uint8_t> out;
    PutLe(out, kPlaceableKey, 4);
    PutLe(out, 0, 2);  // no handle
    PutLe(out, 0, 2);  // left
    PutLe(out, 0, 2);  // top
    PutLe(out, uint32_t(width), 2);
    PutLe(out, uint32_t(height), 2);
    PutLe(out, uint32_t(unitsPerInch), 2);
    PutLe(out, 0, 4);  // reserved
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i) checksum ^= WordAt(out, i);
    PutLe(out, checksum, 2);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// The bitmap's rows at 24 bits, bottom row first, each 2400 bytes.
bool BitmapRows(HBITMAP bitmap, HPALETTE palette, std::vector<uint8_t> &rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    rows.assign(size_t(kWidth) * 3 * kHeight, 0);
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HPALETTE previous = palette ? SelectPalette(screen, palette, FALSE) : nullptr;
    if (palette) RealizePalette(screen);
    const int got = GetDIBits(screen, bitmap, 0, kHeight, rows.data(), &info, DIB_RGB_COLORS);
    if (previous) SelectPalette(screen, previous, FALSE);
    ReleaseDC(nullptr, screen);
    return got == kHeight;
}

std::vector<uint8_t> Bmp(const std::vector<uint8_t> &rows) {
    std::vector<uint8_t> out;
    const uint32_t offset = 14 + 40;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + uint32_t(rows.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, kWidth, 4);
    PutLe(out, kHeight, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, BI_RGB, 4);
    PutLe(out, uint32_t(rows.size()), 4);
    PutLe(out, 3780, 4);  // 96 pixels per inch
    PutLe(out, 3780, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

#ifdef QZDXF_HAVE_PNG
// libpng reports errors by longjmp back here.
bool EncodePng(png_structp png, png_infop info, FILE *f, std::vector<png_bytep> &rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

bool WritePng(const std::string &path, const std::vector<uint8_t> &rows) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Top row first, red, green, blue.
    std::vector<uint8_t> rgb(rows.size());
    const size_t stride = size_t(kWidth) * 3;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t *from = rows.data() + size_t(kHeight - 1 - y) * stride;
        uint8_t *to = rgb.data() + size_t(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    std::vector<png_bytep> pointers;
    for (int y = 0; y < kHeight; ++y) pointers.push_back(rgb.data() + size_t(y) * stride);
    const bool ok = info && EncodePng(png, info, f, pointers);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}
#endif

// A drawing read from standard input goes to the library's stream forms,
// which take the locked first byte of a global block.
class StreamBlock {
public:
    explicit StreamBlock(const std::vector<uint8_t> &bytes)
        : block_(GlobalAlloc(GMEM_MOVEABLE, std::max<size_t>(bytes.size(), 1))),
          data_(block_ ? GlobalLock(block_) : nullptr), length_(DWORD(bytes.size())) {
        if (data_ && !bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~StreamBlock() {
        if (data_) GlobalUnlock(block_);
        if (block_) GlobalFree(block_);
    }
    StreamBlock(const StreamBlock &) = delete;
    StreamBlock &operator=(const StreamBlock &) = delete;
    const void *data() const { return data_; }
    DWORD length() const { return length_; }

private:
    HGLOBAL block_;
    void *data_;
    DWORD length_;
};

struct Drawing {
    std::string name;                    // as the user named it; "-" for standard input
    const std::vector<uint8_t> *bytes;   // standard input's bytes, or null for a file
};

const char *kNoMemory = "not enough memory for the drawing";

// Each Make* answers an empty string when it wrote `out`, else why not.
std::string Unwritable(const std::string &out) { return out + ": cannot be written"; }

std::string MakeMetafile(const Drawing &d, const std::string &out, ProgressCallback progress) {
    HMETAFILE metafile = nullptr;
    int r;
    if (d.bytes) {
        StreamBlock block(*d.bytes);
        if (!block.data()) return kNoMemory;
        r = readdxftowmfstream(block.data(), block.length(), &metafile, progress, 0);
    } else {
        r = readdxftowmf(d.name.c_str(), &metafile, progress, 0);
    }
    if (r != 1) return qzcli::LastFailureText();
    const std::vector<uint8_t> bytes = PlaceableMetafile(metafile);
    DeleteMetaFile(metafile);
    return !bytes.empty() && WriteFile(out, bytes) ? "" : Unwritable(out);
}

std::string MakeBitmap(const Drawing &d, const std::string &out, bool png,
                       ProgressCallback progress) {
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    int r;
    if (d.bytes) {
        StreamBlock block(*d.bytes);
        if (!block.data()) return kNoMemory;
        r = readdxftoddbstream(block.data(), block.length(), 0, 0, &bitmap, &palette, progress, 0);
    } else {
        r = readdxftoddb(d.name.c_str(), 0, 0, &bitmap, &palette, progress, 0);
    }
    if (r != 1) return qzcli::LastFailureText();
    std::vector<uint8_t> rows;
    const bool read = BitmapRows(bitmap, palette, rows);
    DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
    if (!read) return "the bitmap could not be read back";
#ifdef QZDXF_HAVE_PNG
    if (png) return WritePng(out, rows) ? "" : Unwritable(out);
#else
    (void)png;
#endif
    return WriteFile(out, Bmp(rows)) ? "" : Unwritable(out);
}

std::string MakeDib(const Drawing &d, const std::string &out, bool png, int bits, int dither,
                    ProgressCallback progress) {
    std::string dib;
    if (d.bytes) {
        StreamBlock block(*d.bytes);
        if (!block.data()) return kNoMemory;
        HGLOBAL result = nullptr;
        if (readdxftodibstream(block.data(), block.length(), bits, dither, &result, progress, 0) != 1)
            return qzcli::LastFailureText();
        const void *p = GlobalLock(result);
        if (p) dib.assign(static_cast<const char *>(p), GlobalSize(result));
        GlobalUnlock(result);
        GlobalFree(result);
        if (dib.empty()) return "the picture could not be read back";
    } else if (!qzcli::DrawingToDib(d.name, bits, dither, progress, dib)) {
        return qzcli::LastFailureText();
    }
#ifdef QZDXF_HAVE_PNG
    if (png) {
        const std::vector<uint8_t> rows = qzcli::DibRows24(dib);
        if (rows.size() != size_t(kWidth) * 3 * kHeight) return "the picture could not be read back";
        return WritePng(out, rows) ? "" : Unwritable(out);
    }
#else
    (void)png;
#endif
    return WriteBmp(out, dib) ? "" : Unwritable(out);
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
    "Converts DXF drawings to placeable metafiles (.wmf), to 800 x 600 pictures\n"
    "(.bmp), or to pictures of any size (.png, .svg, .pdf) where the build has\n"
    "cairo (else .png is the 800 x 600 picture too). With one drawing OUT is the\n"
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

// GNU-style: "-o X", "-oX", "--output X", "--output=X"; "--" ends the options.
// Answers -1 to go on, else the exit status.
int ParseConvertOptions(const std::vector<std::string> &args, ConvertOptions &o) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            o.drawings.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                hasValue = true;
            }
        } else if (a.size() > 2) {
            name = a.substr(0, 2);
            value = a.substr(2);
            hasValue = true;
        }
        auto flag = [&](const char *s, const char *l) { return name == s || name == l; };
        const bool takesValue = flag("-o", "--output") || flag("-f", "--format") ||
                                flag("-b", "--bits") || flag("-j", "--jobs") ||
                                qzcli::PictureOptionTakesValue(name);
        if (takesValue && !hasValue) {
            if (i + 1 >= args.size()) return UsageError("option " + name + " needs a value");
            value = args[++i];
        } else if (!takesValue && hasValue) {
            return UsageError("unknown option '" + a + "'");
        }
        long n = 0;
        if (flag("-h", "--help")) {
            std::printf(kConvertUsage, qzcli::kPictureUsage);
            return 0;
        } else if (flag("-o", "--output")) {
            o.out = value;
        } else if (flag("-f", "--format")) {
            o.format = value;
            if (value != "png" && value != "bmp" && value != "wmf" && value != "svg" && value != "pdf")
                return UsageError("--format takes png, svg, pdf, bmp or wmf");
        } else if (flag("-b", "--bits")) {
            if (!ParseCount(value, 1, 24, n) || (n != 1 && n != 4 && n != 8 && n != 24))
                return UsageError("--bits takes 1, 4, 8 or 24");
            o.bits = int(n);
        } else if (flag("-j", "--jobs")) {
            if (!ParseCount(value, 1, 256, n)) return UsageError("--jobs takes a number from 1 to 256");
            o.jobs = unsigned(n);
        } else if (flag("-d", "--dither")) {
            o.dither = 1;
        } else if (flag("-q", "--quiet")) {
            o.quiet = true;
        } else if (name == "--progress") {
            o.progress = true;
        } else if (qzcli::IsPictureOption(name)) {
            const std::string why = qzcli::ParsePictureOption(name, value, o.picture);
            if (!why.empty()) return UsageError(why);
        } else {
            return UsageError("unknown option '" + a + "'");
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

// The drawing's name without its folders and its extension.
std::string BaseName(const std::string &drawing) {
    if (drawing == "-") return "stdin";
    const size_t slash = drawing.find_last_of("/\\");
    std::string base = slash == std::string::npos ? drawing : drawing.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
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

// Where each drawing goes: OUT itself for one drawing (unless it is a
// folder), else OUT with {name} replaced, else a file in the folder OUT.
int PlanOutputs(const ConvertOptions &o, std::vector<std::string> &outs) {
    const bool pattern = o.out.find("{name}") != std::string::npos;
    const bool folder = !pattern && (IsFolder(o.out) || o.out.back() == '/');
    if (!pattern && !folder && o.drawings.size() > 1)
        return UsageError("with many drawings, -o names a folder or a pattern with {name}");
#ifdef QZDXF_HAVE_PNG
    const std::string ext = o.format.empty() ? "png" : o.format;
#else
    const std::string ext = o.format.empty() ? "bmp" : o.format;
#endif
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
#ifndef QZDXF_HAVE_PNG
        if (e == "png") return UsageError(out + ": this build writes no PNG files; use .bmp");
#endif
    }
    if (folder && !IsFolder(o.out) && MKDIR(o.out.c_str()) != 0)
        return UsageError("cannot make the folder " + o.out);
    for (const std::string &out : outs) {
        if (!FolderWritable(out)) return UsageError(out + ": its folder does not exist or cannot be written");
    }
    return -1;
}

std::string ConvertOne(const Drawing &d, const std::string &out, const ConvertOptions &o) {
    const ProgressCallback progress = qzcli::ProgressReporter();
    const std::string ext = Extension(out);
    if (qzcli::DrawsPicture(o.picture, ext, o.bits))
        return qzcli::MakePicture(d.name, d.bytes, out, ext, o.picture, progress);
    if (ext == "wmf") return MakeMetafile(d, out, progress);
    if (o.bits >= 0) return MakeDib(d, out, ext == "png", o.bits, o.dither, progress);
    return MakeBitmap(d, out, ext == "png", progress);
}

bool ReadStandardInput(std::vector<uint8_t> &bytes) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) {
        if (bytes.size() + got > 0x7FFFFFFF) return false;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return !std::ferror(stdin);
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
    if (readsInput && !ReadStandardInput(input)) {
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
            const Drawing d{o.drawings[i], o.drawings[i] == "-" ? &input : nullptr};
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
