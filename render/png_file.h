// Writing a cairo picture as a PNG file.
//
// A PNG's image data is its rows, each led by a filter byte, deflated as
// one zlib stream and cut into IDAT chunks. libpng writes the file: the
// signature, the header and every chunk with its checksum. The deflating
// is libdeflate's, which compresses a whole buffer at once about twice as
// fast as zlib's streaming at the low levels, into slightly smaller streams
// (a 1600 x 1152 picture of a drawing: 29 against 51 ms at level 2, and
// 1.755 against 1.795 MB).
//
// The rows go unfiltered: a picture of a drawing is mostly flat
// background, which deflates as well without filters, and choosing the
// best filter for each row takes several times as long as the deflating.
//
// Rows are packed over cairo's own pixels where they fit. An RGB row of w
// pixels takes 3w + 1 bytes where cairo's takes 4w, so packing front to
// back, reading each pixel before its bytes are written, never overtakes
// what is still to be read: the picture is not held twice. An RGBA row
// takes 4w + 1 bytes and is packed into a buffer of its own. The
// compressed stream is written into a buffer of its worst-case size, of
// which only the pages written take memory.
#pragma once

#include <cairo.h>

namespace qz {

// Writes an ARGB32 image to `path`: RGB, or RGBA with straight alpha when
// `alpha`, deflated at `level` (0, stored, to 9). The image's pixels are
// used up. False when the file cannot be written or memory runs out.
bool WritePng(cairo_surface_t *image, const char *path, bool alpha, int level);

}  // namespace qz
