// The picture files the tool reads and writes: BMP files (a packed DIB
// behind a 14-byte file header, or 24-bit rows), PNG files and placeable
// Windows metafiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qzdxf.h"

namespace qzcli {

bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);

// The packed DIB of a BMP file: everything after the file header. The
// pixels must follow the colour table directly, as in the files this tool
// writes. False with the reason ("cannot be opened", ...) otherwise.
bool ReadBmp(const std::string &path, std::string &dib, std::string &why);
// A packed DIB's header, table and rows as a BMP file (spare bytes at the
// end of the block are left out).
bool WriteBmp(const std::string &path, const std::string &dib);
bool WriteBmp(const std::string &path, const void *dib, size_t size);
// 24-bit rows, bottom row first, each padded to 4 bytes, as a BMP file.
bool WriteBmp24(const std::string &path, const std::vector<uint8_t> &rows, int width, int height);

// Whether this build writes PNG files (it needs libpng).
bool CanWritePng();
// 24-bit rows as above, as an RGB PNG file, deflated at zlib's level
// (0 to 9), or libpng's default for -1.
bool WritePng(const std::string &path, const std::vector<uint8_t> &rows, int width, int height, int level = -1);

// The metafile's bytes behind a placeable header, which other programs need
// to open it at a sensible size: its bounding box is the metafile's window
// and the units per inch make the longer side 8 inches. Empty when the
// metafile's bytes cannot be had.
std::vector<uint8_t> PlaceableMetafile(HMETAFILE metafile);

}  // namespace qzcli
