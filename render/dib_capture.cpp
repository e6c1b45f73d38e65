// Capturing the bitmap into a packed DIB is not built yet: it reports that
// the bits could not be copied, so the DIB exports answer -1 and hand
// nothing out.
#include "interface/stages.h"

namespace qz {

int DdbToPackedDib(HBITMAP, HPALETTE, int16_t, int16_t, HGLOBAL *, int16_t, PALETTEENTRY *,
                   int16_t, ProgressCallback) {
    return -100;
}

}  // namespace qz
