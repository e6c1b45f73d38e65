// Internal steps of the bit-depth conversions that the exports chain.
#pragma once

#include "platform/win32.h"

namespace qz {

// The upward steps: a new DIB, or null for a null handle, a header they do
// not take, or no memory. The source is never changed.
HGLOBAL Dib1To4(HGLOBAL dib);
HGLOBAL Dib4To8(HGLOBAL dib);
HGLOBAL Dib8To24(HGLOBAL dib);

// A new movable block with the same bytes as the given one (its whole
// GlobalSize), or null.
HGLOBAL CopyGlobalBlock(HGLOBAL block);

// Turns a 24-bit DIB into a new 1-bit black-and-white DIB. The source's
// pixels serve as the error buffer and are changed; the source stays the
// caller's.
HGLOBAL Dib24ToMono(HGLOBAL dib24);

}  // namespace qz
