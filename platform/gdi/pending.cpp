// The GDI calls the pipeline makes before the graphics module exists:
// nothing can have been created, so there is nothing to delete or read.
#include "platform/win32.h"

extern "C" {

BOOL DeleteMetaFile(HMETAFILE) { return FALSE; }
BOOL DeleteObject(HGDIOBJ) { return FALSE; }
UINT GetPaletteEntries(HPALETTE, UINT, UINT, LPPALETTEENTRY) { return 0; }

}  // extern "C"
