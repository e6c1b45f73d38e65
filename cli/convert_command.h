// `qzdxf convert DRAWING... -o OUT`: see the command's --help.
// (.wmf) or as the 800 x 600 bitmap (.png, .bmp).
#pragma once

#include <string>
#include <vector>

int RunConvertCommand(const std::vector<std::string> &args);
