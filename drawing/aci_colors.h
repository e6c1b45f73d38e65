// The 256 colours of the AutoCAD Color Index, the only colour source of the
// renderer and of the 8-bit palette.
#pragma once

#include <array>
#include <cstdint>

#include "platform/win32.h"

namespace qz {


using AciColorTable = std::array<COLORREF, 256>;

// Indexed by colour number; COLORREF is 0x00BBGGRR.
extern const AciColorTable kAciColors;

// Writes every colour as blue, green, red, 0.
void CopyAciPalette(RGBQUAD *out256);

}  // namespace qz
