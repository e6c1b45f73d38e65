/*
 * ConvertDxf (export 32): one call that turns a drawing, from a file or a
 * memory block, into a metafile, a bitmap or a packed DIB, as asked by a
 * request record. The record starts with its own size, so that later
 * versions can add fields at its end: the library reads the fields the
 * caller's size covers and takes every field beyond it as 0.
 *
 * A request whose fields are all 0 (besides size and output) asks for the
 * classic picture: the classic entity set, stretched over 800 x 600
 * pixels on black, at the depth getdxfinfo reports; the result is then
 * the classic export's, byte for byte.
 *
 * Included by qzdxf.h; do not include it on its own.
 */
#ifndef QZDXF_CONVERT_H
#define QZDXF_CONVERT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Which entities are drawn: the R12 set the classic exports draw, or the
 * modern set (entities of R13 and later writers, coordinates in double
 * precision, layers that are off or frozen hidden, paper space left out). */
enum {
    QZDXF_ENTITIES_CLASSIC = 0,
    QZDXF_ENTITIES_MODERN = 1
};

/* What ConvertDxf makes. */
enum {
    QZDXF_OUTPUT_METAFILE = 1, /* an HMETAFILE in request->metafile */
    QZDXF_OUTPUT_BITMAP = 2,   /* an HBITMAP in request->bitmap, its HPALETTE in request->palette */
    QZDXF_OUTPUT_DIB = 3,      /* a packed DIB in a global block, request->dib */
    /* Nothing drawn: the drawing's raster width, height and depth (what
     * getdxfinfo reports, not cut to 16 bits) written to request->width,
     * height and bitsPerPixel. */
    QZDXF_OUTPUT_INFO = 4,
    /* 32-bit pixels drawn anti-aliased through cairo, in a global block in
     * request->dib, with the picture's width and height written to
     * request->width and height. Builds without cairo (the Windows DLLs)
     * refuse them with QZDXF_ERR_NOT_IN_BUILD. The drawing lies on the
     * same pixels as in a bitmap of the same size and fit. */
    QZDXF_OUTPUT_RGBA = 5,  /* width * height * 4 bytes: rows top-down, each pixel the bytes
                               R, G, B, A; alpha straight (not premultiplied) */
    QZDXF_OUTPUT_DIB32 = 6  /* a packed DIB: a BITMAPINFOHEADER (32 bits, BI_RGB, no colour
                               table) and rows bottom-up, each pixel the bytes B, G, R, A;
                               alpha premultiplied, as AlphaBlend takes it */
};

/* The picture's background. With a white one, colour 7 (white or black
 * by the CAD convention) draws black, as drawings are plotted. */
enum {
    QZDXF_BACKGROUND_BLACK = 0,
    QZDXF_BACKGROUND_WHITE = 1,
    /* RGBA and DIB32 only: nothing painted, alpha 0 where nothing is drawn;
     * colour 7 draws black. */
    QZDXF_BACKGROUND_TRANSPARENT = 2
};

/* How the drawing fills a bitmap or DIB. */
enum {
    QZDXF_FIT_STRETCH = 0,    /* over the whole picture, as the classic exports */
    QZDXF_FIT_KEEP_ASPECT = 1 /* as large as fits with its aspect ratio, centred */
};

/* Largest bitmap or DIB: each side and the pixels in all. */
#define QZDXF_CONVERT_MAX_SIDE 32767
#define QZDXF_CONVERT_MAX_PIXELS (1L << 26)

/* Progress: percent 0..100 and the request's userData; answering 0 asks
 * the library to stop (ConvertDxf then fails with QZDXF_ERR_STOPPED and
 * hands back nothing). Called with the C calling convention, on the
 * calling thread. */
typedef int(__cdecl *QzdxfProgress)(int percent, void *userData);

typedef struct QzdxfConvertRequest {
    DWORD size;       /* sizeof(QzdxfConvertRequest) as the caller knows it */
    int output;       /* one QZDXF_OUTPUT_ value */
    int entities;     /* one QZDXF_ENTITIES_ value */
    /* Bitmap, DIB and pixel sizes, 1 to QZDXF_CONVERT_MAX_SIDE; both 0: 800 x 600;
     * one 0: it follows the drawing's aspect ratio. */
    int width;
    int height;
    int bitsPerPixel; /* DIB: 1, 4, 8 or 24; 0: the depth getdxfinfo reports;
                         RGBA and DIB32: 0 or 32 */
    int dither;       /* DIB: non-zero diffuses the error where colours are reduced */
    int fit;          /* one QZDXF_FIT_ value */
    int background;   /* one QZDXF_BACKGROUND_ value */
    QzdxfProgress progress; /* or null */
    void *userData;   /* handed to progress */
    /* Results, all null on failure (a refused request is left as it was).
     * For a bitmap, a non-null palette on entry is realised instead of the
     * drawing's own and stays the caller's; a null one gets the drawing's
     * palette, the caller's to delete with the bitmap. */
    HMETAFILE metafile;
    HBITMAP bitmap;
    HPALETTE palette;
    HGLOBAL dib;
} QzdxfConvertRequest;

/* The request's first version ends here; smaller sizes are refused. */
#define QZDXF_CONVERT_REQUEST_V1_SIZE (offsetof(QzdxfConvertRequest, dib) + sizeof(HGLOBAL))

/* 32: converts the drawing at path, or when path is null the one in the
 * locked global block at data (length bytes, 0 for the whole block, as
 * the stream forms). 1 on success; -1 on failure, with GetDxfLastError and
 * FormatDxfLastError saying why (QZDXF_ERR_BAD_REQUEST for a request that
 * is null, too small or holds a value out of range, QZDXF_ERR_NOT_IN_BUILD
 * for an output this build cannot make). */
QZDXF_API int WINAPI ConvertDxf(const char *path, const void *data, DWORD length,
                                QzdxfConvertRequest *request);

#ifdef __cplusplus
}
#endif

#endif /* QZDXF_CONVERT_H */
