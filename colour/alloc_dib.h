// New DIB blocks for the colour reduction results.
#pragma once

#include "platform/win32.h"

namespace qz {

// A zero-filled movable DIB able to hold `colors` colours: up to 16 gives
// 4 bits and a 16-entry table, up to 256 gives 8 bits and 256 entries,
// more gives 24 bits and no table. Only biSize, width, height, planes and
// bit count are set; the block has 32 spare bytes at its end. Unlocked, or
// null when the block cannot be made.
HGLOBAL AllocDib(long colors, long width, long height);

}  // namespace qz
