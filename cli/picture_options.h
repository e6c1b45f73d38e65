// The options of `qzdxf convert` for pictures of any size (PNG, SVG, PDF
// through the library's cairo output) and the conversion that uses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace qzcli {

struct PictureOptions {
    int width = 0;            // pixels, 0 when not given
    int height = 0;
    double dpi = 0;           // 0: the library's 96
    double paperWidth = 0;    // millimetres, 0 for none
    double paperHeight = 0;
    uint32_t background = 0xFFFFFF;
    bool transparent = false;
    double lineWidth = 0;     // pixels, 0: 1
    bool classic = false;     // the classic 800 x 600 GDI picture
};

// Whether this build writes pictures through cairo.
bool BuildHasPictures();

// Whether name is one of the picture options, and whether it takes a value.
bool IsPictureOption(const std::string &name);
bool PictureOptionTakesValue(const std::string &name);

// Reads one option into o; answers why the value is refused, or "".
std::string ParsePictureOption(const std::string &name, const std::string &value, PictureOptions &o);

// Why the options cannot work together or with an output of this
// extension, or "".
std::string CheckPictureRequest(const PictureOptions &o, const std::string &extension, int bits);

// Whether an output of this extension is drawn through the picture output.
bool DrawsPicture(const PictureOptions &o, const std::string &extension, int bits);

// Writes the picture; answers "" or why not. The drawing comes from its
// file, or from bytes when they are given (standard input).
std::string MakePicture(const std::string &drawing, const std::vector<uint8_t> *bytes,
                        const std::string &out, const std::string &extension,
                        const PictureOptions &o, ProgressCallback progress);

extern const char *const kPictureUsage;

}  // namespace qzcli
