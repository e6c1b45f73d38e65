// Picture options: sizes in pixels, paper sizes in millimetres (A0 to A5,
// Letter, Legal, Tabloid), backgrounds by name or #RRGGBB. Every value is
// checked here, so that a mistaken request is a usage error (exit status
// 2) before any drawing is read.
#include "cli/picture_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli/failure_text.h"

#ifdef QZDXF_HAVE_CAIRO
#include "qzdxf/picture.h"
#endif

namespace qzcli {
namespace {

// Sizes are portrait, with width the shorter side. They are copied into the options as given.
struct Paper {
    const char *name;
    double width, height;  // millimetres
};

// Names are lower case, and --paper lowercases its value before comparing, so "A4" and "Letter"
// match.
constexpr Paper kPapers[] = {
    {"a0", 841, 1189}, {"a1", 594, 841},   {"a2", 420, 594},     {"a3", 297, 420},
    {"a4", 210, 297},  {"a5", 148, 210},   {"letter", 215.9, 279.4},
    {"legal", 215.9, 355.6}, {"tabloid", 279.4, 431.8},
};

// Goes through unsigned char, so bytes above 127 never reach tolower as negative values.
std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A decimal number, all of the text, finite, within [low, high].
bool ParseNumber(const std::string &text, double low, double high, double &value) {
    // Texts over 32 characters are refused outright. strtod takes exponents, so "1e3" gives 1000,
    // while "12px" stops at 'p' and fails. Both bounds are inclusive.
    if (text.empty() || text.size() > 32) return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value) && value >= low && value <= high;
}

// Digits only, so no sign and no spaces. Nine digits at most keep the value below 10^9, within an
// int, before the range check; "007" gives 7.
bool ParseWhole(const std::string &text, int low, int high, int &value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    value = int(v);
    return true;
}

// A scale "A:B" (1:50, 2:1): both parts numbers above 0, their ratio
// within what the library draws.
bool ParseScale(const std::string &text, double &scale) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    double a, b;
    if (!ParseNumber(text.substr(0, colon), 0, 1e9, a) || !ParseNumber(text.substr(colon + 1), 0, 1e9, b))
        return false;
    // ParseNumber lets each part be 0, so these tests refuse "0:5". "1:50" gives 0.02 and "2:1"
    // gives 2. "1:1000000000" gives exactly 1e-9, the smallest ratio allowed.
    if (!(a > 0) || !(b > 0) || a / b < 1e-9 || a / b > 1e6) return false;
    scale = a / b;
    return true;
}

bool ParseColour(const std::string &text, PictureOptions &o) {
    const std::string t = Lower(text);
    // Cleared first, so a later --background=white undoes an earlier transparent. When transparent
    // is chosen, background keeps its earlier value. "#FF8000" gives 0xFF8000.
    o.transparent = false;
    if (t == "white") o.background = 0xFFFFFF;
    else if (t == "black") o.background = 0x000000;
    else if (t == "transparent") o.transparent = true;
    else if (t.size() == 7 && t[0] == '#' && std::strspn(t.c_str() + 1, "0123456789abcdef") == 6)
        o.background = uint32_t(std::strtoul(t.c_str() + 1, nullptr, 16));
    else
        return false;
    return true;
}

}  // namespace

const char *const kPictureUsage =
    "pictures (.png, .svg, .pdf; anti-aliased, the drawing's aspect ratio kept):\n"
    "      --width=PIXELS   picture width, 1 to 32767; alone, the height follows\n"
    "      --height=PIXELS  picture height; with neither, the longer side is 1600\n"
    "      --paper=SIZE     fit the drawing on A0..A5, Letter, Legal or Tabloid\n"
    "                       with 10 mm margins (a PDF page; PNG and SVG at --dpi)\n"
    "      --scale=1:N      draw at 1:N (2:1 enlarges), one drawing unit taken as\n"
    "                       1 mm: centred on --paper, else on a page just big\n"
    "                       enough with 10 mm margins\n"
    "      --dpi=N          pixels per inch (default 96): paper sizes in pixels,\n"
    "                       and the PDF page of a picture sized in pixels\n"
    "      --background=B   white (default), black, transparent or #RRGGBB; on\n"
    "                       a light background colour 7 draws black\n"
    "      --line-width=PX  width of the drawing's lines in pixels (default 1)\n"
    "      --lineweights    lines as wide as the drawing's lineweights say (at\n"
    "                       --dpi; thinner ones keep --line-width)\n"
    "      --png-level=N    PNG compression, 0 (none, fastest) to 9 (smallest);\n"
    "                       default 2, rows unfiltered (bitmaps: libpng's 6)\n"
    "\n"
    "bitmaps and metafiles (.bmp, .wmf, and .png with --bits; the modern entity\n"
    "set, the drawing's aspect ratio kept):\n"
    "      --width, --height  the bitmap's size (default 800 x 600); alone, the\n"
    "                       other side follows the drawing\n"
    "      --background=B   white (default) or black\n"
    "      --stretch        stretch the drawing over the whole bitmap\n"
    "      --classic        exactly the classic exports' picture: the classic\n"
    "                       entity set stretched over 800 x 600 on black\n";

// Fixed at build time by QZDXF_HAVE_CAIRO. SVG, PDF and drawn PNG pictures need it.
bool BuildHasPictures() {
#ifdef QZDXF_HAVE_CAIRO
    return true;
#else
    return false;
#endif
}

// None of these has a short name, so only the "--name value" and "--name=value" forms match.
const std::vector<OptionRule> kPictureOptionRules = {
    {nullptr, "--classic", false}, {nullptr, "--width", true},      {nullptr, "--height", true},
    {nullptr, "--dpi", true},      {nullptr, "--paper", true},      {nullptr, "--scale", true},
    {nullptr, "--background", true},
    {nullptr, "--line-width", true}, {nullptr, "--stretch", false}, {nullptr, "--lineweights", false},
    {nullptr, "--png-level", true},
};

// Returns an empty text on success, else the message for a usage error. A name not listed here
// falls through and also returns an empty text.
std::string ParsePictureOption(const std::string &name, const std::string &value, PictureOptions &o) {
    if (name == "--classic") {
        o.classic = true;
    } else if (name == "--stretch") {
        o.stretch = true;
    } else if (name == "--lineweights") {
        o.lineWeights = true;
    } else if (name == "--width") {
        if (!ParseWhole(value, 1, 32767, o.width)) return "--width takes a number of pixels from 1 to 32767";
    } else if (name == "--height") {
        if (!ParseWhole(value, 1, 32767, o.height)) return "--height takes a number of pixels from 1 to 32767";
    } else if (name == "--dpi") {
        if (!ParseNumber(value, 1, 10000, o.dpi)) return "--dpi takes a number from 1 to 10000";
    } else if (name == "--line-width") {
        if (!ParseNumber(value, 0.01, 1000, o.lineWidth)) return "--line-width takes pixels from 0.01 to 1000";
    } else if (name == "--png-level") {
        if (!ParseWhole(value, 0, 9, o.pngLevel)) return "--png-level takes a number from 0 to 9";
    } else if (name == "--scale") {
        if (!ParseScale(value, o.scale))
            return "--scale takes 1:N with N a number above 0 (1:50, 1:2.5, 2:1), at most 1:1000000000";
    } else if (name == "--background") {
        if (!ParseColour(value, o)) return "--background takes white, black, transparent or #RRGGBB";
    } else if (name == "--paper") {
        // A later --paper replaces an earlier one, and both sides are set together.
        const std::string wanted = Lower(value);
        for (const Paper &p : kPapers) {
            if (wanted == p.name) {
                o.paperWidth = p.width;
                o.paperHeight = p.height;
                return "";
            }
        }
        return "unknown paper size '" + value + "' (A0 to A5, Letter, Legal, Tabloid)";
    }
    return "";
}

// SVG and PDF always take the picture path. PNG takes it only when cairo is built in, --classic is
// off and no bit depth was asked (bits below 0). Every other case, .bmp and .wmf among them, goes
// to ConvertDxf.
bool DrawsPicture(const PictureOptions &o, const std::string &extension, int bits) {
    if (extension == "svg" || extension == "pdf") return true;
    return extension == "png" && BuildHasPictures() && !o.classic && bits < 0;
}

std::string CheckPictureRequest(const PictureOptions &o, const std::string &extension, int bits) {
    const bool vector = extension == "svg" || extension == "pdf";
    // Any pngLevel of 0 or above counts as given here.
    if (o.pngLevel >= 0 && extension != "png") return "--png-level applies to .png files";
    if (vector && !BuildHasPictures())
        return "this build writes no " + Lower(extension) + " files (it was built without cairo)";
    if (vector && o.classic) return "--classic pictures are .png, .bmp or .wmf";
    if (vector && bits >= 0) return "--bits applies to .png and .bmp pictures";
    // True when any option other than --classic and --png-level has moved from 0, or the
    // background from 0xFFFFFF. For example, --classic with --background=black fails here.
    const bool sized = o.width || o.height || o.dpi != 0 || o.paperWidth != 0 || o.scale != 0 || o.lineWidth != 0 ||
                       o.lineWeights ||
                       o.transparent || o.background != 0xFFFFFF || o.stretch;
    if (o.classic && sized)
        return "--classic is the classic 800 x 600 picture; it takes no --width, --height, "
               "--background, --stretch or picture option";
    if (!DrawsPicture(o, extension, bits)) {
        // A metafile, bitmap or DIB: ConvertDxf's request.
        if (o.dpi != 0 || o.paperWidth != 0 || o.scale != 0 || o.lineWidth != 0 || o.lineWeights || o.transparent)
            return "--paper, --scale, --dpi, --line-width, --lineweights and transparent backgrounds apply to "
                   ".png, .svg and .pdf pictures (not with --bits)";
        // White (0xFFFFFF) and black (0) are the only colours accepted: #000000 passes and #FF0000
        // fails.
        if (o.background != 0xFFFFFF && o.background != 0)
            return "the background of a bitmap or metafile is white or black";
        if (extension == "wmf" && (o.width || o.height || o.stretch))
            return "a metafile has no pixel size: --width, --height and --stretch apply to bitmaps";
        // The product is taken in double so that large sides cannot overflow int. 2^26 is
        // 67108864, so 8192 x 8192 passes and 8193 x 8192 fails.
        if (double(o.width) * o.height > double(1L << 26))
            return "--width times --height is more than 2^26 pixels for a bitmap";
        return "";
    }
    if (o.stretch) return "--stretch applies to bitmaps (.bmp, and .png with --bits)";
    if (o.paperWidth != 0 && (o.width != 0 || o.height != 0))
        return "--paper and --width/--height cannot be given together";
    if (o.scale != 0 && (o.width != 0 || o.height != 0))
        return "--scale and --width/--height cannot be given together";
    // The picture limit is 2^28 (268435456) pixels and is checked only when both sides are given.
    if (o.width != 0 && o.height != 0 && double(o.width) * o.height > double(1 << 28))
        return "--width times --height is more than 2^28 pixels";
    return "";
}

std::string MakePicture(const DrawingInput &d, const std::string &out, const std::string &extension,
                        const PictureOptions &o, ProgressCallback progress) {
#ifdef QZDXF_HAVE_CAIRO
    QzdxfPictureRequest r{};
    r.size = sizeof r;
    // Any extension other than svg and pdf is drawn as PNG.
    r.format = extension == "svg"   ? QZDXF_PICTURE_SVG
               : extension == "pdf" ? QZDXF_PICTURE_PDF
                                    : QZDXF_PICTURE_PNG;
    r.width = o.width;
    r.height = o.height;
    r.paperWidth = o.paperWidth;
    r.paperHeight = o.paperHeight;
    r.scale = o.scale;
    // The request's 0 is the library's choice and -1 no compression.
    r.pngLevel = o.pngLevel < 0 ? 0 : o.pngLevel == 0 ? -1 : o.pngLevel;
    r.dpi = o.dpi;
    r.background = o.background;
    r.transparent = o.transparent ? 1 : 0;
    r.lineWidth = o.lineWidth;
    r.lineWeights = o.lineWeights ? 1 : 0;
    r.entities = QZDXF_ENTITIES_MODERN;
    // A status of 1 means written. The named failures get their own message; any other status
    // falls back to the library's last error, with its DXF line.
    switch (d.ToPicture(r, out.c_str(), progress)) {
        case 1: return "";
        case QZDXF_PICTURE_CANNOT_WRITE: return out + ": cannot be written";
        case QZDXF_PICTURE_BAD_REQUEST:
            return extension == "png" ? "the picture's page is too large for a PNG (at most 32767 pixels a side)"
                                      : "the picture's page is too large (at most 20000 inches a side)";
        case QZDXF_PICTURE_NO_MEMORY: return "not enough memory for a picture of that size";
        default: return LastFailureText();
    }
#else
    (void)d, (void)out, (void)extension, (void)o, (void)progress;
    // Without cairo every picture request ends with this text.
    return "this build writes no pictures through cairo";
#endif
}

}  // namespace qzcli
