// `qzdxf thumbnail -s SIZE INPUT OUTPUT`: the drawing fitted into a square
// of SIZE pixels, on white, anti-aliased, as a PNG whose longer side is SIZE
// and whose shape follows the drawing.
//
// The method: the library draws the modern entity set into a SIZE x SIZE
// page, the drawing fitted with a 1% margin and centred; the white bands
// the fit leaves on the drawing's short axis are then cut off, keeping the
// margin around what was drawn, so the picture takes the drawing's aspect
// ratio. A file manager waits for thumbnails, so drawing is bounded in time:
// at each progress report (one per twentieth of the entities) the time
// spent drawing is checked, and once it passes the budget the pass stops
// and the picture drawn so far is written. There is no progress bar.
#include "cli/thumbnail_command.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/failure_text.h"
#include "cli/options.h"
#include "qzdxf.h"
#if defined(QZDXF_HAVE_CAIRO) && defined(QZDXF_HAVE_PNG)
#include <png.h>

#include "qzdxf/picture.h"
#define QZDXF_THUMBNAILS 1
#endif

namespace {

constexpr int kMaxSize = 4096;
constexpr int kDefaultBudgetMs = 500;

const char *kThumbnailUsage =
    "usage: qzdxf thumbnail [-s SIZE] [--budget MS] INPUT OUTPUT\n"
    "\n"
    "Writes a PNG picture of the drawing INPUT to OUTPUT, its longer side SIZE\n"
    "pixels (default 256, at most 4096), on white, without a progress bar. A\n"
    "drawing that takes longer than the budget to draw (default 500 ms) is\n"
    "written as far as it was drawn.\n"
    "\n"
    "options:\n"
    "  -s, --size SIZE   the longer side in pixels\n"
    "  --budget MS       milliseconds of drawing before the picture is cut short\n"
    "  -h, --help        show this help\n"
    "\n"
    "Exit status: 0 when the thumbnail was written, 1 when the drawing could\n"
    "not be read or the file not written, 2 for a usage error.\n";

int UsageError(const std::string &why) {
    std::fprintf(stderr, "qzdxf thumbnail: %s\n%s", why.c_str(), kThumbnailUsage);
    return 2;
}

bool ParseWhole(const std::string &text, int low, int high, int &out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const int v = std::atoi(text.c_str());
    if (v < low || v > high) return false;
    out = v;
    return true;
}

#ifdef QZDXF_THUMBNAILS

// The drawing pass's clock: started at its first progress report, it asks
// the pass to stop once the budget is spent. The library's callback carries
// no context, and a thumbnail run draws one picture, so the state is the
// process's.
struct DrawingClock {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    std::chrono::milliseconds budget{kDefaultBudgetMs};
    bool cutShort = false;
};
DrawingClock drawingClock;

short __cdecl WithinBudget(int) {
    const auto now = std::chrono::steady_clock::now();
    if (!drawingClock.started) {
        drawingClock.start = now;
        drawingClock.started = true;
        return 1;
    }
    if (now - drawingClock.start <= drawingClock.budget) return 1;
    drawingClock.cutShort = true;
    return 0;
}

struct Rgba {
    std::vector<uint8_t> pixels;  // RGBA rows, top row first
    int width = 0;
    int height = 0;
};

bool ReadPng(const std::string &path, Rgba &picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    picture.width = int(image.width);
    picture.height = int(image.height);
    const bool ok = png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WritePngRegion(const std::string &path, const Rgba &picture, int left, int top, int width,
                    int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t *from = &picture.pixels[(size_t(top + y) * size_t(picture.width) + size_t(left + x)) * 4];
            std::memcpy(&rgb[(size_t(y) * size_t(width) + size_t(x)) * 3], from, 3);
        }
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool IsWhite(const uint8_t *p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The smallest box holding every pixel that is not white, widened by the
// margin and kept inside the picture; the whole picture when all is white.
void InkBox(const Rgba &picture, int margin, int &left, int &top, int &right, int &bottom) {
    left = picture.width;
    top = picture.height;
    right = -1;
    bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (IsWhite(&picture.pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) {
        left = top = 0;
        right = picture.width - 1;
        bottom = picture.height - 1;
        return;
    }
    left = std::max(0, left - margin);
    top = std::max(0, top - margin);
    right = std::min(picture.width - 1, right + margin);
    bottom = std::min(picture.height - 1, bottom + margin);
}

// Cuts the white bands the square page left beside the drawing.
bool TrimToDrawing(const std::string &path, int margin) {
    Rgba picture;
    if (!ReadPng(path, picture)) return false;
    int left, top, right, bottom;
    InkBox(picture, margin, left, top, right, bottom);
    // The drawing fills the page along its longer axis, whatever its ink
    // reaches there: only the short axis is cut, so the longer side stays
    // the size asked for.
    if (right - left >= bottom - top) {
        left = 0;
        right = picture.width - 1;
    } else {
        top = 0;
        bottom = picture.height - 1;
    }
    if (left == 0 && top == 0 && right == picture.width - 1 && bottom == picture.height - 1)
        return true;
    return WritePngRegion(path, picture, left, top, right - left + 1, bottom - top + 1);
}

int MakeThumbnail(const std::string &input, const std::string &output, int size) {
    QzdxfPictureRequest request{};
    request.size = sizeof request;
    request.format = QZDXF_PICTURE_PNG;
    request.width = size;
    request.height = size;
    request.background = 0xFFFFFF;
    request.entities = QZDXF_ENTITIES_MODERN;
    const int result = WriteDxfPicture(input.c_str(), nullptr, 0, &request, output.c_str(), WithinBudget);
    if (result == -1) {
        std::fprintf(stderr, "qzdxf thumbnail: %s: %s\n", input.c_str(), qzcli::LastFailureText().c_str());
        return 1;
    }
    if (result != 1) {
        std::fprintf(stderr, "qzdxf thumbnail: %s: %s\n", output.c_str(),
                     result == QZDXF_PICTURE_NO_MEMORY ? "not enough memory" : "cannot be written");
        return 1;
    }
    // The library's margin: 1% of the longer side.
    const int margin = int(size * 0.01 + 0.5);
    if (!TrimToDrawing(output, margin)) {
        std::fprintf(stderr, "qzdxf thumbnail: %s: cannot be rewritten\n", output.c_str());
        return 1;
    }
    return 0;
}

#endif  // QZDXF_THUMBNAILS

}  // namespace

int RunThumbnailCommand(const std::vector<std::string> &args) {
    static const std::vector<qzcli::OptionRule> kOptions = {
        {"-h", "--help", false}, {"-s", "--size", true}, {nullptr, "--budget", true}};
    qzcli::CommandLine line;
    std::string why;
    if (!qzcli::ReadCommandLine(args, kOptions, line, why)) return UsageError(why);
    int size = 256, budget = kDefaultBudgetMs;
    for (const auto &o : line.options) {
        if (qzcli::Is(o, "--help")) {
            std::fputs(kThumbnailUsage, stdout);
            return 0;
        }
        if (qzcli::Is(o, "--size") && !ParseWhole(o.value, 1, kMaxSize, size))
            return UsageError("the size must be a whole number from 1 to 4096");
        if (qzcli::Is(o, "--budget") && !ParseWhole(o.value, 1, 600000, budget))
            return UsageError("the budget must be a whole number of milliseconds from 1 to 600000");
    }
    if (line.operands.size() != 2) return UsageError("needs an INPUT and an OUTPUT");
#ifdef QZDXF_THUMBNAILS
    drawingClock.budget = std::chrono::milliseconds(budget);
    return MakeThumbnail(line.operands[0], line.operands[1], size);
#else
    std::fprintf(stderr, "qzdxf thumbnail: this build cannot draw pictures (it lacks cairo)\n");
    return 1;
#endif
}
