// Rendering stages not yet built: each reports failure, so the pipeline
// answers -1 and hands nothing out.
#include "interface/stages.h"

namespace qz {

int RenderDescriptor(TDXF &, HGLOBAL, HMETAFILE *, int32_t *) { return -1; }
int MetafileToDdb(TDXF &, HMETAFILE, int16_t, int16_t, HBITMAP *, HPALETTE *) { return -1; }
int DdbToPackedDib(HBITMAP, HPALETTE, int16_t, int16_t, HGLOBAL *, int16_t, PALETTEENTRY *,
                   int16_t, ProgressCallback) {
    return -100;
}

}  // namespace qz
