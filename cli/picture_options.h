// The options of `qzdxf convert` for pictures of any size (PNG, SVG, PDF
// through the library's cairo output) and the conversion that uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/drawing_input.h"
#include "cli/options.h"
#include "qzdxf.h"

namespace qzcli {

struct PictureOptions {
    int width = 0;            // pixels, 0 when not given
    int height = 0;
    double dpi = 0;           // 0: the library's 96
    double paperWidth = 0;    // millimetres, 0 for none
    double paperHeight = 0;
    double scale = 0;         // page millimetres per drawing unit (1:N is 1/N), 0: fitted
    uint32_t background = 0xFFFFFF;
    bool transparent = false;
    double lineWidth = 0;     // pixels, 0: 1
    bool lineWeights = false; // the drawing's lineweights as line widths
    bool classic = false;     // the classic 800 x 600 GDI picture
    bool stretch = false;     // bitmaps: fill the picture, the aspect ratio lost
    int pngLevel = -1;        // zlib's level 0..9 for PNG files, -1 when not given
};

// Whether this build writes pictures through cairo.
bool BuildHasPictures();

// The picture options, for the command-line reader (all by long name).
extern const std::vector<OptionRule> kPictureOptionRules;

// Reads one option, named by its long name, into o; answers why the value
// is refused, or "" (also for a name that is no picture option).
std::string ParsePictureOption(const std::string &name, const std::string &value, PictureOptions &o);

// Why the options cannot work together or with an output of this
// extension, or "".
std::string CheckPictureRequest(const PictureOptions &o, const std::string &extension, int bits);

// Whether an output of this extension is drawn through the picture output.
bool DrawsPicture(const PictureOptions &o, const std::string &extension, int bits);

// Writes the picture; answers "" or why not.
std::string MakePicture(const DrawingInput &d, const std::string &out, const std::string &extension,
                        const PictureOptions &o, ProgressCallback progress);

extern const char *const kPictureUsage;

}  // namespace qzcli
