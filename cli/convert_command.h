// `qzdxf convert DRAWING -o OUT [--progress]`: the drawing as a metafile
// (.wmf) or as the 800 x 600 bitmap (.png, .bmp).
#pragma once

#include <string>
#include <vector>

int RunConvertCommand(const std::vector<std::string> &args);
