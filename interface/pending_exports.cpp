// DIB exports whose subsystems are not built yet: they answer their failure
// status (null or -102) and touch nothing. Each moves to its own subsystem
// as that lands.
#include "qzdxf.h"

extern "C" {

QZDXF_API int WINAPI GetPalette(HPALETTE, PALETTEENTRY *) { return 0; }
QZDXF_API int WINAPI ConvertDib(BITMAPINFOHEADER *, int, int, int, int, PALETTEENTRY *, int,
                                ProgressCallback) {
    return -102;
}
QZDXF_API int WINAPI ConvertDib2(HGLOBAL, HGLOBAL *, int, int, int, int, ProgressCallback) {
    return -102;
}

}  // extern "C"
