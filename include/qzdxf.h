/*
 * qzdxf: DXF drawings to pictures, and colour utilities for packed DIBs.
 *
 * The one public header. On Windows it declares the exports of
 * QZDXF32.DLL over <windows.h>; elsewhere it brings in the library's own
 * subset of the Win32 API (qzdxf/win32.h), which a host uses to hold and
 * release what the library hands back (global memory blocks, metafiles,
 * bitmaps, palettes).
 *
 * Every export uses the standard calling convention. Arguments documented
 * as 16-bit travel in 32-bit slots and only their low 16 bits are read;
 * 16-bit results come back sign-extended in an int.
 */
#ifndef QZDXF_H
#define QZDXF_H

#ifdef _WIN32
#include <windows.h>
#else
#include "qzdxf/win32.h"
#endif
#include "qzdxf/errors.h"

#if defined(QZDXF_BUILDING) && !defined(_WIN32)
#define QZDXF_API __attribute__((visibility("default")))
#else
#define QZDXF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A host's progress report: percent 0..100; answering 0 asks the library
 * to stop. Called with the C calling convention. */
typedef short(__cdecl *ProgressCallback)(int percent);

/* 1 */ QZDXF_API int WINAPI InitDLL(int value, const char *text);

/* 2..5: file forms. showErrors, bitsPerPixel and dither are 16-bit. */
/* 2 */ QZDXF_API int WINAPI readdxftowmf(const char *path, HMETAFILE *metafileOut,
                                          ProgressCallback progress, int showErrors);
/* 3 */ QZDXF_API int WINAPI readdxftoddb(const char *path, int unused1, int unused2,
                                          HBITMAP *bitmapOut, HPALETTE *paletteInOut,
                                          ProgressCallback progress, int showErrors);
/* 4 */ QZDXF_API int WINAPI readdxftodib(const char *path, int bitsPerPixel, int dither,
                                          HGLOBAL *dibOut, ProgressCallback progress,
                                          int showErrors);
/* 5 */ QZDXF_API int WINAPI getdxfinfo(const char *path, short *widthOut, short *heightOut,
                                        short *bitsOut);

/* 6..9: stream forms. data is the locked first byte of a global block. */
/* 6 */ QZDXF_API int WINAPI readdxftowmfstream(const void *data, DWORD length,
                                                HMETAFILE *metafileOut,
                                                ProgressCallback progress, int showErrors);
/* 7 */ QZDXF_API int WINAPI readdxftoddbstream(const void *data, DWORD length, int unused1,
                                                int unused2, HBITMAP *bitmapOut,
                                                HPALETTE *paletteInOut,
                                                ProgressCallback progress, int showErrors);
/* 8 */ QZDXF_API int WINAPI readdxftodibstream(const void *data, DWORD length,
                                                int bitsPerPixel, int dither, HGLOBAL *dibOut,
                                                ProgressCallback progress, int showErrors);
/* 9 */ QZDXF_API int WINAPI getdxfinfostream(const void *data, DWORD length, short *widthOut,
                                              short *heightOut, short *bitsOut);

/* 10..19: packed DIB bit-depth conversions. */
/* 10 */ QZDXF_API DWORD WINAPI GetColorsInPalette(const BITMAPINFOHEADER *header);
/* 11 */ QZDXF_API HGLOBAL WINAPI DIB1to4(HGLOBAL dib);
/* 12 */ QZDXF_API HGLOBAL WINAPI DIB4To8(HGLOBAL dib);
/* 13 */ QZDXF_API HGLOBAL WINAPI DIB8To24(HGLOBAL dib);
/* 14 */ QZDXF_API HGLOBAL WINAPI DIB1To24(HGLOBAL dib);
/* 15 */ QZDXF_API HGLOBAL WINAPI DIB4To24(HGLOBAL dib);
/* 16 */ QZDXF_API HGLOBAL WINAPI DIB1To8(HGLOBAL dib);
/* 17 */ QZDXF_API HGLOBAL WINAPI DIB24To1(HGLOBAL dib);
/* 18 */ QZDXF_API HGLOBAL WINAPI DIB8To1(HGLOBAL dib);
/* 19 */ QZDXF_API HGLOBAL WINAPI DIB4To1(HGLOBAL dib);

/* 20..24: colour reduction and depth increase. bitsPerPixel is 16-bit. */
/* 20 */ QZDXF_API HGLOBAL WINAPI ImgIncreaseColors(HGLOBAL dib, int bitsPerPixel);
/* 21 */ QZDXF_API HGLOBAL WINAPI ImgReduceColors(HGLOBAL dib, DWORD colors, int flags);
/* 22 */ QZDXF_API HGLOBAL WINAPI DitherToBW(HGLOBAL dib, int flags);
/* 23 */ QZDXF_API HGLOBAL WINAPI ReduceColorToColor(HGLOBAL dib, DWORD colors, int flags);
/* 24 */ QZDXF_API HGLOBAL WINAPI ColorToGrayscale(HGLOBAL dib);

/* 25..29: palettes, one-call conversions and the two-pass quantiser.
 * Bit counts, dither, colour counts and showErrors are 16-bit. */
/* 25 */ QZDXF_API int WINAPI GetPalette(HPALETTE palette, PALETTEENTRY *entries);
/* 26 */ QZDXF_API int WINAPI ConvertDib(BITMAPINFOHEADER *dib, int sourceBits, int targetBits,
                                         int dither, int colors, PALETTEENTRY *palette,
                                         int showErrors, ProgressCallback progress);
/* 27 */ QZDXF_API int WINAPI ConvertDib2(HGLOBAL dib, HGLOBAL *dibOut, int sourceBits,
                                          int targetBits, int dither, int showErrors,
                                          ProgressCallback progress);
/* 28 */ QZDXF_API int WINAPI ReduceDib2(BITMAPINFOHEADER *dib, HGLOBAL *dibOut, int bits,
                                         int dither, int showErrors, ProgressCallback progress);
/* 29 */ QZDXF_API int WINAPI ReduceDib(BITMAPINFOHEADER *dib, int bits, int dither, int colors,
                                        PALETTEENTRY *palette, int showErrors,
                                        ProgressCallback progress);

/* 30, 31: why the calling thread's last DXF call failed. The number holds
 * the error in its low 8 bits (QZDXF_ERR_* in qzdxf/errors.h) and the DXF
 * line above them. FormatDxfLastError says "DXF: LINE: TEXT", the text from
 * the host's string table when it keeps one under the number, else the
 * library's own (QzDxfErrorText). */
/* 30 */ QZDXF_API DWORD WINAPI GetDxfLastError(void);
/* 31 */ QZDXF_API int WINAPI FormatDxfLastError(char *buffer, int size);

#ifdef __cplusplus
}
#endif

/* 32: ConvertDxf, the conversion by request record. */
#include "qzdxf/convert.h"

#endif /* QZDXF_H */
