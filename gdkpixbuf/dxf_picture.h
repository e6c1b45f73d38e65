// A drawing's bytes turned into a GdkPixbuf: parsed, sized through the
// host's size function, drawn anti-aliased on white and copied out.
#pragma once

// The library's Win32 names first: glib then keeps their TRUE and FALSE.
#include "gdkpixbuf/gathered_bytes.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qzpixbuf {

// Asks the host for the picture's size: the callback receives the natural
// size (longer side kDefaultLongSide, the drawing's aspect ratio) and may
// change it; 0 for either side means the host wants no picture.
struct SizeRequest {
    void (*choose)(int *width, int *height, void *user) = nullptr;
    void *user = nullptr;
};

inline constexpr int kDefaultLongSide = 1600;

// The picture of the drawing, or null with *error set (GDK_PIXBUF_ERROR
// domain: UNKNOWN_TYPE for bytes that are no DXF, CORRUPT_IMAGE with the
// library's text and DXF line for a drawing it cannot read,
// INSUFFICIENT_MEMORY, FAILED when the host asked for no picture).
GdkPixbuf *PictureOfDrawing(const GatheredBytes &bytes, const SizeRequest &size, GError **error);

}  // namespace qzpixbuf
