// `qzdxf dib IN -o OUT OPERATION`: runs one DIB export over a BMP file.
#pragma once

#include <string>
#include <vector>

int RunDibCommand(const std::vector<std::string> &args);
