// `qzdxf dib IN -o OUT OPERATION`: runs one DIB export over a BMP file.
#pragma once

#include <string>
#include <vector>

int RunDibCommand(const std::vector<std::string> &args);

// Writes a packed DIB's header, table and rows as a BMP file.
bool WriteBmp(const std::string &path, const std::string &dib);
