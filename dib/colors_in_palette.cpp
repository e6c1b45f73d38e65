// How many colour-table entries a DIB header implies, for hosts that hold
// a locked DIB and want to find its pixels.
#include "dib/packed_dib.h"
#include "qzdxf.h"

extern "C" QZDXF_API DWORD WINAPI GetColorsInPalette(const BITMAPINFOHEADER *header) {
    if (IsBadReadPtr(header, qz::kDibHeaderSize)) return 0;
    return qz::ColorCountOf(*header);
}
